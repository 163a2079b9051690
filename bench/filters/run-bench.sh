#!/usr/bin/env bash
# The colour-filter benchmark on one worker and on all: bench/filters/run-bench.sh BUILD_DIR [runs]
exec "$(dirname "$0")/../gpu/run-bench.sh" "${1:?build folder with -DQUELLIX_BENCH=ON}" "${2:-5}" bench_filters
