#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs
# every test and the fuzz targets' regression inputs, then rebuilds the
# non-GUI and widget tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh

jobs=$(nproc)
VANDRIL_CMAKE_ARGS="-DVANDRIL_WERROR=ON" scripts/build.sh
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 600
# Every fuzz target over the inputs that once broke it and its seeds:
# seconds, once the clang build exists. The long runs are fuzz/run.sh's own.
fuzz/run.sh regressions

if [ "${VANDRIL_SKIP_SANITIZERS:-0}" != "1" ]; then
  VANDRIL_BUILD_DIR="$root/build-asan" \
  VANDRIL_CMAKE_ARGS="-DVANDRIL_WERROR=ON -DVANDRIL_SANITIZE=ON -DVANDRIL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug" \
    scripts/build.sh --target vandril_core_tests --target vandril_gui_tests
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 900 -L core
  # The widget tests too; the end-to-end ones drive the release build above.
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 900 -L gui -LE e2e
fi
echo "test.sh: all tests passed"
