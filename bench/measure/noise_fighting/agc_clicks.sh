#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the AGC's gain movements put above the pass band: speech (espeak-ng)
# behind SSB 2400, measured in 3-4.5 kHz, and keyed CW (ebook2cw, 20 WPM,
# 700 Hz) behind CW 400, measured in 1.3-2.5 kHz, each through vortane-filter
# with and without --agc, at several input levels, clean and in white noise
# 20 dB down. Float files throughout, so nothing is lost to 16-bit rounding.
#
#   bench/measure/noise_fighting/agc_clicks.sh
#
# Columns:
#  - alone / AGC: the peak in the measured band from 0.5 s after the start of
#    the signal, in dB against the output's peak over that time (each file
#    against itself);
#  - above: AGC minus alone (the target is at most 3 dB);
#  - input band-limited first: alone / AGC as before, on the input
#    band-passed to the pass band first (sox's sinc, 120 dB): what is left
#    above the band is then the output's own 16-bit rounding and the gain's
#    own products (clean rows only);
#  - start: the peak in the measured band in the first 0.3 s with the AGC, as
#    a fraction of full scale (the signal starts after digital silence, where
#    the AGC's gain is at its highest).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK

# band_peak FILE LOW HIGH FROM [LEN]: the peak (fraction of full scale) of
# FILE band-passed to LOW..HIGH Hz (sox's sinc: 120 dB, 100 Hz transitions), from FROM seconds on.
band_peak() {
    local trim=(trim "$4")
    [ -n "${5:-}" ] && trim+=("$5")
    sox -D "$1" -n sinc -a 120 -t 100 "$2-$3" "${trim[@]}" stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'
}
file_peak() { sox -D "$1" -n trim "$2" stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }

# Both made in float: 16-bit rounding of a quiet input leaves more above the
# band than the band-pass does.
espeak-ng -w "$W/espeak.wav" "$NF_SPEECH_TEXT"
nf_sox "$W/espeak.wav" -r "$NF_RATE" -c 1 -e floating-point -b 32 "$W/speech-rate.wav"
gain=$(sox "$W/speech-rate.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { printf "%.6f\n", 10 ^ (-30 / 20) / $3 }')
nf_sox "$W/speech-rate.wav" -e floating-point -b 32 "$W/speech.wav" vol "$gain"
mkdir "$W/cw"
printf '%s\n' "$NF_CW_TEXT" | (cd "$W/cw" && ebook2cw -w 20 -f 700 -s "$NF_RATE" -O -o cw >/dev/null 2>&1)
nf_sox "$W/cw/cw0000.ogg" -r "$NF_RATE" -c 1 -e floating-point -b 32 "$W/cw.wav" norm -27
# A half-second of digital silence before each, so the AGC starts at its
# highest gain.
for s in speech cw; do
    nf_sox -n -r "$NF_RATE" -c 1 -e floating-point -b 32 "$W/sil.wav" trim 0 0.5
    nf_sox "$W/sil.wav" "$W/$s.wav" -e floating-point -b 32 "$W/$s-0.wav"
done

echo "| signal | input | alone (dB re peak) | AGC (dB re peak) | above | input band-limited first: alone / AGC | start (of full scale) |"
echo "|---|---|---:|---:|---:|---:|---:|"
for row in "speech|--ssb 2400|3000|4500|300-2400" "cw|--cw 400 --pitch 700|1300|2500|500-900"; do
    IFS='|' read -r sig config lo hi pass <<<"$row"
    # Speech at -50, -30 and -20 dBFS RMS; CW's peak at -47, -27 and -17 dBFS.
    for level in -50 -30 -20; do
        for noisy in 0 1; do
            # Scaled from its own level (-30 dBFS RMS speech, -27 dBFS CW peak).
            nf_sox "$W/$sig-0.wav" -e floating-point -b 32 "$W/in.wav" vol "$((level + 30))" dB
            label="$level dB"
            if [ "$noisy" = 1 ]; then
                len=$(nf_seconds "$W/in.wav")
                # White noise 20 dB below the speech's RMS / the CW's key-down RMS.
                rms=$(awk -v l="$level" -v s="$sig" \
                    'BEGIN { r = 32768 * 10 ^ ((l - 20) / 20); if (s == "cw") r *= 10 ^ (3 / 20) / sqrt(2); print r }')
                nf_noise "$W/n16.wav" "$len" "$rms"
                nf_sox -m -v 1 "$W/in.wav" -v 1 "$W/n16.wav" -e floating-point -b 32 "$W/in-n.wav"
                mv "$W/in-n.wav" "$W/in.wav"
                label+=" + noise"
            fi
            # shellcheck disable=SC2086
            nf_filter "$W/in.wav" "$W/alone.wav" $config
            # shellcheck disable=SC2086
            nf_filter "$W/in.wav" "$W/agc.wav" $config --agc
            a=$(awk -v b="$(band_peak "$W/alone.wav" "$lo" "$hi" 1)" -v p="$(file_peak "$W/alone.wav" 1)" \
                'BEGIN { printf "%.1f", 20 * log(b / p) / log(10) }')
            g=$(awk -v b="$(band_peak "$W/agc.wav" "$lo" "$hi" 1)" -v p="$(file_peak "$W/agc.wav" 1)" \
                'BEGIN { printf "%.1f", 20 * log(b / p) / log(10) }')
            s=$(band_peak "$W/agc.wav" "$lo" "$hi" 0 0.8)
            c=-
            if [ "$noisy" = 0 ]; then
                sox -D "$W/in.wav" -e floating-point -b 32 "$W/in-pass.wav" sinc -a 120 -t 100 "$pass"
                c=""
                for agc in "" --agc; do
                    # shellcheck disable=SC2086
                    nf_filter "$W/in-pass.wav" "$W/pass.wav" $config $agc
                    c+=$(awk -v b="$(band_peak "$W/pass.wav" "$lo" "$hi" 1)" -v p="$(file_peak "$W/pass.wav" 1)" \
                        'BEGIN { printf "%.1f", 20 * log(b / p) / log(10) }')
                    [ -z "$agc" ] && c+=" / "
                done
            fi
            echo "| $sig $config | $label | $a | $g | $(awk -v a="$a" -v g="$g" 'BEGIN { printf "%+.1f", g - a }') | $c | $s |"
        done
    done
done
