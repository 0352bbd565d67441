# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts in bench/measure/noise_fighting: installs the signal
# generators and the decoder if missing, builds what is needed, and makes the
# test signals. Source it; it sets NF_ROOT, NF_BUILD, NF_TOOL, NF_MEASURE and
# NF_WORK (a temporary folder removed at exit).
set -euo pipefail

NF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
NF_BUILD=${VORTANE_BUILD_DIR:-$NF_ROOT/build}
NF_TOOL=$NF_BUILD/tools/vortane-filter
NF_MEASURE=$NF_BUILD/bench/measure/nf_measure
NF_RATE=10240

# The keyed text: 20 WPM at a 700 Hz pitch, about 61 s.
NF_CW_TEXT="VVV CQ TEST DE DL2XYZ DL2XYZ THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 RST 599 73 K"
NF_SPEECH_TEXT="The quick brown fox jumps over the lazy dog. Please copy my report, five nine, and the weather here \
is sunny with a light wind from the west."

nf_install_missing() {
    local missing=() p
    for p in sox libsox-fmt-all espeak-ng ebook2cw multimon-ng; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        </dev/null >&2
}

nf_build() {
    if [ ! -f "$NF_BUILD/CMakeCache.txt" ]; then
        cmake -S "$NF_ROOT" -B "$NF_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$NF_BUILD" -j 2 --target vortane-filter nf_measure >/dev/null
}

nf_setup() {
    nf_install_missing
    nf_build
    NF_WORK=$(mktemp -d)
    trap 'rm -rf "$NF_WORK"' EXIT
}

# sox without dither, so a 16-bit file holds exactly the generated values, and
# with a fixed seed, so every run makes the same noise.
nf_sox() { sox -D -R "$@"; }

# RMS of a mono file in 16-bit units.
nf_rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { printf "%.6f\n", $3 * 32768 }'; }

# nf_cw OUT: the keyed text, peak at -27 dBFS (key-down RMS -30 dBFS).
nf_cw() {
    local tmp
    tmp=$(mktemp -d -p "$NF_WORK")
    printf '%s\n' "$NF_CW_TEXT" | (cd "$tmp" && ebook2cw -w 20 -f 700 -s "$NF_RATE" -O -o cw >/dev/null 2>&1)
    nf_sox "$tmp"/cw0000.ogg -r "$NF_RATE" -c 1 -b 16 "$1" norm -27
}

# nf_speech OUT: the sentence from espeak-ng, at 10240 Hz, RMS -30 dBFS over the
# whole file (pauses included).
nf_speech() {
    local tmp
    tmp=$(mktemp -d -p "$NF_WORK")
    espeak-ng -w "$tmp/speech.wav" "$NF_SPEECH_TEXT"
    nf_sox "$tmp/speech.wav" -r "$NF_RATE" -c 1 -b 32 -e floating-point "$tmp/speech-rate.wav"
    local rms gain
    rms=$(sox "$tmp/speech-rate.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    gain=$(awk -v r="$rms" 'BEGIN { printf "%.6f\n", 10 ^ (-30 / 20) / r }')
    nf_sox "$tmp/speech-rate.wav" -b 16 "$1" vol "$gain"
}

# nf_noise OUT SECONDS RMS: white noise (flat over 0..5120 Hz) of the given RMS
# in 16-bit units; the same noise each time.
nf_noise() {
    local tmp="$NF_WORK/noise-unit-$2.wav"
    [ -f "$tmp" ] || nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$tmp" synth "$2" whitenoise vol 0.5
    local unit gain
    unit=$(sox "$tmp" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 * 32768 }')
    gain=$(awk -v u="$unit" -v r="$3" 'BEGIN { printf "%.8f\n", r / u }')
    nf_sox "$tmp" -b 16 "$1" vol "$gain"
}

# nf_mix OUT SIGNAL NOISE: the sum, 16-bit.
nf_mix() { nf_sox -m -v 1 "$2" -v 1 "$3" -b 16 "$1"; }

# Length of a file in seconds.
nf_seconds() { soxi -D "$1"; }

# nf_filter IN OUT OPTIONS...: vortane-filter, mono output.
nf_filter() {
    local in=$1 out=$2
    shift 2
    "$NF_TOOL" -q --mono "$@" "$in" "$out"
}

# Noise RMS (16-bit units) for an SNR in dB against a signal power given as RMS.
nf_noise_rms_for() { awk -v s="$1" -v snr="$2" 'BEGIN { printf "%.6f\n", s / 10 ^ (snr / 20) }'; }
