#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer + ASan + UBSan) in their own build
# folder, under the machine-wide build lock, then runs one or all of them,
# one after another, each under the same lock (two cores: a fuzzer beside a
# build slows both; so never call this while holding the lock). Each run first replays the target's regression inputs
# (fuzz/<name>_regressions, inputs that once crashed), then fuzzes from its
# seeds (fuzz/<name>_seeds) for the given time, with the flags in
# fuzz/<name>.options and fuzz/<name>.dict when they exist. Installs clang and
# libclang-rt-14-dev when they are missing.
# VANDRIL_FUZZ_SKIP_BUILD=1 runs what was built last.
# Usage: fuzz/run.sh [name|all|build|regressions, default all] [seconds, default 600] [more libFuzzer options...]
#   names: the <name>_fuzzer.cpp files here (parse_line, property_list, ...);
#   build: only build them;
#   regressions: replay every target's regression inputs and seeds once, no
#   fuzzing (seconds; the test command runs this).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANDRIL_FUZZ_BUILD_DIR:-$root/build-fuzz}
which=${1:-all}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))

if [ "${VANDRIL_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  "$root/scripts/setup.sh" clang libclang-rt-14-dev
  (
    flock 9
    if [ ! -f "$build/build.ninja" ]; then
      CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANDRIL_BUILD_FUZZERS=ON -DVANDRIL_BUILD_GUI=OFF -DVANDRIL_BUILD_TESTS=OFF -DVANDRIL_BUILD_BENCH=OFF
    fi
    cmake --build "$build" --target vandril_fuzzers
  ) 9>"${TMPDIR:-/tmp}/vandril-build.lock"
fi

[ "$which" = build ] && exit 0
if [ "$which" = all ] || [ "$which" = regressions ]; then
  names=$(cd "$root/fuzz" && ls -- *_fuzzer.cpp | sed 's/_fuzzer\.cpp$//')
else
  names=$which
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
lock="${TMPDIR:-/tmp}/vandril-build.lock"

if [ "$which" = regressions ]; then
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  for name in $names; do
    fuzzer="$build/fuzz/${name}_fuzzer"
    [ -x "$fuzzer" ] || { echo "run.sh: no fuzzer named $name" >&2; exit 2; }
    inputs=()
    for folder in "$root/fuzz/${name}_regressions" "$root/fuzz/${name}_seeds"; do
      if [ -d "$folder" ]; then inputs+=("$folder"/*); fi
    done
    [ ${#inputs[@]} -gt 0 ] || continue
    if ! flock "$lock" "$fuzzer" -rss_limit_mb=2048 "${inputs[@]}" >"$log" 2>&1; then
      cat "$log"
      echo "run.sh: $name fails on one of its regression or seed inputs" >&2
      exit 1
    fi
    echo "$name: ${#inputs[@]} regression and seed inputs pass"
  done
  exit 0
fi

for name in $names; do
  fuzzer="$build/fuzz/${name}_fuzzer"
  [ -x "$fuzzer" ] || { echo "run.sh: no fuzzer named $name" >&2; exit 2; }
  regressions="$root/fuzz/${name}_regressions"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $name: regression inputs"
    flock "$lock" "$fuzzer" -rss_limit_mb=2048 "$regressions"/*
  fi
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/${name}_seeds"/* "$corpus"/ 2>/dev/null || true
  options=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -max_len=4096)
  [ -f "$root/fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
  # fuzz/<name>.options: the target's own libFuzzer flags, one a line, with
  # '#' comments saying why; they come after the defaults, so they win.
  if [ -f "$root/fuzz/$name.options" ]; then
    while read -r flag; do
      case $flag in '' | '#'*) ;; *) options+=("$flag") ;; esac
    done <"$root/fuzz/$name.options"
  fi
  echo "== $name: fuzzing for ${seconds}s"
  (cd "$build" && flock "$lock" "$fuzzer" "$corpus" "${options[@]}" "$@")
done
