#!/bin/sh
# Installs the Debian packages the build, the program and the tests need, if missing.
set -e
packages="cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev libqt6sql6-sqlite
  qt6-translations-l10n libgl-dev zlib1g-dev libminizip-dev libqrencode-dev
  fonts-wqy-microhei openssl gzip sqlite3 xvfb xauth epubcheck"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
