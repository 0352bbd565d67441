#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The automatic notch behind --ssb 2400:
# - a steady 1000 Hz carrier (-20 dBFS RMS) switched on at 0 s: its level per
#   100 ms for the first 2 s, with and without the stage;
# - speech alone and speech with that carrier (at the speech's RMS and 10 dB
#   below): how much speech comes out and how much carrier is left.
#
#   bench/noise_fighting/auto_notch.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK

nf_speech "$W/speech.wav"
len=$(nf_seconds "$W/speech.wav")
# The path's delay (block and band-pass), from the speech itself.
nf_filter "$W/speech.wav" "$W/speech-bp.wav" --ssb 2400
delay=$("$NF_MEASURE" corr "$W/speech.wav" "$W/speech-bp.wav" 3000 | awk '{ print $2 }')

nf_sox -n -r "$NF_RATE" -c 1 -b 16 "$W/carrier.wav" synth 3 sine 1000 vol "$(awk 'BEGIN { print sqrt(2) * 10 ^ (-20 / 20) }')"
nf_filter "$W/carrier.wav" "$W/carrier-bp.wav" --ssb 2400
nf_filter "$W/carrier.wav" "$W/carrier-an.wav" --ssb 2400 --auto-notch
mapfile -t off < <("$NF_MEASURE" levels "$W/carrier-bp.wav" "$delay" 1024 20)
mapfile -t on < <("$NF_MEASURE" levels "$W/carrier-an.wav" "$delay" 1024 20)

echo "Automatic notch: a 1000 Hz carrier at -20 dBFS starting at 0 s, --ssb 2400 (path delay $delay samples taken out)"
echo
echo "| time | without, dBFS | with --auto-notch, dBFS | suppression |"
echo "|---|---|---|---|"
for k in $(seq 0 19); do
    printf '| %d..%d ms | %.1f | %.1f | %.1f dB |\n' $((k * 100)) $(((k + 1) * 100)) "${off[k]}" "${on[k]}" \
        "$(awk -v a="${off[k]}" -v b="${on[k]}" 'BEGIN { print a - b }')"
done

echo
echo "Speech with and without the automatic notch (--ssb 2400; speech RMS -30 dBFS, a 1000 Hz carrier through the whole sentence)"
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
