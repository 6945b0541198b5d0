#!/usr/bin/env bash
# Builds the parseLine fuzzer with clang (libFuzzer + ASan + UBSan) in its own
# build folder, under the machine-wide build lock, then runs it without the
# lock. Installs clang and libclang-rt-14-dev when they are missing.
# Usage: fuzz/run_parse_line.sh [seconds, default 600] [more libFuzzer options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANDRIL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-600}
shift || true

"$root/scripts/setup.sh" clang libclang-rt-14-dev

(
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CXX=${CXX:-clang++} cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build"
) 9>"${TMPDIR:-/tmp}/vandril-build.lock"

corpus="$build/corpus/parse_line"
mkdir -p "$corpus"
cp -n "$root"/fuzz/parse_line_seeds/* "$corpus"/ 2>/dev/null || true
cd "$build"
exec ./parse_line_fuzzer "$corpus" -dict="$root/fuzz/parse_line.dict" -max_len=4096 \
  -max_total_time="$seconds" -print_final_stats=1 "$@"
