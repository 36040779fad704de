#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints where a benchmark ran: the CPU model, its cores, the SIMD forms the
# processor offers and the forms Brivox chooses on it at run time, and the
# kernel. A figure holds for the CPU it was measured on.
# Usage: bench/machine.sh [BUILD_DIR]   (the forms come from its brivox_bench)
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
flags=" $(sed -n 's/^flags[[:space:]]*: //p' /proc/cpuinfo | head -1) "
offered=()
for f in sse4_1 pclmulqdq avx2 avx512f vpclmulqdq sha_ni; do
  [[ $flags == *" $f "* ]] && offered+=("$f")
done
# A build without benchmarks (the Release tree of scripts/test) borrows the
# default build's: the forms depend on the processor and the sources alone.
bench=$build/bin/brivox_bench
[[ -x $bench ]] || bench=$(cd "$(dirname "$0")/.." && pwd)/build/bin/brivox_bench
chosen="unknown (no brivox_bench in $build or build/)"
if [[ -x $bench ]]; then
  chosen=$("$bench" --benchmark_filter='^EngineRuns/CRC16$' --benchmark_min_time=0.01 --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; c=json.load(sys.stdin)["context"]; print("engine", c.get("engine form", "?") + ", lanes", c.get("lane form", "?"))')
fi
ceiling=""
[[ -n ${BRIVOX_SIMD:-} ]] && ceiling=" under BRIVOX_SIMD=$BRIVOX_SIMD"
echo "CPU: ${model:-unknown}, $(nproc) cores; SIMD: ${offered[*]:-none}; Brivox chooses$ceiling: $chosen; kernel $(uname -r)"
