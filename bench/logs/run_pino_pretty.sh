#!/usr/bin/env bash
# Times pino-pretty 13 and our ingest (parse + display text) on the same
# generated server log and prints both speeds and their ratio.
# Usage: bench/logs/run_pino_pretty.sh [lines]    (default 200000)
# Needs the benchmark targets built: scripts/build.sh --target vandril_log_generator vandril_bench_logs_ingest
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

# Best of three, colours off: the text is what matters, not terminal escapes.
best=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  "$work/node_modules/.bin/pino-pretty" --no-colorize < "$input" > /dev/null
  end=$(date +%s%N)
  elapsed=$((end - start))
  if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
done
pretty=$(awk -v b="$bytes" -v ns="$best" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }')
echo "pino-pretty $version: $pretty MB/s ($(awk -v ns="$best" 'BEGIN { printf "%.2f", ns / 1e9 }') s for $bytes bytes)"

ours=$("$build/bench/logs/vandril_bench_logs_ingest" "$input" | sed -n 's/^ingest_mb_per_s=//p')
echo "vandril ingest: $ours MB/s"
awk -v a="$ours" -v b="$pretty" 'BEGIN { printf "ratio: %.0fx faster than pino-pretty\n", a / b }'
