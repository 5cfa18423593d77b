#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# (apart from the normal build/) and runs the whole suite there; any report fails it.
# Not part of .ci/run: the build and the run take several times the normal ones.
# JOBS sets the build's parallel jobs (default: all cores). It compiles file by file
# (GV_UNITY=OFF), so a file that only compiles beside others of its batch is caught here.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# Leaks are not looked for: Qt and the program's process-wide stores live until exit.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGV_UNITY=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
cmake --build build-asan -j "${JOBS:-$(nproc)}"
ctest --test-dir build-asan -j "${JOBS:-$(nproc)}" --output-on-failure
