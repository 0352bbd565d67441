# SPDX-License-Identifier: GPL-3.0-or-later
# What a system install holds besides the programs (manual pages, menu icons, AppStream data,
# copyright and changelog), and the Debian package made from it with `cpack -G DEB`.
include(GNUInstallDirs)

set(VORTANE_PACKAGING_SOURCE ${PROJECT_SOURCE_DIR}/packaging)
set(VORTANE_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(VORTANE_PACKAGE_MAINTAINER "Vortane developers <dev@vortane.invalid>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

find_program(VORTANE_GZIP gzip REQUIRED)

# Copies `source` into the output folder as `name` and gzips it there the way Debian wants
# (best compression, no name or time stamp, so builds are reproducible); the result is
# made together with `program`, since it is installed with it.
function(vortane_gzipped_file source name program)
  set(plain ${VORTANE_PACKAGING_OUT}/${name})
  if(source MATCHES "\\.in$")
    configure_file(${source} ${plain} @ONLY)
  else()
    configure_file(${source} ${plain} COPYONLY)
  endif()
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${VORTANE_GZIP} -9nkf ${name}
    DEPENDS ${plain}
    WORKING_DIRECTORY ${VORTANE_PACKAGING_OUT}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "vortane_gz_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${plain}.gz)
  add_dependencies(${program} ${target})
endfunction()

vortane_gzipped_file(${VORTANE_PACKAGING_SOURCE}/vortane-filter.1.in vortane-filter.1 vortane-filter)
vortane_gzipped_file(${VORTANE_PACKAGING_SOURCE}/changelog changelog vortane-filter)
install(FILES ${VORTANE_PACKAGING_OUT}/vortane-filter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VORTANE_PACKAGING_SOURCE}/copyright ${VORTANE_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(VORTANE_BUILD_APP)
  vortane_gzipped_file(${VORTANE_PACKAGING_SOURCE}/vortane.1.in vortane.1 vortane)
  install(FILES ${VORTANE_PACKAGING_OUT}/vortane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VORTANE_PACKAGING_SOURCE}/org.vortane.Vortane.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Menu icons in the usual sizes, drawn from the one SVG at build time so they never
  # drift from it and no binary pictures are kept in the source tree.
  find_program(VORTANE_RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_svg ${PROJECT_SOURCE_DIR}/app/vortane.svg)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${VORTANE_PACKAGING_OUT}/icons/${size}x${size}/vortane.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VORTANE_PACKAGING_OUT}/icons/${size}x${size}
      COMMAND ${VORTANE_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
      DEPENDS ${icon_svg}
      VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(vortane_icons ALL DEPENDS ${icon_pngs})
  add_dependencies(vortane vortane_icons)
endif()

# The Debian package: vortane_<version>_<arch>.deb, installed under /usr, with its library
# dependencies worked out from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vortane developers")
set(CPACK_PACKAGE_CONTACT ${VORTANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio filter for amateur-radio reception")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Vortane takes a receiver's audio from a sound-card input, passes it through
a band-pass filter chosen for CW (a narrow band around the pitch you listen
at) or SSB (300 Hz up to an edge you choose) and plays the result on a
sound-card output, while a live spectrum with the pass-band edges is drawn.
Notches, an automatic notch, noise reduction and a peaking filter can be
added.
.
vortane-filter runs sound files through the same filters.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORTANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
