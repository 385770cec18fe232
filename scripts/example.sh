#!/usr/bin/env bash
# Sets up, builds and compiles the example pages, showing what came out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
find examples -name "*.md" -o -name "*.mdx" | sort | while read -r page; do
  node bin/tavelle-mdx.js --root examples "$page"
done
