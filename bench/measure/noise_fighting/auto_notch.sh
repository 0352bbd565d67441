#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tracking notches (--auto-notch) behind --ssb 2400:
# - a steady 1000 Hz carrier (-20 dBFS RMS) switched on at 0 s: its level per
#   100 ms for the first 2 s, with and without the stage;
# - speech alone and speech with that carrier (at the speech's RMS and 10 dB
#   below): how much speech comes out and how much carrier is left;
# - carriers under speech: steady, drifting at 50 Hz/s, two at once; the
#   carrier left is half the difference of the outputs for the carrier added
#   and subtracted (the speech cancels), from 0.5 s on, against the carrier
#   through the band-pass alone;
# - speech alone against the band-pass alone: the SNR of the stage's output
#   with the band-pass output as the reference.
#
#   bench/measure/noise_fighting/auto_notch.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK

nf_speech "$W/speech.wav"
len=$(nf_seconds "$W/speech.wav")
# The path's delay (block and band-pass), from the speech itself.
nf_filter "$W/speech.wav" "$W/speech-bp.wav" --ssb 2400
nf_filter "$W/speech.wav" "$W/speech-an.wav" --ssb 2400 --auto-notch
delay=$("$NF_MEASURE" corr "$W/speech.wav" "$W/speech-bp.wav" 3000 | awk '{ print $2 }')

nf_sox -n -r "$NF_RATE" -c 1 -b 16 "$W/carrier.wav" synth 3 sine 1000 vol "$(awk 'BEGIN { print sqrt(2) * 10 ^ (-20 / 20) }')"
nf_filter "$W/carrier.wav" "$W/carrier-bp.wav" --ssb 2400
nf_filter "$W/carrier.wav" "$W/carrier-an.wav" --ssb 2400 --auto-notch
mapfile -t off < <("$NF_MEASURE" levels "$W/carrier-bp.wav" "$delay" 1024 20)
mapfile -t on < <("$NF_MEASURE" levels "$W/carrier-an.wav" "$delay" 1024 20)

echo "Tracking notches: a 1000 Hz carrier at -20 dBFS starting at 0 s, --ssb 2400 (path delay $delay samples taken out)"
echo
echo "| time | without, dBFS | with --auto-notch, dBFS | suppression |"
echo "|---|---|---|---|"
for k in $(seq 0 19); do
    printf '| %d..%d ms | %.1f | %.1f | %.1f dB |\n' $((k * 100)) $(((k + 1) * 100)) "${off[k]}" "${on[k]}" \
        "$(awk -v a="${off[k]}" -v b="${on[k]}" 'BEGIN { print a - b }')"
done

echo
echo "Speech with and without the tracking notches (--ssb 2400; speech RMS -30 dBFS, a 1000 Hz carrier through the whole sentence)"
echo
echo "| input | speech out, without | with | carrier out (after 1 s), without | with | carrier suppression |"
echo "|---|---|---|---|---|---|"
for carrier_db in none 0 -10; do
    if [ "$carrier_db" = none ]; then
        cp "$W/speech.wav" "$W/in.wav"
        label="speech alone"
    else
        nf_sox -n -r "$NF_RATE" -c 1 -b 16 "$W/c.wav" synth "$len" sine 1000 \
            vol "$(awk -v d="$carrier_db" 'BEGIN { print sqrt(2) * 10 ^ ((-30 + d) / 20) }')"
        nf_mix "$W/in.wav" "$W/speech.wav" "$W/c.wav"
        label="speech + carrier at $carrier_db dB"
    fi
    nf_filter "$W/in.wav" "$W/off.wav" --ssb 2400
    nf_filter "$W/in.wav" "$W/on.wav" --ssb 2400 --auto-notch
    s_off=$("$NF_MEASURE" corr "$W/speech-bp.wav" "$W/off.wav" | awk '{ print $4 }')
    s_on=$("$NF_MEASURE" corr "$W/speech-bp.wav" "$W/on.wav" | awk '{ print $4 }')
    if [ "$carrier_db" = none ]; then
        printf '| %s | %.1f dB | %.1f dB | - | - | - |\n' "$label" "$s_off" "$s_on"
    else
        c_off=$("$NF_MEASURE" tone "$W/off.wav" 1000 "$NF_RATE")
        c_on=$("$NF_MEASURE" tone "$W/on.wav" 1000 "$NF_RATE")
        printf '| %s | %.1f dB | %.1f dB | %.1f dBFS | %.1f dBFS | %.1f dB |\n' "$label" "$s_off" "$s_on" "$c_off" \
            "$c_on" "$(awk -v x="$c_off" -v y="$c_on" 'BEGIN { print x - y }')"
    fi
done
echo
echo "speech out: 20 log10 of the least-squares factor of the clean speech through the band-pass alone."
echo "carrier out: the 1000 Hz component fitted over the output from 1 s on (the speech averages out)."

# nf_carrier OUT KIND: carriers at -30 dBFS RMS each (the speech's RMS) for the
# speech's length. steady: 1000 Hz; drift: 700 Hz rising at 50 Hz/s; two:
# 800 and 1900 Hz.
nf_carrier() {
    local amp
    amp=$(awk 'BEGIN { print sqrt(2) * 10 ^ (-30 / 20) }')
    case $2 in
    steady) nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$1" synth "$len" sine 1000 vol "$amp" ;;
    drift)
        nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$1" synth "$len" sine \
            "700:$(awk -v l="$len" 'BEGIN { print 700 + 50 * l }')" vol "$amp"
        ;;
    two)
        nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$W/c1.wav" synth "$len" sine 800 vol "$amp"
        nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$W/c2.wav" synth "$len" sine 1900 vol "$amp"
        nf_sox -m -v 1 "$W/c1.wav" -v 1 "$W/c2.wav" "$1"
        ;;
    esac
}
# RMS (16-bit units) of a file from 0.5 s on.
rms_from_half() { sox "$1" -n trim 0.5 stat 2>&1 | awk '/RMS +amplitude/ { printf "%.6f\n", $3 * 32768 }'; }

echo
echo "Carriers under speech (--ssb 2400, speech and each carrier at -30 dBFS RMS; the carrier left from 0.5 s on)"
echo
echo "| carrier | through the band-pass, dBFS | left with --auto-notch, dBFS | suppression |"
echo "|---|---|---|---|"
for kind in steady drift two; do
    nf_carrier "$W/c.wav" "$kind"
    nf_sox -m -v 1 "$W/speech.wav" -v 1 "$W/c.wav" -b 32 -e floating-point "$W/plus.wav"
    nf_sox -m -v 1 "$W/speech.wav" -v -1 "$W/c.wav" -b 32 -e floating-point "$W/minus.wav"
    nf_filter "$W/c.wav" "$W/c-bp.wav" --ssb 2400
    nf_filter "$W/plus.wav" "$W/plus-an.wav" --ssb 2400 --auto-notch
    nf_filter "$W/minus.wav" "$W/minus-an.wav" --ssb 2400 --auto-notch
    nf_sox -m -v 0.5 "$W/plus-an.wav" -v -0.5 "$W/minus-an.wav" -b 32 -e floating-point "$W/left.wav"
    through=$(rms_from_half "$W/c-bp.wav")
    left=$(rms_from_half "$W/left.wav")
    case $kind in
    steady) label="steady, 1000 Hz" ;;
    drift) label="drifting 50 Hz/s from 700 Hz" ;;
    two) label="two at once, 800 and 1900 Hz" ;;
    esac
    awk -v l="$label" -v t="$through" -v x="$left" 'BEGIN {
        db = 20 / log(10)
        printf "| %s | %.1f | %.1f | %.1f dB |\n", l, db * log(t / 32768), db * log(x / 32768 + 1e-15), db * log(t / (x + 1e-15 * 32768))
    }'
done

echo
echo "Speech alone: the output with --auto-notch against the band-pass alone (--ssb 2400)"
echo
snr=$("$NF_MEASURE" corr "$W/speech-bp.wav" "$W/speech-an.wav" 0)
printf '| level against the band-pass alone | SNR against it |\n|---|---|\n| %+.2f dB | %.1f dB |\n' \
    "$(awk '{ print $4 }' <<<"$snr")" "$(awk '{ print $10 }' <<<"$snr")"
