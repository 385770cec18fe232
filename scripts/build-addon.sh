#!/usr/bin/env bash
# Builds only the addon (build/tavelle_mdx.node), as `npm install` of the
# package does. The Debian packages of scripts/setup.sh must be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
  echo "tavelle-mdx: cmake and ninja are needed to build the addon; run scripts/setup.sh (as root) first" >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tavelle_addon
