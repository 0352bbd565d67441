# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: installs what the build needs from
# Debian's packages (only what is missing) and configures a build folder.
set -euo pipefail

VORTANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the program needs.
VORTANE_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  portaudio19-dev libasound2-dev libjack-jackd2-dev
  libfftw3-dev libspeexdsp-dev librsvg2-bin
  libsndfile1-dev libflac-dev libsoxr-dev
  libpipewire-0.3-dev libpulse-dev librtmidi-dev
  libhamlib-dev
  fonts-dejavu-core fonts-liberation fonts-comic-neue
)

# What the tests need besides: their frameworks, the sound servers they start
# themselves (jackd, a headless PipeWire with its pulse and JACK layers), the
# generators of their signals, an X server and GTK's Qt theme for the window,
# ALSA's JACK plug-in (a userspace device that takes one rate only), hamlib's
# rigctld (its dummy radio stands in for the radio on the CAT port).
VORTANE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  jackd2 libasound2-plugins strace
  pipewire pipewire-bin wireplumber pipewire-pulse pipewire-jack pulseaudio-utils dbus-daemon
  sox libsox-fmt-base libsox-fmt-mp3 ebook2cw espeak-ng
  xvfb xauth qt6-gtk-platformtheme
  libhamlib-utils
)

# Only for CI: Debian's own PulseAudio server, which the PulseAudio stream is
# also tested against (the tests skip without it). Not for a desktop: there it
# would compete with pipewire-pulse for the user's pulse socket.
VORTANE_CI_PACKAGES=(pulseaudio)

# Only for making and checking the Debian package (scripts/package-check).
VORTANE_PACKAGING_PACKAGES=(dpkg-dev lintian appstream)

vortane_install_missing() {
  local missing=()
  for p in "${VORTANE_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  # jackd2 asks whether to allow real-time priority; the tests run jackd
  # without it, so answer no up front and never wait for a terminal (sudo
  # drops variables set before it, hence env).
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# vortane_build DIR [cmake options...] [-- targets...]: configures and builds
# (everything, or only the targets named after --).
vortane_build() {
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  cmake -S "$VORTANE_ROOT" -B "$dir" "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}
