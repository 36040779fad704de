#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one tree.
# Usage: scripts/build.sh [BUILD_DIR] [cmake options...] [-- TARGET...]
# Without targets everything is built: programs, tests and benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
options=() targets=()
while [[ $# -gt 0 && "$1" != "--" ]]; do options+=("$1"); shift; done
[[ $# -gt 0 ]] && shift && targets=(--target "$@")
"$root/scripts/setup.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}"
