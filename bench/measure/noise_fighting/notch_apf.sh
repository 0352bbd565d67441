#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Frequency response of the manual notch and of the peaking filter (APF),
# measured with steady tones 1 Hz apart (0.5 s each, the first 0.2 s left for
# settling), as the output level with the stage over the level without it
# through the same band-pass; so the band-pass's own ripple drops out.
#
#   bench/measure/noise_fighting/notch_apf.sh
#
# Targets: notch at least 40 dB deep and at most 60 Hz wide at -3 dB; APF
# 6..12 dB of gain and 50..100 Hz of width (its setting).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
nf_setup
W=$NF_WORK

# tones OUT FIRST LAST RMS_DBFS: one 0.5 s tone per hertz, FIRST..LAST.
tones() {
    local chain=() f
    for ((f = $2; f <= $3; ++f)); do
        [ ${#chain[@]} -gt 0 ] && chain+=(:)
        chain+=(synth 0.5 sine "$f")
    done
    # An effect after the last ':' would belong to the last tone only: scale in a second pass.
    nf_sox -n -r "$NF_RATE" -c 1 -b 32 -e floating-point "$W/tones-unit.wav" "${chain[@]}"
    nf_sox "$W/tones-unit.wav" -b 16 "$1" vol "$(awk -v l="$4" 'BEGIN { print sqrt(2) * 10 ^ (l / 20) }')"
}

# response IN FIRST LAST FILTER STAGE: "hz ratio_db" per tone.
response() {
    local in=$1 first=$2 last=$3 filter=$4 stage=$5 n=$(($3 - $2 + 1))
    # shellcheck disable=SC2086
    nf_filter "$in" "$W/off.wav" $filter
    # shellcheck disable=SC2086
    nf_filter "$in" "$W/on.wav" $filter $stage
    paste <("$NF_MEASURE" steps "$W/off.wav" 5120 2048 "$n") <("$NF_MEASURE" steps "$W/on.wav" 5120 2048 "$n") |
        awk -v f0="$first" '{ printf "%d %.3f\n", f0 + NR - 1, $2 - $1 }'
}

echo "Manual notch (tones at -10 dBFS; depth: the lowest point, limited by the 16-bit output near -100 dBFS)"
echo
echo "| notch | band-pass | depth | at the notch frequency | -3 dB width | -3 dB points | target |"
echo "|---|---|---|---|---|---|---|"
notch_row() {
    local hz=$1 filter=$2
    tones "$W/tones.wav" $((hz - 100)) $((hz + 100)) -10
    response "$W/tones.wav" $((hz - 100)) $((hz + 100)) "$filter" "--notch $hz" | awk -v hz="$hz" -v filter="$filter" '
        { f[NR] = $1; r[NR] = $2; if (NR == 1 || $2 < r[m]) m = NR; if ($1 == hz) at = $2 }
        END {
            # -3 dB crossings outward from the deepest point, interpolated.
            for (i = m; i > 1 && r[i] < -3; --i) {}
            lo = f[i] + (f[i + 1] - f[i]) * (-3 - r[i]) / (r[i + 1] - r[i])
            for (j = m; j < NR && r[j] < -3; ++j) {}
            hi = f[j - 1] + (f[j] - f[j - 1]) * (-3 - r[j - 1]) / (r[j] - r[j - 1])
            ok = (-r[m] >= 40 && hi - lo <= 60) ? "met" : "MISSED"
            # Below about -100 dBFS the 16-bit output holds nothing but rounding; all zero reads -300.
            depth = -r[m] > 150 ? "output all 0" : sprintf("%.1f dB", -r[m])
            deep = -at > 150 ? "output all 0" : sprintf("%.1f dB", -at)
            printf "| %d Hz | %s | %s at %d Hz | %s | %.1f Hz | %.1f .. %.1f Hz | >= 40 dB, <= 60 Hz: %s |\n",
                hz, filter, depth, f[m], deep, hi - lo, lo, hi, ok
        }'
}
notch_row 1000 "--ssb 3200"
notch_row 700 "--cw 800 --pitch 700"
notch_row 350 "--ssb 2400"

echo
echo "Peaking filter (APF) on a 700 Hz pitch behind --cw 800 (tones at -20 dBFS)"
echo
echo "| setting | gain at 700 Hz | peak | width at peak - 3 dB | width at half the gain (dB) | target |"
echo "|---|---|---|---|---|---|"
tones "$W/apf-tones.wav" 500 900 -20
for setting in "9 80" "6 50" "6 100" "12 50" "12 100"; do
    read -r gain width <<<"$setting"
    response "$W/apf-tones.wav" 500 900 "--cw 800 --pitch 700" "--apf --apf-gain $gain --apf-width $width" |
        awk -v g="$gain" -v w="$width" '
        function width_at(level,   i, j, lo, hi) {
            for (i = m; i > 1 && r[i] > level; --i) {}
            lo = f[i] + (f[i + 1] - f[i]) * (level - r[i]) / (r[i + 1] - r[i])
            for (j = m; j < NR && r[j] > level; ++j) {}
            hi = f[j - 1] + (f[j] - f[j - 1]) * (level - r[j - 1]) / (r[j] - r[j - 1])
            return hi - lo
        }
        { f[NR] = $1; r[NR] = $2; if (NR == 1 || $2 > r[m]) m = NR; if ($1 == 700) at = $2 }
        END {
            w3 = width_at(r[m] - 3); wh = width_at(r[m] / 2)
            # The settings span 6..12 dB and 50..100 Hz; met when gain and width
            # come out as set (the width within 2 %: tones 1 Hz apart, interpolated).
            ok = (at >= g - 0.05 && at <= g + 0.05 && w3 >= 0.98 * w && w3 <= 1.02 * w) ? "met" : "MISSED"
            printf "| --apf-gain %d --apf-width %d | %.2f dB | %.2f dB at %d Hz | %.1f Hz | %.1f Hz | as set, in 6..12 dB, 50..100 Hz: %s |\n",
                g, w, at, r[m], f[m], w3, wh, ok
        }'
done
