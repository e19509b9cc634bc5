#!/bin/sh
# Runs a command inside a private session bus with a gnome-keyring Secret Service unlocked by a
# throwaway password, in a throwaway HOME, so the real keychain path is exercised without touching
# anyone's profile.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_RUNTIME_DIR="$home/run"
export XDG_DATA_HOME="$home/data"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
dbus-run-session -- sh -c '
  printf "throwaway-keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' keyring "$@"
