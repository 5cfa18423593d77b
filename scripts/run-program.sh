#!/bin/sh
# Installs what is missing, builds, and starts the program in place of this script. Without
# a configured service host (environment or settings/config.ini) it first starts the local
# service double and points the program at it; the double lives exactly as long as the
# program. A second start while the program runs starts no program: it brings the
# program's double back when that has ended, else starts nothing (run_program).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
sh scripts/build.sh
. scripts/local-service.sh
run_program build/bin
