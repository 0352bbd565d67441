#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the noise blanker, the AGC and the level stage:
#  1. CW half-copy point: the SNR at which an independent Morse decoder
#     (multimon-ng MORSE_CW) loses half the characters of keyed text (ebook2cw,
#     20 WPM, 700 Hz), in white noise, with and without impulse noise (8 bursts
#     a second, 15 times the tone's peak: clicks of 1 ms and crashes of 2 ms),
#     with and without NB, and with the input clipped by a plain limiter; and
#     under QSB (20 dB at 0.2 Hz) with and without AGC, against the same signal
#     without fading at the same mean power.
#  2. Speech (espeak-ng) in 10 dB of noise with and without impulses, SNR of
#     the output against the clean speech through the same band-pass.
#  3. The AGC's level table: a tone at the pitch from -60 to 0 dBFS through
#     every preset, with and without APF: output peak against the AGC's level
#     (-12 dBFS) and the samples clipped.
#
#   bench/measure/noise_fighting/ear.sh [TRIALS]      (default 2 trials per SNR)
#   NF_SECTIONS="qsb level" bench/measure/noise_fighting/ear.sh   (some of: nb qsb speech level)
#   NF_NB_CONFIGS / NF_QSB_CONFIGS (one configuration a line) and NF_NB_COLUMNS
#   (impulse models: 0 none, else the burst length in ms) narrow a run down.
#
# SNR as in morse_copy.sh: key-down carrier power (for QSB: its mean over the
# fading) against white noise over 0..5120 Hz. The half-copy point is where the
# mean character error rate crosses 50 %, interpolated between SNR steps of 2 dB.
# Under QSB the level moves between 0 and -20 dB of the unfaded signal; the
# reference without fading is the same text at the middle of that swing in dB
# (-10 dB), and the SNR of both is that of the reference.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK
trials=${1:-2}
sections=${NF_SECTIONS:-nb qsb speech level}
want() { [[ " $sections " == *" $1 "* ]]; }

nf_cw "$W/cw.wav"
printf '%s\n' "$NF_CW_TEXT" >"$W/text.txt"
len=$(nf_seconds "$W/cw.wav")
cw_peak=$(awk 'BEGIN { printf "%.4f\n", 32768 * 10 ^ (-27 / 20) }')
cw_rms=$(awk -v p="$cw_peak" 'BEGIN { printf "%.4f\n", p / sqrt(2) }')
impulse_peak=$(awk -v p="$cw_peak" 'BEGIN { printf "%.1f\n", 15 * p }')
# Clicks: bursts of 1 ms; crashes: bursts of crash_ms.
crash_ms=${NF_CRASH_MS:-2}
clip_factor=3
snrs=(8 6 4 2 0 -2 -4 -6 -8 -10 -12 -14 -16)

# QSB: the faded text, and the unfaded text at the middle of the fading in dB.
"$NF_MEASURE" qsb "$W/cw.wav" "$W/cw-qsb.wav" 20 0.2
nf_sox "$W/cw.wav" "$W/cw-flat.wav" vol -10dB
qsb_rms=$(awk -v r="$cw_rms" 'BEGIN { printf "%.4f\n", r * 10 ^ (-10 / 20) }')

noise_long="$W/noise-long.wav"
nf_noise "$noise_long" "$(awk -v l="$len" -v t="$trials" 'BEGIN { print l * t + 1 }')" 1000

decode() {
    local rms gain
    rms=$(sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    gain=$(awk -v r="$rms" 'BEGIN { print (r > 0 ? 10 ^ (-20 / 20) / r : 1) }')
    sox -D "$1" -r 22050 -t raw -e signed -b 16 - vol "$gain" 2>/dev/null |
        multimon-ng -q -a MORSE_CW -y -d 60 -g 60 -t raw - 2>/dev/null >"$2" || true
}

# make_input SIGNAL SIGNAL_RMS SNR TRIAL IMPULSES OUT: IMPULSES is 0 (none) or
# the length of each burst in ms. With clip_input=1 the input is then clipped
# (a plain limiter before the band-pass).
clip_input=0
make_input() {
    local scale
    scale=$(awk -v s="$(nf_noise_rms_for "$2" "$3")" 'BEGIN { print s / 1000 }')
    nf_sox "$noise_long" -b 16 "$W/n.wav" trim "$(awk -v l="$len" -v t="$4" 'BEGIN { print l * t }')" "$len" \
        vol "$scale"
    nf_mix "$W/mix.wav" "$1" "$W/n.wav"
    if [ "$5" != 0 ]; then
        "$NF_MEASURE" impulses "$W/mix.wav" "$6" 8 "$impulse_peak" "$((17 + $4))" "$5"
    else
        cp "$W/mix.wav" "$6"
    fi
    if [ "$clip_input" = 1 ]; then
        "$NF_MEASURE" clip "$6" "$W/clipped.wav" "$clip_factor"
        mv "$W/clipped.wav" "$6"
    fi
}

# half_copy SIGNAL SIGNAL_RMS IMPULSES CONFIG...: the half-copy SNR, or "> 8" / "< -16".
half_copy() {
    local signal=$1 rms=$2 imp=$3
    shift 3
    local prev_snr="" prev_cer="" snr t sum cer
    for snr in "${snrs[@]}"; do
        sum=0
        for ((t = 0; t < trials; ++t)); do
            make_input "$signal" "$rms" "$snr" "$t" "$imp" "$W/in.wav"
            nf_filter "$W/in.wav" "$W/out.wav" --pitch 700 "$@"
            decode "$W/out.wav" "$W/decoded.txt"
            sum=$(awk -v a="$sum" -v b="$("$NF_MEASURE" cer "$W/text.txt" "$W/decoded.txt")" 'BEGIN { print a + b }')
        done
        cer=$(awk -v s="$sum" -v t="$trials" 'BEGIN { print s / t }')
        if awk -v c="$cer" 'BEGIN { exit !(c >= 50) }'; then
            if [ -z "$prev_snr" ]; then echo "> ${snrs[0]}"; return; fi
            awk -v s0="$prev_snr" -v c0="$prev_cer" -v s1="$snr" -v c1="$cer" \
                'BEGIN { printf "%.1f\n", s0 + (50 - c0) * (s1 - s0) / (c1 - c0) }'
            return
        fi
        prev_snr=$snr
        prev_cer=$cer
    done
    echo "< ${snrs[-1]}"
}

echo "## CW half-copy point (dB SNR; lower is better), mean of $trials trials"
if want nb; then
echo
echo "| configuration | white noise | + clicks (1 ms) 8/s at 15x | + crashes ($crash_ms ms) 8/s at 15x |"
echo "|---|---:|---:|---:|"
nb_configs=("--cw 400" "clip 3 --cw 400" "clip 8 --cw 400" "--cw 400 --nb" "--cw 100 --sharp" "--cw 100 --sharp --nb")
if [ -n "${NF_NB_CONFIGS:-}" ]; then mapfile -t nb_configs <<<"$NF_NB_CONFIGS"; fi
for config in "${nb_configs[@]}"; do
    # "clip F": the input clipped at F times the noise's RMS before
    # vortane-filter, as a plain limiter in front of the band-pass would.
    clip_input=0
    label=$config
    if [[ $config == clip* ]]; then
        clip_input=1
        read -r _ clip_factor config <<<"$config"
        label="input clipped at ${clip_factor}x the noise's RMS, $config"
    fi
    row="| $label |"
    for imp in ${NF_NB_COLUMNS:-0 1 $crash_ms}; do
        # shellcheck disable=SC2086
        row+=" $(half_copy "$W/cw.wav" "$cw_rms" "$imp" $config) |"
    done
    echo "$row"
done
clip_input=0
fi
if want qsb; then
echo
echo "| configuration | no fading (at -10 dB) | QSB 20 dB at 0.2 Hz (0 .. -20 dB) |"
echo "|---|---:|---:|"
qsb_configs=()
for band in "--cw 800" "--cw 400" "--cw 200" "--cw 100" "--cw 50" "--cw 100 --sharp" "--cw 50 --sharp"; do
    qsb_configs+=("$band" "$band --agc")
done
if [ -n "${NF_QSB_CONFIGS:-}" ]; then mapfile -t qsb_configs <<<"$NF_QSB_CONFIGS"; fi
for config in "${qsb_configs[@]}"; do
    # shellcheck disable=SC2086
    echo "| $config | $(half_copy "$W/cw-flat.wav" "$qsb_rms" 0 $config) | $(half_copy "$W/cw-qsb.wav" "$qsb_rms" 0 $config) |"
done
fi

if want speech; then
echo
echo "## Speech in 10 dB of white noise: output SNR against the clean speech (dB)"
echo
nf_speech "$W/speech.wav"
speech_rms=$(nf_rms "$W/speech.wav")
slen=$(nf_seconds "$W/speech.wav")
nf_noise "$W/sn.wav" "$slen" "$(nf_noise_rms_for "$speech_rms" 10)"
nf_mix "$W/speech-noisy.wav" "$W/speech.wav" "$W/sn.wav"
# Impulses 15 times the peak of a tone of the speech's RMS, as for CW: clicks
# and crashes.
speech_peak=$(awk -v r="$speech_rms" 'BEGIN { print 15 * r * sqrt(2) }')
"$NF_MEASURE" impulses "$W/speech-noisy.wav" "$W/speech-imp.wav" 8 "$speech_peak" 5
"$NF_MEASURE" impulses "$W/speech-noisy.wav" "$W/speech-crash.wav" 8 "$speech_peak" 5 "$crash_ms"
echo "| configuration | noise | + clicks (1 ms) 8/s at 15x a tone of the speech's RMS | + crashes ($crash_ms ms) |"
echo "|---|---:|---:|---:|"
for config in "--ssb 2400" "--ssb 2400 --nb"; do
    # shellcheck disable=SC2086
    nf_filter "$W/speech.wav" "$W/ref.wav" $config
    row="| $config |"
    for input in speech-noisy speech-imp speech-crash; do
        # shellcheck disable=SC2086
        nf_filter "$W/$input.wav" "$W/o.wav" $config
        row+=" $("$NF_MEASURE" corr "$W/ref.wav" "$W/o.wav" | awk '{ printf "%.1f", $10 }') |"
    done
    echo "$row"
done
fi

want level || exit 0
echo
echo "## AGC level table: a 600 Hz tone (2 s) with --agc; output peak in dB against the AGC's level (-12 dBFS), samples clipped"
echo
levels=(-60 -50 -40 -30 -20 -10 0)
header="| preset |"
rule="|---|"
for l in "${levels[@]}"; do
    header+=" $l dBFS |"
    rule+="---:|"
done
echo "$header"
echo "$rule"
for preset in "--bypass" "--cw 800" "--cw 400" "--cw 200" "--cw 100" "--cw 50" "--cw 50 --apf --apf-gain 12" \
    "--cw 100 --sharp --apf" "--ssb 1600" "--ssb 3200"; do
    line="| $preset |"
    for l in "${levels[@]}"; do
        nf_sox -n -r "$NF_RATE" -c 1 -b 16 "$W/tone.wav" synth 2 sine 600 \
            vol "$(awk -v l="$l" 'BEGIN { printf "%.8f", 0.99997 * 10 ^ (l / 20) }')"
        # shellcheck disable=SC2086
        summary=$("$NF_TOOL" --mono $preset --agc "$W/tone.wav" "$W/tone-out.wav")
        peak=$(sox "$W/tone-out.wav" -n trim 1 stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
        line+=" $(awk -v p="$peak" 'BEGIN { printf "%+.1f", 20 * log(p / 0.25) / log(10) }')/${summary%% *} |"
    done
    echo "$line"
done
