#!/usr/bin/env bash
# Installs what is missing, builds the optimised program into build-release/app/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # Without a display the program runs under xvfb-run, so that is installed here as well.
    vorn_install_missing xvfb xauth
else
    vorn_install_missing
fi
vorn_build release
app=build-release/app
echo "Program folder prepared: $app (vorn, vorn.ini, data/hoxe.db, data/vornfz.db, backup/, model/)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: start it under a virtual one with  xvfb-run -a ./run.sh"
    exit 1
fi
exec "$app/vorn"
