#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# All noise-fighting figures in one go: SNR gain of NR2, the tracking notches,
# the manual notch and the peaking filter, Morse copy at falling SNR, the
# decoder's half-copy point, and the cost per block. Prints Markdown tables
# (the README's section "Noise fighting: measured figures" holds a copy).
# Takes about ten minutes, most of it the half-copy points.
#
#   bench/measure/noise_fighting/run.sh
#
# Installs sox, espeak-ng, ebook2cw and multimon-ng with apt-get if missing,
# and builds vortane-filter, nf_measure and bench_stages in $VORTANE_BUILD_DIR
# (default build/; a new one is configured as Release).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for part in snr_gain auto_notch notch_apf morse_copy half_copy stage_cost; do
    echo "## $part"
    echo
    "$here/$part.sh"
    echo
done
