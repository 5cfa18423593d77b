#!/bin/sh
# Installs what is missing, builds, and starts the program. Without a configured service
# host (environment or settings/config.ini) it first starts the local service double and
# points the program at it; the double stops when the program ends, and with this script
# however it ends (killed too).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
sh scripts/build.sh
bin=build/bin
. scripts/local-service.sh
if service_host_configured "$bin"; then
    exec "$bin/gavrowrite"
fi
start_local_service "$bin"
trap stop_local_service EXIT
trap 'exit 130' INT TERM
"$bin/gavrowrite"
