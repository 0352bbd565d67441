#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Character error rate of vortane-filter --decode against SNR, next to
# multimon-ng (-a MORSE_CW) on the same files behind the same filter.
#
#   bench/measure/cw/decode_cer.sh [TRIALS]
#   CW_SPEEDS="20" CW_SNRS="0 -6" CW_FILTER="--cw 400" bench/measure/cw/decode_cer.sh 1
#
# Signal: ebook2cw at 700 Hz, a 94-character text, at 15, 20 and 30 WPM. An
# equal-strength second signal (another text, same speed) keys at 950 Hz,
# 250 Hz away. SNR: key-down power of the wanted signal against white noise in
# 2.5 kHz. multimon-ng is told the speed (-d and -g: the dot in ms) and gets
# the filtered file set to -20 dBFS RMS at 22050 Hz, as in
# bench/measure/noise_fighting/morse_copy.sh. Each cell is the mean over TRIALS
# (default 2) stretches of noise. Last, 60 s of noise alone through
# --decode: the characters it printed.
source "$(dirname "${BASH_SOURCE[0]}")/../noise_fighting/common.sh"
nf_setup
W=$NF_WORK
trials=${1:-2}
read -r -a speeds <<<"${CW_SPEEDS:-15 20 30}"
read -r -a snrs <<<"${CW_SNRS:-6 3 0 -3 -6 -9 -12}"
read -r -a filter <<<"${CW_FILTER:---cw 400}"
OTHER_TEXT="TEST TEST DE OK1ABC OK1ABC PSE QSL VIA BUREAU TNX FER QSO ES GUD DX 73 ES CUL SK EE WX HR SUNNY"

# keyed TEXT WPM HZ OUT: ebook2cw, peak at -27 dBFS (key-down RMS -30 dBFS).
keyed() {
    local tmp
    tmp=$(mktemp -d -p "$W")
    printf '%s\n' "$1" | (cd "$tmp" && ebook2cw -w "$2" -f "$3" -s "$NF_RATE" -O -o cw >/dev/null 2>&1)
    nf_sox "$tmp"/cw0000.ogg -r "$NF_RATE" -c 1 -b 16 "$4" norm -27
}

multimon() {
    local rms gain dot
    rms=$(sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    gain=$(awk -v r="$rms" 'BEGIN { print (r > 0) ? 10 ^ (-20 / 20) / r : 1 }')
    dot=$(awk -v w="$3" 'BEGIN { printf "%d", 1200 / w }')
    sox -D "$1" -r 22050 -t raw -e signed -b 16 - vol "$gain" 2>/dev/null |
        multimon-ng -q -a MORSE_CW -y -d "$dot" -g "$dot" -t raw - 2>/dev/null >"$2" || true
}

printf '%s\n' "$NF_CW_TEXT" >"$W/text.txt"
kd_rms=$(awk 'BEGIN { printf "%.4f\n", 32768 * 10 ^ (-27 / 20) / sqrt(2) }')
# Noise RMS over 0..5120 Hz for an SNR in 2.5 kHz.
noise_rms() { awk -v s="$kd_rms" -v snr="$1" 'BEGIN { printf "%.6f\n", s * sqrt(5120 / 2500) / 10 ^ (snr / 20) }'; }

echo "Character error rate in % (mean of $trials), filter: ${filter[*]} --pitch 700; ours | multimon-ng"
echo
header="| WPM |"
rule="|---|"
for snr in "${snrs[@]}"; do
    header+=" $(printf '%+d' "$snr") dB |"
    rule+="---|"
done
echo "$header"
echo "$rule"
for wpm in "${speeds[@]}"; do
    keyed "$NF_CW_TEXT" "$wpm" 700 "$W/cw.wav"
    keyed "$OTHER_TEXT" "$wpm" 950 "$W/other.wav"
    nf_mix "$W/two.wav" "$W/cw.wav" "$W/other.wav"
    len=$(nf_seconds "$W/two.wav")
    nf_noise "$W/noise-$wpm.wav" "$(awk -v l="$len" -v t="$trials" 'BEGIN { print l * t + 1 }')" 1000
    line="| $wpm |"
    for snr in "${snrs[@]}"; do
        ours=0
        theirs=0
        for ((t = 0; t < trials; ++t)); do
            scale=$(awk -v s="$(noise_rms "$snr")" 'BEGIN { print s / 1000 }')
            nf_sox "$W/noise-$wpm.wav" -b 16 "$W/n.wav" trim "$(awk -v l="$len" -v t="$t" 'BEGIN { print l * t }')" \
                "$len" vol "$scale"
            nf_mix "$W/in.wav" "$W/two.wav" "$W/n.wav"
            "$NF_TOOL" -q --mono "${filter[@]}" --pitch 700 --decode "$W/in.wav" "$W/out.wav" >"$W/ours.txt" 2>/dev/null
            multimon "$W/out.wav" "$W/theirs.txt" "$wpm"
            ours=$(awk -v a="$ours" -v b="$("$NF_MEASURE" cer "$W/text.txt" "$W/ours.txt")" 'BEGIN { print a + b }')
            theirs=$(awk -v a="$theirs" -v b="$("$NF_MEASURE" cer "$W/text.txt" "$W/theirs.txt")" 'BEGIN { print a + b }')
        done
        line+=" $(awk -v o="$ours" -v m="$theirs" -v t="$trials" 'BEGIN { printf "%.0f \\| %.0f", o / t, m / t }') |"
    done
    echo "$line"
done

echo
nf_noise "$W/noise-alone.wav" 60 "$(noise_rms 0)"
"$NF_TOOL" -q "${filter[@]}" --pitch 700 --decode "$W/noise-alone.wav" >"$W/noise.txt" 2>/dev/null
echo "60 s of noise alone (the 0 dB noise level) through --decode: $(tr -d '\n' <"$W/noise.txt" | wc -c) characters printed"
