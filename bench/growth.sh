#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How Generate grows with the size of a directory, how much memory a run
# takes, and how the dialog program driven through a real terminal keeps up
# with brivox-cli on one large file. Printed as one table.
#
# Usage: bench/growth.sh [BUILD_DIR]   (default: build; builds nothing)
# Environment:
#   SMALL (10000), LARGE (100000)  files in the one directory of each growth case
#   SIZE_MIB (1024)                size of the large file
#   RUNS (5)                       runs per figure (after one warm-up run)
#   LARGE_RUNS (3)                 runs of the dialog program at LARGE files
#   FILE_RUNS (9)                  runs of each program on the large file, whose
#                                  speed varies most with the machine's load
#   POLL_MS (10)                   least time between two looks at the screen
#
# The dialog program (driven by bench/dialog_driver.py) runs in a detached
# tmux session on a private server with
# its settings in a temporary folder, watched by one tmux client in control
# mode, which reports every piece of output the program writes. The screen
# is looked at after the program drew something (at most every POLL_MS ms)
# or after a quiet second. A run is timed from the key that starts it to the
# arrival of the program's last output before the look that shows its end
# (the Files list for a start-up, the main window without a dialog for
# Generate): about a millisecond's resolution, and no looking at all while a
# run on one large file draws nothing. On the large file each Generate run
# of the dialog program is followed by a brivox-cli run, so that both meet the
# same load from whatever else the machine runs. Peak memory is the largest
# resident set of any process of a case, as /usr/bin/time reports it. Data is
# made in a temporary folder, read once into the page cache, and removed at
# the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
app=$build/bin/brivox
cli=$build/bin/brivox-cli
small=${SMALL:-10000}
large=${LARGE:-100000}
size_mib=${SIZE_MIB:-1024}
runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-3}
file_runs=${FILE_RUNS:-9}
poll_ms=${POLL_MS:-10}
for tool in "$app" "$cli"; do [[ -x $tool ]] || { echo "no $tool: build first" >&2; exit 1; }; done
for tool in hyperfine tmux python3; do
  command -v $tool >/dev/null || { echo "$tool missing: scripts/setup.sh --bench" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time missing (Debian package time)" >&2; exit 1; }
"$root/bench/machine.sh" "$build"

work=$(mktemp -d /tmp/brivox-growth.XXXXXX)
trap 'rm -rf "$work"' EXIT

# ---- data ----------------------------------------------------------------------
# One directory per size, files of 0 to 1024 random bytes; one directory
# holding only the large file.
python3 - "$work" "$small" "$large" <<'PY'
import os, random, sys
work, sizes = sys.argv[1], [int(n) for n in sys.argv[2:]]
random.seed(11)
for n in sizes:
    d = os.path.join(work, f"dir{n}")
    os.makedirs(d)
    for i in range(n):
        with open(os.path.join(d, f"f{i:06d}.bin"), "wb") as f:
            f.write(os.urandom(random.randint(0, 1024)))
PY
mkdir "$work/big"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/big/data.bin"
find "$work" -type f -exec cat {} + >/dev/null

# ---- brivox-cli: hyperfine medians and peak memory ------------------------------
# cli_time NAME METHOD DIR: median seconds of a generate run, kept in NAME,
# and its mean CPU seconds (user and system), kept in NAME_cpu.
cli_time() {
  local name=$1 method=$2 dir=$3
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
    "$cli generate -q -m $method --overwrite -k $work/$name.key $dir" >/dev/null 2>&1 ||
    { echo "failed: brivox-cli generate on $dir" >&2; exit 1; }
  python3 - "$work/$name.json" "$work/$name" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))["results"][0]
open(sys.argv[2], "w").write(f"{result['median']}\n")
open(sys.argv[2] + "_cpu", "w").write(f"{result['user'] + result['system']}\n")
PY
}
# cli_memory NAME METHOD DIR: peak resident KiB of one generate run, kept in NAME.
cli_memory() {
  local name=$1 method=$2 dir=$3
  /usr/bin/time -f %M -o "$work/$name" "$cli" generate -q -m "$method" --overwrite -k "$work/$name.key" "$dir"
}
cli_time cli_small CRC-32 "$work/dir$small"
cli_time cli_large CRC-32 "$work/dir$large"
cli_memory cli_mem_large CRC-32 "$work/dir$large"
cli_memory cli_mem_crc32 CRC-32 "$work/big"
cli_memory cli_mem_md5 MD5 "$work/big"

# ---- the dialog program in tmux ----------------------------------------------------
python3 "$root/bench/dialog_driver.py" "$work" "$app" "$cli" "$poll_ms" \
  "dlg_small,$work/dir$small,CRC-32,f000000.bin,$runs,$runs,$work/cli_small.key" \
  "dlg_large,$work/dir$large,CRC-32,f000000.bin,$large_runs,$large_runs,$work/cli_large.key" \
  "dlg_crc32,$work/big,CRC-32,data.bin,1,$file_runs,$work/cli_crc32.key,cli_crc32" \
  "dlg_md5,$work/big,MD5,data.bin,1,$file_runs,$work/cli_md5.key,cli_md5"

# ---- the table -------------------------------------------------------------------
python3 - "$work" "$small" "$large" "$size_mib" "$runs" "$large_runs" "$file_runs" "$poll_ms" <<'PY'
import os, sys
work = sys.argv[1]
small, large, mib, runs, large_runs, file_runs, poll_ms = (int(x) for x in sys.argv[2:])
def v(name): return float(open(os.path.join(work, name)).read())
print(f"{'case':<50}{'brivox':>14}{'reference':>14}{'ratio':>8}{'target':>9}  result")
def row(label, mine, ref, unit, ratio, target, ok):
    print(f"{label:<50}{mine:>9.2f} {unit:<4}{ref:>9.2f} {unit:<4}{ratio:>8.2f}{target:>9}  {'ok' if ok else 'MISSED'}")
us = lambda seconds, n: seconds / n * 1e6
# A: per-file time at LARGE files against SMALL files.
for label, name in [("dialog start-up to Files list", "dlg_%s_list"),
                    ("dialog Generate CRC-32", "dlg_%s_gen"),
                    ("brivox-cli generate CRC-32", "cli_%s")]:
    a, b = us(v(name % "large"), large), us(v(name % "small"), small)
    row(f"{label}, per file {large} vs {small}", a, b, "us", a / b, "<= 1.50", a / b <= 1.5)
# B: peak resident memory: under 24 MiB with LARGE files, under 16 MiB on
# the large file.
for label, kib, limit_mib in [(f"peak RSS dialog, {large} files", v("dlg_large_mem"), 24),
                              (f"peak RSS brivox-cli, {large} files", v("cli_mem_large"), 24),
                              (f"peak RSS dialog, {mib} MiB file", max(v("dlg_crc32_mem"), v("dlg_md5_mem")), 16),
                              (f"peak RSS brivox-cli, {mib} MiB file", max(v("cli_mem_crc32"), v("cli_mem_md5")), 16)]:
    b, limit = kib * 1024, limit_mib * 2**20
    row(label, b / 2**20, limit / 2**20, "MiB", b / limit, "< 1.00", b < limit)
# C: the dialog program against brivox-cli on the large file.
gb = mib * 1024 * 1024 / 1e9
for method, key in [("CRC-32", "crc32"), ("MD5", "md5")]:
    d, c = gb / v(f"dlg_{key}_gen"), gb / v(f"cli_{key}")
    row(f"dialog vs brivox-cli, {mib} MiB file, {method}", d, c, "GB/s", d / c, ">= 0.90", d / c >= 0.9)
# The same ratios from the CPU time of the program alone (brivox-cli under
# hyperfine: the mean), which the load of other processes changes less.
# CPU time comes in clock ticks (10 ms): a ratio of a run too short to
# show any is printed as "-".
cpu = lambda n: v(n + "_cpu")
ratio = lambda a, b: "-" if a == 0 or b == 0 else f"{a / b:.2f}"
grow = lambda n: ratio(cpu(n % "large") / large, cpu(n % "small") / small)
print(f"By CPU time of the program alone: per-file growth dialog Generate {grow('dlg_%s_gen')}, "
      f"brivox-cli {grow('cli_%s')}; dialog vs brivox-cli speed CRC-32 "
      f"{ratio(cpu('cli_crc32'), cpu('dlg_crc32_gen'))}, MD5 {ratio(cpu('cli_md5'), cpu('dlg_md5_gen'))}.")
print(f"Medians of {runs} runs after a warm-up; the dialog program at {large} files: {large_runs} runs; "
      f"on the {mib} MiB file: {file_runs} runs of each program, taking turns.")
print(f"Dialog program timed to its last terminal output before the screen showed the end "
      f"(resolution about 1 ms; screen looked at after output, at most every {poll_ms} ms).")
print("Times (s): " + ", ".join(f"{n} {v(n):.3f}" for n in (
    "dlg_small_list", "dlg_large_list", "dlg_small_gen", "dlg_large_gen", "cli_small", "cli_large",
    "dlg_crc32_gen", "cli_crc32", "dlg_md5_gen", "cli_md5")))
PY
