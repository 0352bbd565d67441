#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a picture of the main window while it runs on generated audio, under a
# virtual X server, and writes it to docs/vortane-window.png (or the path given
# as $1): CW 400 at a 700 Hz pitch, APF, AGC, Track, Decode and a notch on an
# interfering carrier at 1250 Hz, the spectrum in decibels, and
# the band view open beside the window.
#
#   scripts/screenshot.sh [output.png]
#   VORTANE_SCALE=2 scripts/screenshot.sh docs/vortane-window@2x.png   # a 192 dpi screen
#
# Builds the program first if needed (build folder: $VORTANE_BUILD_DIR, default
# build/). The program sees one ALSA device of its own, without a sound card:
# its capture side plays a generated recording (a 700 Hz CW carrier, white
# noise and a carrier at 1250 Hz on the receiver channel), its playback side
# discards the output.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VORTANE_BUILD_DIR:-$ROOT/build}
OUT=${1:-$ROOT/docs/vortane-window.png}
SCALE=${VORTANE_SCALE:-1}

# Xvfb for the screen, ImageMagick's import for the picture.
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
command -v sox >/dev/null || missing+=(sox)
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
cmake --build "$BUILD" -j 2 --target vortane >/dev/null

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Two minutes at 10240 Hz, 16-bit stereo, the signal on the second (receiver)
# channel. The CW signal is a steady carrier (key held down): the weighted
# spectrum averaging lets a keyed one sink into the noise between elements.
sox -D -R -n -r 10240 -c 1 -b 16 "$work/cw.wav" synth 120 sine 700 vol 0.03
sox -D -R -n -r 10240 -c 1 -b 16 "$work/noise.wav" synth 120 whitenoise vol 0.008
sox -D -R -n -r 10240 -c 1 -b 16 "$work/carrier.wav" synth 120 sine 1250 vol 0.006
sox -D -m -v 1 "$work/cw.wav" -v 1 "$work/noise.wav" -v 1 "$work/carrier.wav" -b 16 "$work/rx.wav"
sox -D -M "$work/noise.wav" "$work/rx.wav" -t raw -e signed -b 16 -c 2 "$work/input.raw"

cat >"$work/alsa.conf" <<CONF
pcm.default {
  type asym
  playback.pcm { type null }
  capture.pcm { type file slave.pcm { type null } file "/dev/null" infile "$work/input.raw" format "raw" }
}
CONF

# A screen larger than the window with the band view; the picture is cut to
# the window afterwards (the screen's black border trimmed away).
width=$((2600 * SCALE))
height=$((1200 * SCALE))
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

# The band view is a kept setting (no command-line option): open it through the settings file.
mkdir -p "$work/config/vortane"
printf '[BandView]\non=true\n' >"$work/config/vortane/vortane.conf"

ALSA_CONFIG_PATH="$work/alsa.conf" JACK_NO_START_SERVER=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
  QT_SCALE_FACTOR="$SCALE" "$BUILD/app/vortane" --preset cw400 --pitch 700 --apf --notch 1250 --agc --track --decode --db --start \
  >"$work/app.log" 2>&1 &
app_pid=$!
# Long enough for the averaged spectrum to settle.
sleep 5
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "vortane ended early:" >&2
  cat "$work/app.log" >&2
  exit 1
fi

mkdir -p "$(dirname "$OUT")"
import -window root "$work/screen.png"
convert "$work/screen.png" -trim +repage "$OUT"
echo "Wrote $OUT ($(identify -format '%wx%h' "$OUT"))"
