#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the C++ tests (CTest), the
# C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the JavaScript tests of the addon (node:test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
jobs=$(nproc)

echo "== C++ tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Conformance counts"
grep -hE '^[^ ].*: [0-9]+/[0-9]+( .*)?$|^yaml-test-suite: ' build/Testing/Temporary/LastTest.log | sort -u || true

echo "== C++ tests with sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELLE_SANITIZE=ON \
  -DTAVELLE_ADDON=OFF -DTAVELLE_BENCH=OFF >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== JavaScript tests"
node --test --test-reporter=spec tests/js/
