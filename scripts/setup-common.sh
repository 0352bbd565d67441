# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: installs what the build needs from
# Debian's packages (only what is missing) and configures a build folder.
set -euo pipefail

VORTANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

VORTANE_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  portaudio19-dev libasound2-dev libjack-jackd2-dev
  jackd2
  libfftw3-dev libspeexdsp-dev librsvg2-bin
  libsndfile1-dev libsoxr-dev strace sox libsox-fmt-mp3
  libgtest-dev libgmock-dev libbenchmark-dev
  libpipewire-0.3-dev libpulse-dev
  pipewire pipewire-bin wireplumber pipewire-pulse pipewire-jack pulseaudio-utils dbus-daemon
  libsox-fmt-base ebook2cw
  xvfb xauth qt6-gtk-platformtheme
  fonts-dejavu-core fonts-liberation fonts-comic-neue
)

# Only for the tests: Debian's own PulseAudio server, which the PulseAudio
# stream is also tested against. Not for scripts/run: on a desktop it would
# compete with pipewire-pulse for the user's pulse socket.
VORTANE_TEST_PACKAGES=(pulseaudio)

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
