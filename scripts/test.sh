#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the C++ tests (CTest), the
# C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# concurrency test under ThreadSanitizer, a short run of every fuzz target,
# the JavaScript tests of the addon (node:test), the same against the
# prebuilt module's build, and the package tests (both tarballs packed and
# installed).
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

echo "== Concurrency test with ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELLE_TSAN=ON \
  -DTAVELLE_ADDON=OFF -DTAVELLE_BENCH=OFF >/dev/null
cmake --build build-tsan --target compiler_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -R '^FixtureConcurrency\.'

echo "== Fuzz smoke"
bash scripts/fuzz.sh --smoke 25

echo "== JavaScript tests"
node --test --test-reporter=spec tests/js/

echo "== Prebuilt module: Unicode, slugger and JavaScript tests"
# The build the prebuilt package ships links ICU without its data archive and
# libfyaml statically: its answers must be those of the normal build.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELLE_STATIC_DEPS=ON \
  -DTAVELLE_TESTS=ON -DTAVELLE_BENCH=OFF >/dev/null
cmake --build build-release --target tavelle_addon unicode_tests slugger_tests
ctest --test-dir build-release --output-on-failure -R '^(Unicode|Slugger|Slugify)\.'
TAVELLE_MDX_ADDON="$PWD/build-release/tavelle_mdx.node" node --test tests/js/

echo "== Package tests"
node --test --test-reporter=spec tests/package/
