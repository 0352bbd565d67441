#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end delay and gaps of the native PipeWire and PulseAudio streams, in
# both modes, each on a private headless PipeWire desktop (48 kHz null sink
# and virtual source) that build/bench/measure/sound_systems starts itself. The
# measuring client is a JACK client of our own, run through PipeWire's JACK
# layer (pw-jack); the delay is net of its own loop. Then, where Debian's
# pulseaudio is installed, the PulseAudio stream on a private PulseAudio
# server (build/bench/measure/pulseaudio_delay, with a libpulse probe). Prints a
# Markdown table. Takes about (SECONDS + 10) s per row, ten rows.
#
#   bench/measure/sound_systems.sh [BUILD_DIR] [SECONDS]   (defaults: build, 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-60}
cmake --build "$build" --target sound_systems pulseaudio_delay >/dev/null

echo "| stream | mode | graph quantum at 48 kHz | delay, net (ms) | status line (ms) | status vs delay | gaps of 5 ms under 30 % in ${seconds} s | dropouts counted | machine: real-time wake-ups over 2 ms late (worst) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
# First the rig alone (probe into the null sink, its monitor back): the gaps
# it shows are the machine's, not a stream's.
# Once at the graph's own quantum and once at the one Low latency asks for.
for quantum in 1024 512; do
  PIPEWIRE_LATENCY=$quantum/48000 pw-jack "$build/bench/measure/sound_systems" --system none --frames 128 --seconds "$seconds" ||
    echo "| none | quantum $quantum | failed | | | | | | |"
done
# The probe straight into the stream's input, as a card's source inside the
# server would feed it (the virtual source is one more client in the chain).
pw-jack "$build/bench/measure/sound_systems" --system pipewire --frames 128 --seconds "$seconds" --direct ||
  echo "| pipewire, probe into its input | 128 frames | failed | | | | | | |"
for system in pipewire pulse; do
  for frames in 1024 128; do
    pw-jack "$build/bench/measure/sound_systems" --system "$system" --frames "$frames" --seconds "$seconds" ||
      echo "| $system | $frames frames | failed | | | | | | |"
  done
done

if command -v pulseaudio >/dev/null; then
  "$build/bench/measure/pulseaudio_delay" --none --seconds "$seconds" || echo "| none (PulseAudio) | | failed | | | | | | |"
  for frames in 1024 128; do
    "$build/bench/measure/pulseaudio_delay" --frames "$frames" --seconds "$seconds" ||
      echo "| PulseAudio 16.1 | $frames frames | failed | | | | | | |"
  done
fi
