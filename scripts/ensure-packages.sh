#!/usr/bin/env bash
# ensure-packages.sh build|test: installs the Debian packages that step needs when run as root;
# otherwise prints the one apt-get line that is missing and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wanted=()
for kind in "$@"; do
    line=$(grep "^$kind:" "$here/packages.txt" | cut -d: -f2-)
    wanted+=($line)
done
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "Dolmets needs these packages first:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
