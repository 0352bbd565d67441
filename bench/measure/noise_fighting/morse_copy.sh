#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Character error rate of an independent Morse decoder (multimon-ng MORSE_CW)
# on keyed CW (ebook2cw: 20 WPM, 700 Hz, 94 characters) in white noise, at
# falling SNR, for the band-passes alone and with each stage at its defaults.
#
#   bench/measure/noise_fighting/morse_copy.sh [TRIALS]
#   NF_CONFIGS=$'--cw 400\n--cw 400 --apf' bench/measure/noise_fighting/morse_copy.sh
#
# SNR: key-down carrier power against white noise over 0..5120 Hz (the whole
# band at 10240 Hz); in a 3 kHz bandwidth the same noise gives 2.3 dB more.
# Each decoded output is first set to the same RMS (-20 dBFS), as an operator
# sets the volume, then resampled to 22050 Hz for the decoder. The decoder
# runs with its automatic threshold and a fixed 60 ms dit and gap (-y -d 60
# -g 60: it knows the speed, as an operator does). Each cell is the mean over
# TRIALS (default 3) different stretches of noise.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK
trials=${1:-3}

nf_cw "$W/cw.wav"
printf '%s\n' "$NF_CW_TEXT" >"$W/text.txt"
len=$(nf_seconds "$W/cw.wav")
cw_rms=$(awk 'BEGIN { printf "%.4f\n", 32768 * 10 ^ (-27 / 20) / sqrt(2) }')
snrs=(10 5 0 -5 -10 -15)

# One noise file of TRIALS lengths; trial k takes the k-th stretch.
noise_long="$W/noise-long.wav"
nf_noise "$noise_long" "$(awk -v l="$len" -v t="$trials" 'BEGIN { print l * t + 1 }')" 1000

decode() {
    local rms gain
    rms=$(sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    gain=$(awk -v r="$rms" 'BEGIN { print 10 ^ (-20 / 20) / r }')
    sox -D "$1" -r 22050 -t raw -e signed -b 16 - vol "$gain" 2>/dev/null |
        multimon-ng -q -a MORSE_CW -y -d 60 -g 60 -t raw - 2>/dev/null >"$2" || true
}

for snr in "${snrs[@]}"; do
    for ((t = 0; t < trials; ++t)); do
        scale=$(awk -v s="$(nf_noise_rms_for "$cw_rms" "$snr")" 'BEGIN { print s / 1000 }')
        nf_sox "$noise_long" -b 16 "$W/n.wav" trim "$(awk -v l="$len" -v t="$t" 'BEGIN { print l * t }')" "$len" \
            vol "$scale"
        nf_mix "$W/in-$snr-$t.wav" "$W/cw.wav" "$W/n.wav"
    done
done

configs=(
    "--cw 400"
    "--cw 400 --nr2"
    "--cw 400 --apf"
    "--cw 400 --auto-notch"
    "--cw 100 --sharp"
    "--cw 100 --sharp --nr2"
    "--cw 100 --sharp --apf"
    "--cw 100 --sharp --auto-notch"
)
# NF_CONFIGS (one configuration a line) measures other configurations instead.
if [ -n "${NF_CONFIGS:-}" ]; then mapfile -t configs <<<"$NF_CONFIGS"; fi

echo "Morse copy: multimon-ng character error rate in %, mean of $trials trials (0 = perfect copy; over 100: more garbage than text)"
echo
header="| filter and stage |"
rule="|---|"
for snr in "${snrs[@]}"; do
    header+=" $(printf '%+d' "$snr") dB |"
    rule+="---|"
done
echo "$header"
echo "$rule"
for config in "${configs[@]}"; do
    line="| $config |"
    for snr in "${snrs[@]}"; do
        sum=0
        for ((t = 0; t < trials; ++t)); do
            # shellcheck disable=SC2086
            nf_filter "$W/in-$snr-$t.wav" "$W/out.wav" --pitch 700 $config
            decode "$W/out.wav" "$W/decoded.txt"
            sum=$(awk -v a="$sum" -v b="$("$NF_MEASURE" cer "$W/text.txt" "$W/decoded.txt")" 'BEGIN { print a + b }')
        done
        line+=" $(awk -v s="$sum" -v t="$trials" 'BEGIN { printf "%.0f", s / t }') |"
    done
    echo "$line"
done
