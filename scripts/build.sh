#!/bin/sh
# Configures and builds everything in build/ with all cores. Arguments go to the
# configuration (e.g. -DGV_WERROR=ON); a value once given stays in build/ for later runs.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j "$(nproc)"
