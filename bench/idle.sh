#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How much CPU the dialog program takes while the user does nothing: brivox
# in a desktop window on a private Xvfb server, framed by openbox, left
# alone for SECONDS (default 5) once its main window shows, and its CPU
# ticks (user + system, from /proc) counted over that time. The program
# sleeps in its event wait, so the figure should be 0.
# Usage: bench/idle.sh [BUILD_DIR]   (default: build; builds nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${SECONDS_IDLE:-5}
for tool in Xvfb openbox xprop; do
  command -v $tool >/dev/null || { echo "$tool missing: scripts/setup.sh --screenshots" >&2; exit 1; }
done
work=$(mktemp -d /tmp/brivox-idle.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
until [[ -s $work/display ]]; do sleep 0.05; done
display=:$(head -n1 "$work/display")
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=($!)
until xprop -root -display "$display" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done

mkdir -p "$work/config/brivox" "$work/data"
printf '[Brivox]\nDefaultCRC=CRC-32\n' >"$work/config/brivox/brivox.ini"
mkfifo "$work/control"
(cd "$work/data" && DISPLAY=$display BRIVOX_DISPLAY=window XDG_CONFIG_HOME=$work/config \
  BRIVOX_DESKTOP_CONTROL=$work/control exec "$build/bin/brivox" </dev/null >/dev/null 2>&1) &
app=$!
pids+=($app)
exec {control}>"$work/control"
echo "dump $work/frame" >&$control
until grep -q "^window .* Brivox$" "$work/frame.txt" 2>/dev/null; do sleep 0.05; done
sleep 1  # the window manager's first expose and focus events are handled

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
"$root/bench/machine.sh" "$build" 2>/dev/null | head -n1 || true
echo "idle main window, $seconds s: $((after - before)) CPU ticks (of $(getconf CLK_TCK) a second)"
