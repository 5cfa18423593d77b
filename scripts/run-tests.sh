#!/bin/sh
# Installs what is missing, builds with warnings as errors in the CI build type (optimised,
# line tables only), and runs every test in parallel.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
sh scripts/build.sh -DCMAKE_BUILD_TYPE=CI -DGV_WERROR=ON
ctest --test-dir build -j "$(nproc)" --output-on-failure
