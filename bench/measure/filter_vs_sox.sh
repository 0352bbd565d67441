#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Wall time of vortane-filter against sox's fir effect running the same 200
# coefficients, on one 10-minute 10240 Hz mono 16-bit file, in one run.
#
#   bench/measure/filter_vs_sox.sh [BUILD_DIR] [REPEATS]
#
# BUILD_DIR defaults to ./build (a Release build with tools/vortane-filter);
# REPEATS (default 5) runs of each, interleaved; the median of each is
# compared. The filter is the SSB 2400 preset, which has no x5 gain, so both
# programs compute the same convolution. Both write a mono 16-bit WAV.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
repeats=${2:-5}
tool=$build/tools/vortane-filter

[ -x "$tool" ] || { echo "no $tool: build the vortane-filter target first" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed (Debian package: sox)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 10240 -c 1 -b 16 "$work/in.wav" synth 600 whitenoise vol 0.5
"$tool" --ssb 2400 --print-taps > "$work/taps.txt"
[ "$(wc -l < "$work/taps.txt")" -eq 200 ] || { echo "expected 200 coefficients" >&2; exit 1; }

# Wall time of one command in seconds.
wall() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=()
theirs=()
# One untimed run of each first, so both start with the file in the page cache.
"$tool" -q --ssb 2400 --mono "$work/in.wav" "$work/ours.wav"
sox "$work/in.wav" "$work/sox.wav" fir "$work/taps.txt"
for ((i = 0; i < repeats; i++)); do
  ours+=("$(wall "$tool" -q --ssb 2400 --mono "$work/in.wav" "$work/ours.wav")")
  theirs+=("$(wall sox "$work/in.wav" "$work/sox.wav" fir "$work/taps.txt")")
done

t_ours=$(printf '%s\n' "${ours[@]}" | median)
t_sox=$(printf '%s\n' "${theirs[@]}" | median)
ratio=$(awk -v a="$t_ours" -v b="$t_sox" 'BEGIN { printf "%.3f\n", a / b }')

echo "input: 600 s, 10240 Hz, mono, 16-bit; 200-tap SSB 2400 band-pass; $repeats runs each"
echo "vortane-filter runs (s): ${ours[*]}"
echo "sox fir runs (s):        ${theirs[*]}"
echo "median wall time: vortane-filter ${t_ours} s, sox ${t_sox} s"
echo "ratio vortane-filter / sox: ${ratio} (target: 1 or less)"

# Same work: sox's fir takes out 99 samples of the filter's delay,
# vortane-filter keeps the live program's full delay, so compare after dropping
# 99 samples. The last 99 samples, present in sox's output only, make most of
# what remains.
sox "$work/ours.wav" "$work/ours-aligned.wav" trim 99s
rms=$(sox -m -v 1 "$work/ours-aligned.wav" -v -1 "$work/sox.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
echo "RMS difference of the two outputs, aligned: ${rms} of full scale"
