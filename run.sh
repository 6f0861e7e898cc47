#!/usr/bin/env bash
# Installs what is missing, builds, prepares build/app/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
vorn_install_missing
vorn_build
app=build/app
echo "Program folder prepared: $app (vorn, vorn.ini, data/hoxe.db, data/vornfz.db, backup/, model/)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: start it under a virtual one with  xvfb-run -a ./run.sh"
    exit 1
fi
exec "$app/vorn"
