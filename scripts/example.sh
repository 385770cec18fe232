#!/usr/bin/env bash
# Sets up and builds, then builds the example tree examples/ into
# build/examples and shows its manifest and one page; then checks examples/
# (clean) and examples-broken/ (planted faults, so that check exits 1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
node bin/tavelle-mdx.js build examples --out build/examples
echo "=== build/examples/manifest.json"
cat build/examples/manifest.json
echo "=== build/examples/guide/install.jsx"
cat build/examples/guide/install.jsx
echo
node bin/tavelle-mdx.js check examples
status=0
node bin/tavelle-mdx.js check examples-broken || status=$?
echo "check examples-broken exited with $status (1: errors found)"
