#!/usr/bin/env bash
# Instruction counts of the hostile shapes at n and 10n bytes, counted by
# callgrind: unlike times, they do not change with the load on the machine,
# so they tell growth that is really superlinear from cache and load effects.
#
#   bench/hostile_instructions.sh [BYTES] [SUBSTRING] [JOBS]
#
# BYTES is n (default 20000), SUBSTRING selects shapes by name (default all),
# JOBS shapes are counted at once (default 3). Each line: the shape, the
# instructions of the compile at n and at 10n (the process start, counted
# from a 1-byte page, taken off), and their ratio; linear is about 10.
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-20000}
only=${2:-}
jobs=${3:-3}
bench=build/bin/hostile_bench
[ -x "$bench" ] || { echo "build $bench first (bash scripts/build.sh)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }

count() {  # count SHAPE BYTES: instructions of one run of the shape
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --once --exact --bytes "$2" --only "$1" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
export -f count
export bench

one() {
  local shape=$1 base small large
  base=$(count "$shape" 1)
  small=$(count "$shape" "$bytes")
  large=$(count "$shape" $((10 * bytes)))
  awk -v s="$shape" -v a="$base" -v b="$small" -v c="$large" \
    'BEGIN { printf "%-36s %14d %14d %7.2f\n", s, b - a, c - a, (c - a) / (b - a > 0 ? b - a : 1) }'
}
export -f one
export bytes

printf "%-36s %14s %14s %7s\n" "shape" "n" "10n" "10n/n"
"$bench" --list | grep -F -- "$only" | xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1"' _ {}
