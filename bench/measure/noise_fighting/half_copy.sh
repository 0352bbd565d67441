#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Half-copy point: the SNR at which an independent Morse decoder (multimon-ng
# MORSE_CW) loses half the characters of keyed text (ebook2cw, 20 WPM, 700 Hz),
# for each configuration, in white noise and in white noise with impulses.
#
#   bench/measure/noise_fighting/half_copy.sh [TRIALS]
#   NF_CONFIGS=$'--cw 400\n--cw 400 --apf' bench/measure/noise_fighting/half_copy.sh
#   NF_CARRIER="1000 -1" bench/measure/noise_fighting/half_copy.sh   # a steady carrier (Hz, dBFS) too
#   NF_NOISE_OFFSET=3 bench/measure/noise_fighting/half_copy.sh 1    # other stretches of the noise (the spread)
#
# SNR: key-down carrier power against white noise in 2.5 kHz (the noise is
# generated flat over 0..5120 Hz, so its power in 2.5 kHz is 3.1 dB less than
# the whole). The character error rate (as in morse_copy.sh) is measured in
# 1 dB steps; the half-copy point is where it crosses 50 %, interpolated
# linearly between the two steps around the first crossing from above.
# Lower is better. The decoder hears the output from 1 s on, for every
# configuration alike: a stage that takes a strong carrier out only after a
# few tenths of a second would otherwise have its first burst set the volume
# for the whole file (and the decoder's threshold), and the first two
# characters (VV) are lost everywhere. Impulses: 8 a second at random times, each one sample of
# 15 times the tone's peak, of random sign.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK
trials=${1:-3}
offset=${NF_NOISE_OFFSET:-0}

nf_cw "$W/cw.wav"
printf '%s\n' "$NF_CW_TEXT" >"$W/text.txt"
len=$(nf_seconds "$W/cw.wav")
cw_rms=$(awk 'BEGIN { printf "%.4f\n", 32768 * 10 ^ (-27 / 20) / sqrt(2) }')
band_db=$(awk 'BEGIN { printf "%.4f\n", 10 * log(5120 / 2500) / log(10) }')
snrs=(6 4 2 1 0 -1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -12)

noise_long="$W/noise-long.wav"
nf_noise "$noise_long" "$(awk -v l="$len" -v t="$((trials + offset))" 'BEGIN { print l * t + 1 }')" 1000

# The impulses, as a file of the CW's length.
samples=$(awk -v l="$len" -v r="$NF_RATE" 'BEGIN { printf "%d\n", l * r }')
awk -v n="$samples" -v r="$NF_RATE" -v a="$(awk 'BEGIN { printf "%.6f\n", 15 * 10 ^ (-27 / 20) }')" '
    BEGIN {
        srand(18)
        count = int(n / r * 8)
        for (k = 0; k < count; ++k) at[int(rand() * n)] = (rand() < 0.5 ? -a : a)
        printf "; Sample Rate %d\n; Channels 1\n", r
        for (i = 0; i < n; ++i) printf "%.8f %s\n", i / r, (i in at) ? at[i] : 0
    }' >"$W/impulses.dat"
sox "$W/impulses.dat" -b 16 "$W/impulses.wav"

# A steady carrier added to every input (NF_CARRIER="HZ DBFS"), or silence.
read -r carrier_hz carrier_dbfs <<<"${NF_CARRIER:-1000 -200}"
nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$W/carrier.wav" synth "$len" sine "$carrier_hz" \
    vol "$(awk -v d="$carrier_dbfs" 'BEGIN { print 10 ^ (d / 20) }')"

decode() {
    local rms gain
    sox "$1" "$W/decode-in.wav" trim 1
    rms=$(sox "$W/decode-in.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    gain=$(awk -v r="$rms" 'BEGIN { print 10 ^ (-20 / 20) / r }')
    sox -D "$W/decode-in.wav" -r 22050 -t raw -e signed -b 16 - vol "$gain" 2>/dev/null |
        multimon-ng -q -a MORSE_CW -y -d 60 -g 60 -t raw - 2>/dev/null >"$2" || true
}

for snr in "${snrs[@]}"; do
    for ((t = 0; t < trials; ++t)); do
        # Noise power over 0..5120 Hz for the SNR in 2.5 kHz.
        whole=$(awk -v s="$snr" -v b="$band_db" 'BEGIN { print s - b }')
        scale=$(awk -v s="$(nf_noise_rms_for "$cw_rms" "$whole")" 'BEGIN { print s / 1000 }')
        nf_sox "$noise_long" -b 16 "$W/n.wav" trim "$(awk -v l="$len" -v t="$((t + offset))" 'BEGIN { print l * t }')" "$len" \
            vol "$scale"
        nf_sox -m -v 1 "$W/cw.wav" -v 1 "$W/n.wav" -v 1 "$W/carrier.wav" -b 16 "$W/in-$snr-$t.wav"
        nf_mix "$W/imp-$snr-$t.wav" "$W/in-$snr-$t.wav" "$W/impulses.wav"
    done
done

configs=("--cw 400" "--cw 400 --nr2" "--cw 400 --auto-notch" "--cw 800" "--cw 800 --nr2" "--cw 800 --auto-notch")
if [ -n "${NF_CONFIGS:-}" ]; then mapfile -t configs <<<"$NF_CONFIGS"; fi

# half_copy PREFIX CONFIG: the half-copy SNR (or "above +6" / "below -12").
half_copy() {
    local prefix=$1 config=$2 snr sum cer prev_snr="" prev_cer=""
    for snr in "${snrs[@]}"; do
        sum=0
        for ((t = 0; t < trials; ++t)); do
            # shellcheck disable=SC2086
            nf_filter "$W/$prefix-$snr-$t.wav" "$W/out.wav" --pitch 700 $config
            decode "$W/out.wav" "$W/decoded.txt"
            sum=$(awk -v a="$sum" -v b="$("$NF_MEASURE" cer "$W/text.txt" "$W/decoded.txt")" 'BEGIN { print a + b }')
        done
        cer=$(awk -v s="$sum" -v t="$trials" 'BEGIN { print s / t }')
        if awk -v c="$cer" 'BEGIN { exit !(c >= 50) }'; then
            if [ -z "$prev_snr" ]; then
                echo "above ${snrs[0]}"
            else
                awk -v s0="$prev_snr" -v c0="$prev_cer" -v s1="$snr" -v c1="$cer" \
                    'BEGIN { printf "%.1f\n", s0 + (50 - c0) * (s1 - s0) / (c1 - c0) }'
            fi
            return
        fi
        prev_snr=$snr
        prev_cer=$cer
    done
    echo "below ${snrs[-1]}"
}

echo "Half-copy point (dB SNR in 2.5 kHz, lower is better; mean of $trials noise stretches per step)"
[ -n "${NF_CARRIER:-}" ] && echo "with a steady carrier at $carrier_hz Hz, $carrier_dbfs dBFS peak"
echo
echo "| filter and stage | white noise | white noise and impulses |"
echo "|---|---|---|"
for config in "${configs[@]}"; do
    printf '| %s | %s | %s |\n' "$config" "$(half_copy in "$config")" "$(half_copy imp "$config")"
done
