#!/usr/bin/env bash
# Print spooler for the printing tests: makes sure cupsd runs and that it has the raw queue
# "kalvory-test", whose jobs land byte for byte in /tmp/kalvory-capture.bin. Safe to run again.
set -euo pipefail

queue=kalvory-test
capture=/tmp/kalvory-capture.bin
backend=/usr/lib/cups/backend/capture

# cupsd and the admin tools live in /usr/sbin, which is not on a normal user's PATH.
PATH="$PATH:/usr/sbin:/sbin"
if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "cups.sh: CUPS is not installed; the spooler tests will skip" >&2
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

running() { lpstat -r 2>/dev/null | grep -qx "scheduler is running"; }

if ! running; then
  # No service manager here: cupsd forks into the background by itself.
  $SUDO cupsd
  for _ in $(seq 1 100); do
    running && break
    sleep 0.1
  done
  running || { echo "cups.sh: cupsd did not come up" >&2; exit 1; }
fi

# A backend that appends each job to the file named by its device URI (capture:/path). Run with
# no arguments, CUPS asks it which devices it serves. It runs as root (below) but writes as the
# user who sent the job (argument 2), so that a test running as a normal user can read the file
# and remove it again from /tmp, whose sticky bit keeps a root-owned file there for good.
want=$(cat <<'BACKEND'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Job capture for tests"'; exit 0; }
out="${DEVICE_URI#capture:}"
umask 022
if [ -n "${6:-}" ]; then cat "$6"; else cat; fi | /usr/sbin/runuser -u "$2" -- sh -c 'cat >>"$1"' capture "$out"
BACKEND
)
if [ ! -f "$backend" ] || [ "$(cat "$backend")" != "$want" ]; then
  printf '%s\n' "$want" | $SUDO tee "$backend" >/dev/null
fi
# CUPS runs a backend as root only when it is owned by root and not readable by others.
$SUDO chown root:root "$backend"
$SUDO chmod 0700 "$backend"

# A capture file left by another user (an earlier run as root) could be neither removed nor
# appended to by this one.
if [ -e "$capture" ] && [ ! -O "$capture" ]; then
  $SUDO rm -f "$capture"
fi

# The tests add, stop and remove queues of their own: CUPS allows that to root and to members of
# its admin group.
user="$(id -un)"
if [ "$(id -u)" -ne 0 ] && ! id -nG "$user" | tr ' ' '\n' | grep -qx lpadmin; then
  echo "cups.sh: adding $user to the group lpadmin, whose members may manage print queues"
  $SUDO usermod -aG lpadmin "$user"
fi

if ! lpstat -v "$queue" >/dev/null 2>&1; then
  # Raw queues are marked deprecated in CUPS 2.4 but still pass jobs through untouched.
  $SUDO lpadmin -p "$queue" -E -v "capture:$capture" -m raw 2>/dev/null
fi
$SUDO cupsenable "$queue"
$SUDO cupsaccept "$queue"
