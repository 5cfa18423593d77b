#!/bin/sh
# Installs what is missing, builds with warnings as errors, and runs every test in parallel.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
sh scripts/build.sh -DGV_WERROR=ON
ctest --test-dir build -j "$(nproc)" --output-on-failure
