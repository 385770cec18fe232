#!/usr/bin/env bash
# Sets up, builds and compiles the example pages, showing what came out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
for page in examples/*.md examples/*.mdx; do
  node bin/tavelle-mdx.js --root examples "$page"
done
