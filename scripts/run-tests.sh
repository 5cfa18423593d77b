#!/bin/sh
# Installs what is missing, builds, and runs every test in parallel.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
sh scripts/build.sh
ctest --test-dir build -j "$(nproc)" --output-on-failure
