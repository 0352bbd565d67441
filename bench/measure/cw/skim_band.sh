#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vortane-filter --skim on generated bands: N keyed stations (ebook2cw) at
# random pitches at least 80 Hz apart between 300 and 2700 Hz, 15..35 WPM,
# each at a random SNR from -3 to +20 dB (key-down tone against white noise
# in 500 Hz). For each station: found or not, and the character error rate
# (edit distance / length) of the skimmer's lines at its pitch next to the
# single decoder (--decode --cw 400 at its pitch) on that station alone in
# the same noise. Then lines printed at no station's pitch, the CPU time of
# the skim against the band's length, and 60 s of noise alone.
#
#   bench/measure/cw/skim_band.sh [TRIALS] [STATIONS]     (default 3 bands of 8)
#   VORTANE_FILTER=build/tools/vortane-filter bench/measure/cw/skim_band.sh 1 16
set -euo pipefail
trials=${1:-3}
stations=${2:-8}
filter=${VORTANE_FILTER:-build/tools/vortane-filter}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
RATE=10240
TEXTS=(
    "CQ CQ DE DL1ABC DL1ABC K"
    "TEST W1AW W1AW TEST"
    "RST 579 NAME JOE QTH BOSTON"
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"
    "CQ DX DE 9A1A 9A1A PSE K"
    "TNX FER QSO ES GUD DX 73"
    "QRZ DE OK1XYZ UR 599 BK"
    "WX HR SUNNY TEMP 20 C RIG 100 W"
    "CQ TEST PA3ZZZ PA3ZZZ"
    "PWR 5 W ANT DIPOLE"
    "HW CPY OM QSL VIA BURO"
    "DE G4ABC TU 5NN 14"
    "CQ SOTA DE HB9XYZ"
    "NAME ANNA QTH RIGA"
    "AGN PSE QRS"
    "FB OM CUL SK"
)

# cer GOT WANT: edit distance over the wanted length.
cer() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = length(a); m = length(b)
        for (j = 0; j <= m; j++) d[0, j] = j
        for (i = 1; i <= n; i++) {
            d[i, 0] = i
            for (j = 1; j <= m; j++) {
                c = d[i-1, j-1] + (substr(a, i, 1) != substr(b, j, 1))
                if (d[i-1, j] + 1 < c) c = d[i-1, j] + 1
                if (d[i, j-1] + 1 < c) c = d[i, j-1] + 1
                d[i, j] = c
            }
        }
        printf "%.3f", d[n, m] / m }'
}

# A band's stations: "PITCH WPM SNR" lines, pitches 80 Hz or more apart.
stations_for() {
    awk -v seed="$1" -v n="$2" 'BEGIN {
        srand(seed); k = 0
        while (k < n) {
            p = int(300 + rand() * 2400); ok = 1
            for (i = 0; i < k; i++) if (p - P[i] < 80 && P[i] - p < 80) ok = 0
            if (!ok) continue
            P[k] = p; printf "%d %d %.1f\n", p, int(15 + rand() * 21), -3 + rand() * 23; k++
        }
    }'
}

# keyed TEXT WPM HZ OUT: ebook2cw, peak at full scale, 10240 Hz floats.
keyed() {
    local tmp
    tmp=$(mktemp -d -p "$W")
    printf '|S1000 %s\n' "$1" | (cd "$tmp" && ebook2cw -w "$2" -f "$3" -s "$RATE" -O -o cw >/dev/null 2>&1)
    sox -D "$tmp"/cw0000.ogg -r "$RATE" -c 1 -b 32 -e floating-point "$4" norm -0.1
}

noise_rms=0.01  # white noise RMS (full scale 1)
noise() {  # noise SECONDS OUT
    sox -D -R -n -r "$RATE" -c 1 -b 32 -e floating-point "$W/raw_noise.wav" synth "$1" whitenoise
    local rms
    rms=$(sox "$W/raw_noise.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
    sox -D "$W/raw_noise.wav" "$2" vol "$(awk -v r="$rms" -v w="$noise_rms" 'BEGIN { print w / r }')"
}
# The tone peak for SNR dB in 500 Hz: peak^2/2 = snr * noise^2 * 1000 / RATE.
peak_for() { awk -v s="$1" -v r="$noise_rms" -v f="$RATE" 'BEGIN { print sqrt(2 * 10 ^ (s / 10) * r * r * 1000 / f) }'; }

printf 'stations %s, trials %s\n' "$stations" "$trials"
printf '%6s %4s %6s %6s %9s %9s\n' pitch wpm snr found cer_skim cer_alone
total=0; found_all=0; stray=0; cpu_sum=0; len_sum=0; worse=0
for t in $(seq 1 "$trials"); do
    mapfile -t band < <(stations_for "$t" "$stations")
    mix=()
    longest=0
    for i in "${!band[@]}"; do
        read -r p w s <<<"${band[$i]}"
        keyed "${TEXTS[$((i % ${#TEXTS[@]}))]}" "$w" "$p" "$W/s$i.wav"
        len=$(soxi -D "$W/s$i.wav")
        longest=$(awk -v a="$longest" -v b="$len" 'BEGIN { print (b > a) ? b : a }')
        mix+=(-v "$(peak_for "$s")" "$W/s$i.wav")
    done
    noise "$(awk -v l="$longest" 'BEGIN { print l + 1 }')" "$W/noise.wav"
    sox -D -m "${mix[@]}" -v 1 "$W/noise.wav" -b 16 "$W/band.wav"
    start=$(date +%s.%N)
    "$filter" --skim "$W/band.wav" >"$W/lines.txt" 2>/dev/null
    end=$(date +%s.%N)
    cpu_sum=$(awk -v a="$cpu_sum" -v s="$start" -v e="$end" 'BEGIN { print a + e - s }')
    len_sum=$(awk -v a="$len_sum" -v l="$(soxi -D "$W/band.wav")" 'BEGIN { print a + l }')
    used=""
    for i in "${!band[@]}"; do
        read -r p w s <<<"${band[$i]}"
        want="${TEXTS[$((i % ${#TEXTS[@]}))]}"
        got=$(awk -v p="$p" '{ d = $3 - p } d < 15 && d > -15 { sub(/^ *[^ ]+ s +[^ ]+ Hz +[^ ]+ WPM +[^ ]+ dB  /, ""); printf "%s%s", sep, $0; sep = " " }' "$W/lines.txt")
        used+=" $p"
        sox -D -m -v "$(peak_for "$s")" "$W/s$i.wav" -v 1 "$W/noise.wav" -b 16 "$W/alone.wav"
        alone=$("$filter" --decode --cw 400 --pitch "$(awk -v p="$p" 'BEGIN { print (p > 4000) ? 4000 : p }')" "$W/alone.wav" 2>/dev/null | tr -d '\n')
        c1=$(cer "$got" "$want"); c2=$(cer "$alone" "$want")
        f=$([ -n "$got" ] && echo yes || echo no)
        total=$((total + 1)); [ "$f" = yes ] && found_all=$((found_all + 1))
        awk -v a="$c1" -v b="$c2" 'BEGIN { exit !(a > b + 0.05) }' && worse=$((worse + 1))
        printf '%6s %4s %6s %6s %9s %9s\n' "$p" "$w" "$s" "$f" "$c1" "$c2"
    done
    stray=$((stray + $(awk -v used="$used" 'BEGIN { n = split(used, P, " ") } { ok = 0; for (i = 1; i <= n; i++) if ($3 - P[i] < 15 && P[i] - $3 < 15) ok = 1; if (!ok) c++ } END { print c + 0 }' "$W/lines.txt")))
done
printf 'found %d of %d; skimmer more than 5 points of CER worse than alone: %d; lines at no station: %d\n' \
    "$found_all" "$total" "$worse" "$stray"
awk -v c="$cpu_sum" -v l="$len_sum" 'BEGIN { printf "skim time (whole run, one core): %.2f s for %.1f s of band = %.1f %% of real time\n", c, l, 100 * c / l }'
noise 60 "$W/noise60.wav"
sox -D "$W/noise60.wav" -b 16 "$W/noise60_16.wav"
printf 'noise alone, 60 s: %s lines\n' "$("$filter" --skim "$W/noise60_16.wav" 2>/dev/null | wc -l)"
