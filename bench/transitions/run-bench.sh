#!/usr/bin/env bash
# The transition and animation benchmark on one worker and on all: bench/transitions/run-bench.sh BUILD_DIR [runs]
exec "$(dirname "$0")/../gpu/run-bench.sh" "${1:?build folder with -DQUELLIX_BENCH=ON}" "${2:-5}" bench_transitions
