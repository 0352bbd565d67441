#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SNR gain and loss of wanted signal of NR2 (at their default levels and
# at the ends of their ranges): keyed CW behind --cw 400 --pitch 700 and
# speech behind --ssb 2400, in white noise.
#
#   bench/measure/noise_fighting/snr_gain.sh
#
# The reference is the clean signal through the same band-pass alone. Two
# measures:
# - key-down / key-up (CW): output power where the key is down (signal +
#   noise) and where it is up (noise), 15 ms away from every key edge;
#   SNR = (down - up) / up. This is what one hears between the elements.
# - correlation: the output is fitted as a * reference + rest (a by least
#   squares, at the delay the stage adds); SNR = power of a * reference over
#   power of the rest, so distortion of the signal counts as noise. The whole
#   file counts, pauses included.
# "loss" is 20 log10(a): how much of the wanted signal comes out, in noise and
# (clean) with the clean signal alone through the stage.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK

nf_cw "$W/cw.wav"
nf_speech "$W/speech.wav"
# Key-down RMS of the CW (peak -27 dBFS), and the speech's RMS (-30 dBFS).
cw_rms=$(awk 'BEGIN { printf "%.4f\n", 32768 * 10 ^ (-27 / 20) / sqrt(2) }')
speech_rms=$(awk 'BEGIN { printf "%.4f\n", 32768 * 10 ^ (-30 / 20) }')

# row LABEL SIGNAL FILTER_OPTIONS SNR STAGE_OPTIONS...
row() {
    local label=$1 signal=$2 filter=$3 snr=$4 rms
    shift 4
    rms=$([ "$signal" = cw ] && echo "$cw_rms" || echo "$speech_rms")
    local in="$W/$signal-$snr.wav"
    if [ ! -f "$in" ]; then
        nf_noise "$W/noise-$signal-$snr.wav" "$(nf_seconds "$W/$signal.wav")" "$(nf_noise_rms_for "$rms" "$snr")"
        nf_mix "$in" "$W/$signal.wav" "$W/noise-$signal-$snr.wav"
    fi
    # shellcheck disable=SC2086
    nf_filter "$W/$signal.wav" "$W/ref.wav" $filter
    # shellcheck disable=SC2086
    nf_filter "$in" "$W/bp.wav" $filter
    # shellcheck disable=SC2086
    nf_filter "$in" "$W/out.wav" $filter "$@"
    # shellcheck disable=SC2086
    nf_filter "$W/$signal.wav" "$W/clean.wav" $filter "$@"
    local c0 c1 clean k0 k1
    c0=$("$NF_MEASURE" corr "$W/ref.wav" "$W/bp.wav")
    c1=$("$NF_MEASURE" corr "$W/ref.wav" "$W/out.wav")
    clean=$("$NF_MEASURE" corr "$W/ref.wav" "$W/clean.wav" | awk '{ print $4 }')
    local keyed="-"
    if [ "$signal" = cw ]; then
        k0=$("$NF_MEASURE" keyed "$W/ref.wav" "$W/bp.wav" | awk '{ print $10 }')
        k1=$("$NF_MEASURE" keyed "$W/ref.wav" "$W/out.wav" | awk '{ print $10 }')
        keyed=$(awk -v a="$k0" -v b="$k1" 'BEGIN { printf "%.1f → %.1f (%+.1f)", a, b, b - a }')
    fi
    local s0 s1 loss
    s0=$(awk '{ print $10 }' <<<"$c0")
    s1=$(awk '{ print $10 }' <<<"$c1")
    loss=$(awk '{ print $4 }' <<<"$c1")
    printf '| %s | %+d dB | %s | %s | %s | %.1f dB | %.1f dB |\n' "$label" "$snr" "$*" "$keyed" \
        "$(awk -v a="$s0" -v b="$s1" 'BEGIN { printf "%.1f → %.1f (%+.1f)", a, b, b - a }')" "$loss" "$clean"
}

echo "SNR gain of NR2 (input SNR: key-down carrier or speech RMS against white noise over 0..5120 Hz)"
echo
echo "| signal | input SNR | stage | key-down/up SNR dB: band-pass → stage (gain) | correlation SNR dB: band-pass → stage (gain) | wanted signal, in noise | wanted signal, clean |"
echo "|---|---|---|---|---|---|---|"
for snr in 0 -10; do
    for stage in "--nr2" "--nr2 --nr2-level 40"; do
        # shellcheck disable=SC2086
        row "CW 20 WPM, --cw 400" cw "--cw 400 --pitch 700" "$snr" $stage
    done
done
for snr in 10 0; do
    for stage in "--nr2" "--nr2 --nr2-level 5" "--nr2 --nr2-level 40"; do
        # shellcheck disable=SC2086
        row "speech, --ssb 2400" speech "--ssb 2400" "$snr" $stage
    done
done
