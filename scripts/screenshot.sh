#!/usr/bin/env bash
# Takes a picture of the main window as it opens, under a virtual X server,
# and writes it to docs/vortane-window.png (or the path given as $1).
#
#   scripts/screenshot.sh [output.png]
#   VORTANE_SCALE=2 scripts/screenshot.sh docs/vortane-window@2x.png   # a 192 dpi screen
#
# Builds the program first if needed (build folder: $VORTANE_BUILD_DIR, default
# build/). The program sees one silent ALSA device of its own, so it opens
# without a sound card and without a start-up message.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VORTANE_BUILD_DIR:-$ROOT/build}
OUT=${1:-$ROOT/docs/vortane-window.png}
SCALE=${VORTANE_SCALE:-1}

# Xvfb for the screen, ImageMagick's import for the picture.
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target vortane >/dev/null

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/alsa.conf" <<'CONF'
pcm.default { type null }
CONF

# A screen exactly the window's size: the centred window then fills it.
width=$((663 * SCALE))
height=$((565 * SCALE))
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

ALSA_CONFIG_PATH="$work/alsa.conf" JACK_NO_START_SERVER=1 QT_QPA_PLATFORM=xcb \
  QT_SCALE_FACTOR="$SCALE" "$BUILD/app/vortane" >"$work/app.log" 2>&1 &
app_pid=$!
sleep 3
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "vortane ended early:" >&2
  cat "$work/app.log" >&2
  exit 1
fi

mkdir -p "$(dirname "$OUT")"
import -window root "$OUT"
echo "Wrote $OUT (${width}x${height})"
