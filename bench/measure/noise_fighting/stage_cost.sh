#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU time of each noise-fighting stage and of all five on one 1024-sample
# block (100 ms of audio at 10240 Hz), from bench/timing/bench_stages: the median of
# 5 repetitions.
#
#   bench/measure/noise_fighting/stage_cost.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cmake --build "$NF_BUILD" -j 2 --target bench_stages >/dev/null 2>&1 || nf_build
cmake --build "$NF_BUILD" -j 2 --target bench_stages >/dev/null

echo "Cost per 1024-sample block (100 ms of audio), median CPU time of 5 repetitions"
echo
echo "| stage | CPU time per block | share of the 100 ms block period |"
echo "|---|---|---|"
"$NF_BUILD/bench/timing/bench_stages" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '
    $1 ~ /_median"?$/ {
        name = $1; gsub(/"|BM_|_median/, "", name)
        # cpu_time is the 4th field, in the unit of the 5th (us here).
        printf "| %s | %.1f %s | %.3f %% |\n", name, $4, $5, ($5 == "us" ? $4 / 1000 : $4 / 1e6) / 100 * 100
    }'
