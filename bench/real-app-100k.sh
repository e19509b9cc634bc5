#!/usr/bin/env bash
# The built application at 100,000 products, measured as a cashier meets it (see
# bench/bench_real_app.cpp): SYNC ALL once, then process start until a scanned barcode opens the
# quantity dialog, with the process's peak and resident memory. Runs on demand, never in the tests.
#   bench/real-app-100k.sh [build dir] [products] [screenshot.png]
# Needs Xvfb, xdotool, dbus-run-session and
# gnome-keyring-daemon (the sign-in token is kept in the system keychain so that a restart goes
# straight to the counter). Everything runs in a throw-away profile and session bus; the keyring
# daemon leaves with the bus.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
products="${2:-100000}"
shot="${3:-}"
cmake --build "$build" --target kalvory kalvory-demo-erp bench_real_app >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
# The keyring keeps its files under HOME; the measured application gets its own profile from
# the harness.
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/share" \
  nice -n 19 dbus-run-session -- bash -c '
    eval "$(printf bench | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    exec "$0" "$@"' "$build/bench/bench_real_app" "$products" ${shot:+"$shot"}
