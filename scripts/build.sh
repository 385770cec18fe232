#!/usr/bin/env bash
# Configures and builds the core, the tools, the tests and the addon into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELLE_ADDON=ON -DTAVELLE_TESTS=ON -DTAVELLE_BENCH=ON >/dev/null
cmake --build build
