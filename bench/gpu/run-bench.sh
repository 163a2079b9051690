#!/usr/bin/env bash
# Runs the CPU device benchmark (or another of the device's benchmark programs) on one worker (pinned to one
# CPU) and on every CPU the process may use, with repetitions, printing min / median / max per figure: wall
# milliseconds and the process's CPU milliseconds per frame.
# Usage: bench/gpu/run-bench.sh BUILD_DIR [runs] [program, default bench_gpu] [benchmark filter]
# ONE_CPU picks the CPU of the one-worker run (default: the first this shell may use).
set -euo pipefail
build=${1:?build folder with -DQUELLIX_BENCH=ON}
runs=${2:-5}
program=${3:-bench_gpu}
filter=${4:-.}
bin=$(find "$build" -name "$program" -type f -perm -u+x | head -n 1)
[ -n "$bin" ] || { echo "$program not built in $build" >&2; exit 1; }
args=(--benchmark_repetitions="$runs" --benchmark_report_aggregates_only=false
      --benchmark_display_aggregates_only=false --benchmark_min_time=0.3 --benchmark_filter="$filter")

# Per benchmark: min / median / max of the wall time (ms) and of the cpu_ms counter over the repetitions.
summarise() {
  awk '
    function sortn(a, n,   i, j, t) { for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t } }
    function med(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    /^BM_/ && $0 !~ /_(mean|median|stddev|cv) / {
      name = $1; sub(/\/real_time$/, "", name)
      if (!(name in count)) order[++names] = name
      k = ++count[name]; wall[name, k] = $2 + 0
      if ($3 == "us") wall[name, k] /= 1000
      cpu[name, k] = ""
      if (match($0, /cpu_ms=[0-9.e+-]+/)) cpu[name, k] = substr($0, RSTART + 7, RLENGTH - 7) + 0
    }
    END {
      printf "%-34s %27s %27s\n", "", "wall ms min/median/max", "cpu ms min/median/max"
      for (o = 1; o <= names; ++o) {
        name = order[o]; n = count[name]
        for (i = 1; i <= n; ++i) { w[i] = wall[name, i]; c[i] = cpu[name, i] }
        sortn(w, n); sortn(c, n)
        printf "%-34s %8.3f %8.3f %8.3f   %8.3f %8.3f %8.3f\n", name, w[1], med(w, n), w[n], c[1], med(c, n), c[n]
      }
    }'
}

first=${ONE_CPU:-$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')}
echo "== one worker (CPU $first)"
taskset -c "$first" "$bin" "${args[@]}" 2>/dev/null | summarise
echo "== all workers ($(nproc) CPUs)"
"$bin" "${args[@]}" 2>/dev/null | summarise
