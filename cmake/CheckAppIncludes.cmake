# SPDX-License-Identifier: GPL-3.0-or-later
# The window is a view of the receiver model: nothing in app/ includes a
# header of engine/ (nor the model's engine), so no widget can write the
# signal path. Run as: cmake -DAPP_DIR=... -P CheckAppIncludes.cmake
file(GLOB sources "${APP_DIR}/*.cpp" "${APP_DIR}/*.h")
set(offenders)
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"(engine/|receiver/engine\\.h)")
  foreach(line ${lines})
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "app/ includes the engine; go through receiver/receiver.h:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "app/: ${count} files, none includes the engine")
