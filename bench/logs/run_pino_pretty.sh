#!/usr/bin/env bash
# Times pino-pretty 13, our ingest (parse + display text) and the command
# `vandril-companion logs FILE > /dev/null` on the same generated server log
# and prints the speeds and ratios.
# Usage: bench/logs/run_pino_pretty.sh [lines]    (default 200000)
# Needs the benchmark targets and the application built:
#   scripts/build.sh --target vandril_log_generator vandril_bench_logs_ingest vandril_cli
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VANDRIL_BUILD_DIR:-$root/build}
lines=${1:-200000}
work="$build/bench/logs/pino-pretty"
mkdir -p "$work"
input="$work/server.log"

"$build/bench/logs/vandril_log_generator" "$lines" "$input"
bytes=$(stat -c %s "$input")

if [ ! -x "$work/node_modules/.bin/pino-pretty" ]; then
  echo "installing pino-pretty@13 into $work"
  npm install --prefix "$work" --no-audit --no-fund --no-save --loglevel=error pino-pretty@13 >/dev/null
fi
version=$(node -p "require('$work/node_modules/pino-pretty/package.json').version")

# best_of_three COMMAND...: the fastest of three runs, in nanoseconds.
best_of_three() {
  local best="" start end elapsed
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" < "$input" > /dev/null
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  echo "$best"
}
mbps() { awk -v b="$bytes" -v ns="$1" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }

# Colours off: the text is what matters, not terminal escapes.
pretty_ns=$(best_of_three "$work/node_modules/.bin/pino-pretty" --no-colorize)
pretty=$(mbps "$pretty_ns")
echo "pino-pretty $version: $pretty MB/s ($(seconds "$pretty_ns") s for $lines lines, $bytes bytes)"

# The whole command, start-up included, writing to a non-terminal.
cli_ns=$(best_of_three "$build/bundle/bin/vandril-companion" logs "$input")
cli=$(mbps "$cli_ns")
echo "vandril-companion logs: $cli MB/s ($(seconds "$cli_ns") s)"
awk -v a="$pretty_ns" -v b="$cli_ns" 'BEGIN { printf "ratio: vandril-companion logs is %.1fx faster than pino-pretty\n", a / b }'

ours=$("$build/bench/logs/vandril_bench_logs_ingest" "$input" | sed -n 's/^ingest_mb_per_s=//p')
echo "vandril ingest: $ours MB/s"
awk -v a="$ours" -v b="$pretty" 'BEGIN { printf "ratio: %.0fx faster than pino-pretty\n", a / b }'
