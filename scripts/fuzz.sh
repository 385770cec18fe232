#!/usr/bin/env bash
# Fuzzes the compiler with libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer). The targets are fuzz/<target>_fuzz.cc: compile, markdown,
# ecmascript, yaml.
#
#   bash scripts/fuzz.sh TARGET SECONDS [WORKERS]
#       A campaign: runs TARGET for SECONDS with WORKERS processes (default 1),
#       from the seed corpus and the corpus of earlier campaigns
#       (build-fuzz/corpus/TARGET, which it grows). A failing input is saved
#       in build-fuzz/artifacts/TARGET/; the exit status is then non-zero.
#   bash scripts/fuzz.sh --smoke [SECONDS]
#       Every target for SECONDS (default 25) from a small seed set, side by
#       side; fails on any crash, leak, sanitizer report, timeout or failed check.
#
# The targets build into build-fuzz/; the seeds are written from the fixture
# pages and the test suites in node_modules by fuzz/seeds.js.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(compile markdown ecmascript yaml)
usage() {
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS [WORKERS]   (TARGET: ${targets[*]})" >&2
  echo "       bash scripts/fuzz.sh --smoke [SECONDS]" >&2
  exit 2
}
[ $# -ge 1 ] || usage

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELLE_FUZZ=ON \
  -DTAVELLE_ADDON=OFF -DTAVELLE_TESTS=OFF -DTAVELLE_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"

# The options of one target: its dictionary and the longest input it is given.
target_options() {
  case "$1" in
    compile | markdown) echo "-dict=fuzz/markdown.dict -max_len=32768" ;;
    ecmascript) echo "-dict=fuzz/ecmascript.dict -max_len=16384" ;;
    yaml) echo "-dict=fuzz/yaml.dict -max_len=4096" ;;
    *) echo "unknown target: $1" >&2; usage ;;
  esac
}

# Options for every run: a slow input (10 s) or a large heap (4 GiB) is a
# finding; the targets' own messages (pages' syntax errors, link warnings) are
# discarded, while libFuzzer and the sanitizers still report on standard error.
common=(-timeout=10 -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1)

if [ "$1" = --smoke ]; then
  seconds=${2:-25}
  seeds=build-fuzz/seeds-smoke
  rm -rf "$seeds" build-fuzz/smoke
  node fuzz/seeds.js "$seeds" --max 150
  pids=()
  for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/smoke/$t/corpus" "build-fuzz/smoke/$t/artifacts"
    # shellcheck disable=SC2046
    ./build-fuzz/bin/"${t}"_fuzz $(target_options "$t") "${common[@]}" -seed=1 -max_total_time="$seconds" \
      -artifact_prefix="build-fuzz/smoke/$t/artifacts/" "build-fuzz/smoke/$t/corpus" "$seeds/$t" \
      >"build-fuzz/smoke/$t/log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
      echo "fuzz smoke $t: $(grep -E '^#[0-9]+' "build-fuzz/smoke/$t/log" | tail -1 | cut -c1-100)"
      grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec' "build-fuzz/smoke/$t/log" | tr '\n' ' '
      echo
    else
      failed=1
      echo "fuzz smoke $t FAILED; its log (build-fuzz/smoke/$t/log) ends:"
      tail -60 "build-fuzz/smoke/$t/log"
      ls "build-fuzz/smoke/$t/artifacts/"
    fi
  done
  exit $failed
fi

[ $# -ge 2 ] || usage
target=$1
seconds=$2
workers=${3:-1}
options=$(target_options "$target")
seeds=build-fuzz/seeds
[ -d "$seeds/$target" ] || node fuzz/seeds.js "$seeds"
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
parallel=()
if [ "$workers" -gt 1 ]; then
  # Fork mode: the workers share one corpus; a timeout or a large heap stops the
  # campaign as a crash does.
  parallel=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
fi
# shellcheck disable=SC2086
exec ./build-fuzz/bin/"${target}"_fuzz $options "${common[@]}" "${parallel[@]}" -max_total_time="$seconds" \
  -artifact_prefix="build-fuzz/artifacts/$target/" "build-fuzz/corpus/$target" "$seeds/$target"
