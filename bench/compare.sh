#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Side-by-side speed of brivox-cli and the peer tools on the same cached data,
# timed by hyperfine in interleaved rounds (the median of RUNS rounds after a
# warm-up run of each command), printed as one table: one large file, a tree
# of many small files, and a tree of TREE_FILES files of 1 MiB in 20 folders,
# where brivox-cli runs on its default threads and on one, and the dialog
# program (through bench/dialog_driver.py, taking turns with brivox-cli)
# runs the same MD5 Generate.
# Usage: bench/compare.sh [BUILD_DIR]   (default: build)
# Environment: RUNS (default 5), SIZE_MIB (default 1024), FILES (default 20000),
#   COLD=0 leaves out the cold-cache rows (they need root to drop the cache),
#   COLD_RUNS (default 9: a cold read varies more than a cached one),
#   TREE_FILES (default 2000), DIALOG_RUNS (default 5), DIALOG=0 leaves the
#   dialog program out.
# Tools come from scripts/setup.sh --bench; a missing peer is shown as "-".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/bin/brivox-cli
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
files=${FILES:-20000}
tree_files=${TREE_FILES:-2000}
dialog_runs=${DIALOG_RUNS:-5}
[[ -x $cli ]] || { echo "no $cli: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine missing: scripts/setup.sh --bench" >&2; exit 1; }

work=$(mktemp -d /tmp/brivox-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
data=$work/data.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$data"
cat "$data" >/dev/null  # into the page cache

# Every command is first run once alone, as a warm-up and a check: one that
# is missing or fails is shown as "-". Then RUNS rounds run each remaining
# command once, in turn, so that a change in the machine's load during the
# script touches every command alike; a command's time is its median.
names=(); commands=()
time_of() {
  local name=$1; shift
  if ! command -v "${1%% *}" >/dev/null 2>&1 && [[ ! -x ${1%% *} ]]; then echo "-" >"$work/$name"; return; fi
  if ! hyperfine -N --style none --runs 1 "$*" >/dev/null 2>&1; then
    echo "failed: $*" >&2; echo "-" >"$work/$name"; return
  fi
  names+=("$name"); commands+=("$*")
}

run_rounds() {
  local round
  for ((round = 1; round <= runs; round++)); do
    hyperfine -N --style none --runs 1 --export-json "$work/round$round.json" "${commands[@]}" >/dev/null 2>&1 ||
      { echo "round $round failed" >&2; exit 1; }
  done
  python3 - "$work" "$runs" "${names[@]}" <<'PY2'
import json, os, statistics, sys
work, runs, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = {name: [] for name in names}
for r in range(1, runs + 1):
    for name, result in zip(names, json.load(open(os.path.join(work, f"round{r}.json")))["results"]):
        times[name] += result["times"]
for name, ts in times.items():
    open(os.path.join(work, name), "w").write(f"{statistics.median(ts)}\n")
PY2
}

# ---- one large file ----------------------------------------------------------
time_of cat "sh -c 'cat $data >/dev/null'"
time_of cksum "cksum $data"
time_of rhash_crc32 "rhash --crc32 $data"
time_of rhash_md4 "rhash --md4 $data"
time_of md5sum "md5sum $data"
time_of p7z "7z h $data"
time_of openssl_sha256 "openssl dgst -sha256 $data"
time_of sha256sum "sha256sum $data"
time_of b3sum "b3sum $data"
declare -A method=(
  [crc32]="CRC-32" [zmodem]="ZModem" [crc16]="CRC-16" [crc16r]="CRC-16 Reverse" [sdlc]="SDLC"
  [sdlcr]="SDLC Reverse" [lrc]="LRCC-16" [sum8]="Checksum 8" [sum16]="Checksum 16" [sum32]="Checksum 32"
  [md4]="MD4" [md5]="MD5" [sha256]="SHA-256" [blake3]="BLAKE3" [xxh3]="XXH3-128")
for key in "${!method[@]}"; do
  time_of "b_$key" "$cli sum -m '${method[$key]}' $data"
done

# ---- a tree of small files ------------------------------------------------------
tree=$work/tree
python3 - "$tree" "$files" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
random.seed(11)
for i in range(n):
    d = os.path.join(root, f"d{i % 200:03d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:05d}.bin"), "wb") as f:
        f.write(os.urandom(random.randint(0, 16384)))
PY
find "$tree" -type f -exec cat {} + >/dev/null
time_of rhash_tree "rhash -r --crc32 $tree"
if "$cli" --help 2>&1 | grep -q generate; then
  time_of b_tree "$cli generate -q -r -m CRC-32 --overwrite -k $work/tree.key $tree"
else
  echo "-" >"$work/b_tree"
fi
# Keeping a growing tree's checksums up to date when nothing changed:
# brivox-cli update (its state from one generate, the files stamped in the
# past so that the state's rows hold) beside rhash --update on its own SFV
# file and a full generate of the tree (b_tree above).
find "$tree" -type f -exec touch -d 2020-01-01 {} +
if "$cli" --help 2>&1 | grep -q update; then
  "$cli" generate -q -r -m CRC-32 --overwrite -k "$work/upd.key" "$tree"
  time_of b_update "$cli update -q -r -k $work/upd.key $tree"
else
  echo "-" >"$work/b_update"
fi
if command -v rhash >/dev/null; then
  rhash -r --crc32 -o "$work/upd.sfv" "$tree"
  time_of rhash_update "rhash -r --crc32 --update=$work/upd.sfv $tree"
else
  echo "-" >"$work/rhash_update"
fi

# ---- a tree of 1 MiB files ------------------------------------------------------
big=$work/big
python3 - "$big" "$tree_files" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, f"d{i % 20:02d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:05d}.bin"), "wb") as f:
        f.write(os.urandom(1 << 20))
PY
find "$big" -type f -exec cat {} + >/dev/null
generate() { echo "$cli generate -q -r -m $1 --overwrite -k $work/$2.key ${3:-} $big"; }
time_of big_md5 "$(generate MD5 big_md5)"
time_of big_md5_j1 "$(generate MD5 big_md5_j1 '-j 1')"
time_of big_md4 "$(generate MD4 big_md4)"
time_of big_crc32 "$(generate CRC-32 big_crc32)"
time_of big_md5sum "sh -c 'md5sum $big/*/* >/dev/null'"
time_of big_hashdeep "hashdeep -c md5 -j2 -r $big"
time_of big_rhash_md5 "rhash -r --md5 $big"
time_of big_rhash_md4 "rhash -r --md4 $big"
time_of big_rhash_crc32 "rhash -r --crc32 $big"

run_rounds

# Peak resident memory of brivox-cli on the tree, on its default threads.
echo "-" >"$work/big_md5_mem"
if [[ -x /usr/bin/time ]]; then
  /usr/bin/time -f %M -o "$work/big_md5_mem" $(generate MD5 big_md5) || echo "-" >"$work/big_md5_mem"
fi

# The dialog program on the same tree, each Generate followed by one of
# brivox-cli; both key files must be identical.
for name in dlg_big_gen cli_dlg_big dlg_big_mem; do echo "-" >"$work/$name"; done
if [[ ${DIALOG:-1} != 0 && -x $build/bin/brivox ]] && command -v tmux >/dev/null; then
  python3 "$root/bench/dialog_driver.py" "$work" "$build/bin/brivox" "$cli" 10 \
    "dlg_big,$big,MD5,[d00],1,$dialog_runs,$work/cli_dlg_big.key,cli_dlg_big,r" ||
    echo "the dialog program's run failed" >&2
fi

# ---- cold data ---------------------------------------------------------------------
# The same commands with the page cache dropped before each run, so the data
# comes from the disk: the tree of 1 MiB files (MD5 beside hashdeep) and the
# large file (CRC-32 beside cksum), each pair in rounds of alternating order. Dropping the cache
# needs root; without it the rows say so. COLD=0 leaves them out.
drop_cache() { sync && echo 3 >/proc/sys/vm/drop_caches; }
cold_names=(cold_md5 cold_hashdeep cold_crc32 cold_cksum)
cold_commands=("$(generate MD5 cold_md5)" "hashdeep -c md5 -j2 -r $big" "$cli sum -m CRC-32 $data" "cksum $data")
for name in "${cold_names[@]}"; do echo "-" >"$work/$name"; done
cold=off
if [[ ${COLD:-1} == 0 ]]; then
  cold="left out (COLD=0)"
elif ! (drop_cache) 2>/dev/null; then
  cold="could not drop the page cache (needs root): left out"
else
  cold=on
  # Brivox and its peer run as a pair, the tree pair's rounds first, then the
  # file pair's, and each pair swaps its order every round (A B, B A, ...):
  # this disk reads slower right after a long read, so each command must
  # follow the other as often as it is followed. (A fixed order of all four
  # charged the slowdown after hashdeep's tree to the CRC-32 run.)
  for pair in "0 1" "2 3"; do
    read -r a b <<<"$pair"
    for ((round = 1; round <= ${COLD_RUNS:-9}; round++)); do
      order=("$a" "$b")
      ((round % 2 == 0)) && order=("$b" "$a")
      for i in "${order[@]}"; do
        command -v "${cold_commands[$i]%% *}" >/dev/null 2>&1 || [[ -x ${cold_commands[$i]%% *} ]] || continue
        hyperfine -N --style none --runs 1 --prepare "sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches'" \
          --export-json "$work/${cold_names[$i]}.$round.json" "${cold_commands[$i]}" >/dev/null 2>&1 ||
          echo "cold run failed: ${cold_commands[$i]}" >&2
      done
    done
  done
  python3 - "$work" "${cold_names[@]}" <<'PY2'
import glob, json, os, statistics, sys
work, names = sys.argv[1], sys.argv[2:]
for name in names:
    ts = [t for f in glob.glob(os.path.join(work, name + ".*.json")) for t in json.load(open(f))["results"][0]["times"]]
    if ts:
        open(os.path.join(work, name), "w").write(f"{statistics.median(ts)}\n")
        # Every round's time, for the spread of a disk that varies.
        print(f"cold rounds, {name}: " + " ".join(f"{t * 1000:.0f}" for t in sorted(ts)) + " ms", file=sys.stderr)
PY2
fi
echo "$cold" >"$work/cold_state"

# ---- the table -------------------------------------------------------------------
"$root/bench/machine.sh" "$build"
python3 - "$work" "$size_mib" "$files" "$tree_files" <<'PY'
import os, sys
work, mib, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def t(name):
    v = open(os.path.join(work, name)).read().strip()
    return None if v == "-" else float(v)
def rate(name):
    s = t(name); return None if s is None else mib / 1024 / s  # GiB/s
def fmt(x, unit=""): return "-" if x is None else f"{x:.2f}{unit}"
print(f"{'case':<34}{'brivox':>10}{'peer':>10}{'ratio':>8}{'target':>8}  result")
rows = []
def row(label, mine, peer, target, unit=" GB/s"):
    r = None if mine is None or peer is None else mine / peer
    ok = "-" if r is None else ("ok" if r >= target else "MISSED")
    print(f"{label:<34}{fmt(mine):>10}{fmt(peer):>10}{fmt(r):>8}{target:>8.2f}  {ok}")
G = 1024**3 / 1e9  # GiB/s to GB/s
g = lambda n: None if rate(n) is None else rate(n) * G
for key, name in [("crc32", "CRC-32"), ("zmodem", "ZModem")]:
    row(f"{name} vs cksum", g("b_" + key), g("cksum"), 1.6)
    row(f"{name} vs rhash --crc32", g("b_" + key), g("rhash_crc32"), 3.0)
for key, name in [("crc16", "CRC-16"), ("crc16r", "CRC-16 Reverse"), ("sdlc", "SDLC"),
                  ("sdlcr", "SDLC Reverse"), ("lrc", "LRCC-16")]:
    row(f"{name} vs cksum", g("b_" + key), g("cksum"), 1.5)
for key, name in [("sum8", "Checksum 8"), ("sum16", "Checksum 16"), ("sum32", "Checksum 32")]:
    row(f"{name} vs cat", g("b_" + key), g("cat"), 1.3)
row("MD5 vs md5sum", g("b_md5"), g("md5sum"), 1.0)
row("MD4 vs rhash --md4", g("b_md4"), g("rhash_md4"), 1.0)
row("(7z h, CRC-32, for reference)", g("b_crc32"), g("p7z"), 0.0)
row("SHA-256 vs openssl dgst -sha256", g("b_sha256"), g("openssl_sha256"), 1.0)
row("SHA-256 vs sha256sum", g("b_sha256"), g("sha256sum"), 2.0)
row("BLAKE3 vs b3sum (every core)", g("b_blake3"), g("b3sum"), 0.8)
row("XXH3-128 vs cat", g("b_xxh3"), g("cat"), 0.75)
ft = lambda n: None if t(n) is None else files / t(n)
print(f"{'tree ' + str(files) + ' files, CRC-32 -r':<34}{fmt(ft('b_tree')):>10}{fmt(ft('rhash_tree')):>10}"
      f"{fmt(None if ft('b_tree') is None or ft('rhash_tree') is None else ft('b_tree') / ft('rhash_tree')):>8}"
      f"{1.5:>8.2f}  files/s")
for label, peer, target in [("update, none changed, vs rhash --update", "rhash_update", 1.0),
                             ("update, none changed, vs generate", "b_tree", 5.0)]:
    mine = ft("b_update")
    print(f"{label:<34}{fmt(mine):>10}{fmt(ft(peer)):>10}"
          f"{fmt(None if mine is None or ft(peer) is None else mine / ft(peer)):>8}{target:>8.2f}  files/s")
tree_files = int(sys.argv[4])
tg = lambda n: None if t(n) is None else tree_files * 2**20 / 1e9 / t(n)  # GB/s over the 1 MiB tree
print(f"-- tree of {tree_files} files of 1 MiB, -r, brivox-cli on its default threads:")
row("MD5 vs md5sum", tg("big_md5"), tg("big_md5sum"), 4.0)
row("MD5 vs hashdeep -c md5 -j2", tg("big_md5"), tg("big_hashdeep"), 2.5)
row("MD5 vs rhash --md5", tg("big_md5"), tg("big_rhash_md5"), 0.0)
row("MD4 vs rhash --md4", tg("big_md4"), tg("big_rhash_md4"), 4.0)
row("CRC-32 vs rhash --crc32", tg("big_crc32"), tg("big_rhash_crc32"), 7.0)
row("MD5 default threads vs -j 1", tg("big_md5"), tg("big_md5_j1"), 0.0)
row("MD5 dialog vs brivox-cli (turns)", tg("dlg_big_gen"), tg("cli_dlg_big"), 0.9)
mib_of = lambda n: None if t(n) is None else t(n) / 1024  # /usr/bin/time gives KiB
for label, name in [("peak RSS MiB brivox-cli, MD5", "big_md5_mem"), ("peak RSS MiB dialog, MD5", "dlg_big_mem")]:
    m = mib_of(name)
    ok = "-" if m is None else ("ok" if m < 32 else "MISSED")
    print(f"{label:<34}{fmt(m):>10}{32.0:>10.2f}{fmt(None if m is None else m / 32):>8}{'< 1.00':>8}  {ok}")
cold = open(os.path.join(work, "cold_state")).read().strip()
print(f"-- cold cache (page cache dropped before each run): {cold}")
if cold == "on":
    row("tree MD5 vs hashdeep -c md5 -j2", tg("cold_md5"), tg("cold_hashdeep"), 1.5)
    row(f"{mib} MiB CRC-32 vs cksum", g("cold_crc32"), g("cold_cksum"), 1.0)
print(f"GB/s = 10^9 bytes/s over a {mib} MiB cached file; medians of the interleaved rounds; "
      f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.2f} at the end")
PY
