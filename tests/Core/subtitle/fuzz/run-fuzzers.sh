#!/usr/bin/env bash
# Builds the libFuzzer targets of the subtitle readers with clang (with AddressSanitizer and UBSan, every
# finding fatal) in their own build folder and runs each for a bounded time over a copy of its seed corpus.
# Does nothing when clang++ is missing. FUZZ_SECONDS (default 60) bounds each target; FUZZ_BUILD_DIR picks the
# folder (default build-fuzz/). Exit status is non-zero when a target finds a crash, a leak-free hang or UB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../../.." && pwd)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUELLIX_APP=OFF -DQUELLIX_FUZZ=ON "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
fi
readers=(srt lrc ass lines settings)
cmake --build "$build" --target "${readers[@]/#/fuzz_subtitle_}"
status=0
for reader in "${readers[@]}"; do
  corpus=$build/fuzz-corpus/$reader
  mkdir -p "$corpus"
  cp -n "$here/corpus/$reader/"* "$corpus/" 2>/dev/null || true
  echo "fuzz: $reader for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/tests/Core/subtitle/fuzz/fuzz_subtitle_$reader" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$build/fuzz-$reader-" "$corpus" 2>"$build/fuzz-$reader.log"; then
    echo "fuzz: $reader failed, see $build/fuzz-$reader.log and $build/fuzz-$reader-*"
    tail -40 "$build/fuzz-$reader.log"
    status=1
  fi
done
exit $status
