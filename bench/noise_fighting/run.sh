#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# All noise-fighting figures in one go: SNR gain of NR and NR2, the automatic
# notch, the manual notch and the peaking filter, Morse copy at falling SNR,
# and the cost per block. Prints Markdown tables (the README's section
# "Noise fighting: measured figures" holds a copy). Takes about a minute.
#
#   bench/noise_fighting/run.sh
#
# Installs sox, espeak-ng, ebook2cw and multimon-ng with apt-get if missing,
# and builds vortane-filter, nf_measure and bench_stages in $VORTANE_BUILD_DIR
# (default build/; a new one is configured as Release).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for part in snr_gain auto_notch notch_apf morse_copy stage_cost; do
    echo "## $part"
    echo
    "$here/$part.sh"
    echo
done
