# Shared by scripts/run and scripts/test: installs what the build needs from
# Debian's packages (only what is missing) and configures a build folder.
set -euo pipefail

VORTANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

VORTANE_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  portaudio19-dev libasound2-dev libjack-jackd2-dev
  libfftw3-dev
  libsndfile1-dev libsoxr-dev strace
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation fonts-comic-neue
)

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
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
