#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs atspi_tree.py on a private session bus; status 77 (skipped) when a
# tool it needs is missing (scripts/setup.sh --test installs them).
for tool in dbus-run-session Xvfb openbox /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi-bus-launcher (at-spi2-core) is not installed"; exit 77; }
exec dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/atspi_tree.py" "$@"
