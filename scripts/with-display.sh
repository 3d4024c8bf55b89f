#!/bin/bash
# Runs a command on a private Xvfb display with the openbox window manager.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: no reset when the last client leaves, which could drop clients connecting
# just then (see tests/e2e/private_display.cc).
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
wm=$!
cleanup() { kill "$wm" "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
# The window manager has taken the display once it announces what it supports (at
# most a minute on a busy machine).
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW && break
  sleep 0.1
done
status=0
"$@" || status=$?
exit "$status"
