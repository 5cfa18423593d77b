#!/bin/sh
# Configures and builds everything in build/ with all cores. Arguments go to the
# configuration (e.g. -DGV_WERROR=ON, -DCMAKE_BUILD_TYPE=CI); a value once given stays in
# build/ for later runs. The build type is RelWithDebInfo unless one is given.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@"
cmake --build build -j "$(nproc)"
