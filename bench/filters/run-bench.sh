#!/usr/bin/env bash
# Runs the colour-filter benchmark on one worker (pinned to one CPU) and on every CPU the process may use,
# with repetitions, printing min / median / max per figure. Usage: bench/gpu/run-bench.sh BUILD_DIR [runs]
set -euo pipefail
build=${1:?build folder with -DQUELLIX_BENCH=ON}
runs=${2:-5}
bin=$(find "$build" -name bench_filters -type f -perm -u+x | head -n 1)
[ -n "$bin" ] || { echo "bench_filters not built in $build" >&2; exit 1; }
args=(--benchmark_repetitions="$runs" --benchmark_report_aggregates_only=false
      --benchmark_display_aggregates_only=false --benchmark_min_time=0.3)
first=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
echo "== one worker (CPU $first)"
taskset -c "$first" "$bin" "${args[@]}"
echo "== all workers ($(nproc) CPUs)"
"$bin" "${args[@]}"
