#!/bin/sh
# Runs one test executable with its own temporary HOME and XDG folders on the offscreen
# platform, so no test touches a real user's settings, books or documents.
root=$(mktemp -d "${TMPDIR:-/tmp}/gvtest.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/runtime"
chmod 700 "$root/runtime"
for var in $(env | sed -n 's/^\(GAVRO_[A-Z_]*\)=.*/\1/p'); do unset "$var"; done
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS
HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=offscreen TMPDIR="$root" "$@"
