#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writers at once on one key file: no run may be lost without a word.
# Usage: tests/concurrent_runs.sh [TRIALS]   (50 by default)
#
# Each trial starts its writers at the same instant, in turn:
#   - 2 `generate` runs appending to one key file,
#   - `generate` beside `join -o` on it,
#   - 4 `generate` runs,
#   - 3 `generate` runs beside `join -o`,
# every second round of four with --wait, every second pair of rounds
# without unnamed files (as on NFS: a preloaded library, tests/shim, hides
# them). Each generate checksums a tree of its own, so its run is known by
# its directory line. Afterwards
#   - a run that ended with status 0 is in the key file once, unless a join
#     replaced the key file after it: a join that went through left its
#     runs at the start of the key file, and a generate missing from it
#     ended before that join began or the join waited for it;
#   - a run that failed said why ("Another run is writing the Key File.",
#     or that the key file changed, its own kept as KEYFILE.new, which then
#     holds its run) and is not in the key file;
#   - nothing else lies beside the key file.
# Every fifth trial instead runs 4 generates on 4 key files of one
# directory, each in a PID namespace of its own and without unnamed files,
# where a process id tells nothing about another writer: each must go
# through (skipped where `unshare --pid` is not permitted).
# Prints a summary and exits 1 on any fault, keeping the temporary folder.
#
# brivox-cli is $BRIVOX_CLI, or build/bin/brivox-cli of this repository, and
# the preloaded library $BRIVOX_TEST_SHIM, or tests/libbrivox_test_shim.so of
# the build tree holding brivox-cli; the script builds nothing.
set -euo pipefail

trials=${1:-50}
[[ $trials =~ ^[0-9]+$ ]] || { echo "usage: tests/concurrent_runs.sh [TRIALS]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIVOX_CLI:-$root/build/bin/brivox-cli}
[[ -x $cli ]] || { echo "concurrent_runs: no brivox-cli at $cli (build it or set BRIVOX_CLI)" >&2; exit 2; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
shim=${BRIVOX_TEST_SHIM:-$(dirname "$cli")/../tests/libbrivox_test_shim.so}
[[ -f $shim ]] || { echo "concurrent_runs: no preload library at $shim (build it or set BRIVOX_TEST_SHIM)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brivox-concurrent.XXXXXX")
keep_work=0
trap '[[ $keep_work == 1 ]] || rm -rf "$work"' EXIT
keydir=$work/keys
key=$keydir/sums.key
gate=$work/gate
mkdir -p "$keydir" "$work/in"
: >"$gate"

# A tree per writer, large enough that runs started together overlap.
for w in 1 2 3 4; do
  mkdir -p "$work/tree$w/sub"
  head -c $((3 * 1024 * 1024)) /dev/urandom >"$work/tree$w/large.bin"
  echo "file $w" >"$work/tree$w/sub/small.txt"
done
# The key files that join puts together, and what it writes of them.
for j in 1 2; do
  mkdir -p "$work/jtree$j"
  echo "joined $j" >"$work/jtree$j/j.txt"
  "$cli" generate -q --no-state -m CRC-32 -k "$work/in/j$j.key" "$work/jtree$j"
done
"$cli" join -o "$work/joined.key" "$work/in/j1.key" "$work/in/j2.key"
joined=$(cat "$work/joined.key")
seed=$(printf 'Brivox v1.0 -- KeyFile\r\n\r\nMethod:CRC-32\r\n/seed/\r\n')

pid_namespaces=0
unshare --pid --fork true 2>/dev/null && pid_namespaces=1

# Starts writer $1 (its command after it) once the gate opens; its status,
# output and the times just before it began and after it ended go to
# $work/w$1.*.
start_writer() {
  local w=$1
  shift
  (
    exec 8<&-  # the gate's holder's descriptor: its lock is not this writer's
    : >"$work/w$w.ready"
    flock -s 9
    echo "$EPOCHREALTIME" >"$work/w$w.start"
    rc=0
    "$@" >"$work/w$w.out" 2>&1 || rc=$?
    echo "$EPOCHREALTIME" >"$work/w$w.end"
    echo "$rc" >"$work/w$w.rc"
  ) 9<"$gate" &
}

# Holds the gate shut while the writers start, then opens it and waits.
run_writers() {  # the number of writers, then the function that starts them
  local count=$1 starter=$2
  exec 8<"$gate"
  flock -x 8
  "$starter"
  # Every writer is at the gate once it has said it is ready.
  local tries=0
  while (($(find "$work" -maxdepth 1 -name 'w*.ready' | wc -l) < count)) && ((++tries < 10000)); do
    sleep 0.001
  done
  exec 8<&-
  wait
}

# The runs of one trial: "gen" or "join" for each writer, and the options.
kinds=() wait_opt=() env_opt=()
start_trial_writers() {
  local w
  for w in "${!kinds[@]}"; do
    if [[ ${kinds[$w]} == gen ]]; then
      start_writer "$w" env "${env_opt[@]}" "$cli" generate -q --no-state -j 1 -m MD5 "${wait_opt[@]}" -k "$key" "$work/tree$w"
    else
      start_writer "$w" env "${env_opt[@]}" "$cli" join "${wait_opt[@]}" -o "$key" "$work/in/j1.key" "$work/in/j2.key"
    fi
  done
}

faults=0 went=0 refused=0 changed=0 replaced=0 namespaces=0
fault() {
  echo "FAULT trial $t (${kinds[*]}${wait_opt:+ --wait}${env_opt[1]:+ without O_TMPFILE}): $*" >&2
  faults=$((faults + 1))
  keep_work=1
}

count_lines() {  # lines of file $2 that are exactly $1
  grep -cxF -- "$1"$'\r' "$2" 2>/dev/null || true
}

check_trial() {
  local content w rc out line in_key join_at="" join_waited=0 kept
  content=$(cat "$key")
  for w in "${!kinds[@]}"; do
    if [[ ${kinds[$w]} == join && $(cat "$work/w$w.rc") == 0 ]]; then
      # When the join ended: a generate that ended before it may have been
      # replaced by it (it starts before it takes the lock, so its start is
      # too early a mark); one that ended after it cannot have been.
      join_at=$(cat "$work/w$w.end")
      grep -q "Waiting for another run" "$work/w$w.out" && join_waited=1
      [[ $content == "$joined"* ]] || fault "join went through, but the key file does not begin with its output"
    fi
  done
  for w in "${!kinds[@]}"; do
    rc=$(cat "$work/w$w.rc")
    out=$(cat "$work/w$w.out")
    if [[ ${kinds[$w]} == join ]]; then
      case $rc in
        0) went=$((went + 1)) ;;
        2) [[ $out == *"Another run is writing"* || $out == *"Changed by another program"* ]] || fault "join failed without its message: $out"
           refused=$((refused + 1)) ;;
        *) fault "join: exit status $rc: $out" ;;
      esac
      continue
    fi
    line=$work/tree$w/
    in_key=$(count_lines "$line" "$key")
    case $rc in
      0)
        went=$((went + 1))
        if ((in_key == 1)); then continue; fi
        if ((in_key == 0)) && [[ -n $join_at ]]; then
          # Replaced by a join that came after it.
          if ((join_waited)) || awk -v a="$(cat "$work/w$w.end")" -v b="$join_at" 'BEGIN { exit !(a < b) }'; then
            replaced=$((replaced + 1))
            continue
          fi
        fi
        fault "generate $w ended well, but its run is in the key file $in_key times" ;;
      2)
        ((in_key == 0)) || fault "generate $w failed, but its run is in the key file"
        if [[ $out == *"Another run is writing the Key File."* ]]; then
          refused=$((refused + 1))
        elif [[ $out == *"This run's key file is kept as "* ]]; then
          kept=${out##*kept as }
          kept=${kept%.}
          [[ $(count_lines "$line" "$kept") == 1 ]] || fault "generate $w: the kept key file $kept lacks its run"
          rm -f "$kept"
          changed=$((changed + 1))
        else
          fault "generate $w failed without its message: $out"
        fi ;;
      *) fault "generate $w: exit status $rc: $out" ;;
    esac
  done
  local others
  others=$(find "$keydir" -mindepth 1 ! -path "$key" -printf '%f ')
  [[ -z $others ]] || fault "left beside the key file: $others"
}

# Four writers on four key files of one directory, each in its own PID
# namespace with a process id of its own there (w + 2), without unnamed
# files: each must go through, and nothing may be left.
start_namespace_writers() {
  local w
  for w in 1 2 3 4; do
    start_writer "$w" unshare --pid --fork sh -c \
      'i=0; while [ $i -lt '"$w"' ]; do /bin/true; i=$((i + 1)); done; "$@"; exit $?' sh \
      env LD_PRELOAD="$shim" BRIVOX_SHIM_NO_TMPFILE=1 "$cli" generate -q --no-state -j 1 -m MD5 -k "$keydir/k$w.key" "$work/tree$w"
  done
}

check_namespace_trial() {
  local w
  for w in 1 2 3 4; do
    [[ $(cat "$work/w$w.rc") == 0 ]] || fault "generate $w in its own PID namespace failed: $(cat "$work/w$w.out")"
    [[ $(count_lines "$work/tree$w/" "$keydir/k$w.key") == 1 ]] || fault "k$w.key lacks its run"
  done
  local others
  others=$(find "$keydir" -mindepth 1 ! -name 'k[1-4].key' -printf '%f ')
  [[ -z $others ]] || fault "left beside the key files: $others"
  rm -f "$keydir"/k[1-4].key
}

echo "concurrent_runs: $cli, $trials trials"
for ((t = 0; t < trials; t++)); do
  rm -f "$work"/w*.rc "$work"/w*.out "$work"/w*.start "$work"/w*.end "$work"/w*.ready
  if ((t % 5 == 4)); then
    kinds=(gen gen gen gen) wait_opt=() env_opt=(BRIVOX_SHIM_NO_TMPFILE=1)
    ((pid_namespaces)) || continue
    rm -f "$key"
    run_writers 4 start_namespace_writers
    check_namespace_trial
    namespaces=$((namespaces + 1))
    continue
  fi
  case $((t % 4)) in
    0) kinds=([1]=gen [2]=gen) ;;
    1) kinds=([1]=gen [2]=join) ;;
    2) kinds=([1]=gen [2]=gen [3]=gen [4]=gen) ;;
    3) kinds=([1]=gen [2]=gen [3]=gen [4]=join) ;;
  esac
  wait_opt=()
  (((t / 4) % 2)) && wait_opt=(--wait)
  env_opt=(BRIVOX_SHIM_NONE=1)
  (((t / 8) % 2)) && env_opt=(LD_PRELOAD="$shim" BRIVOX_SHIM_NO_TMPFILE=1)
  printf '%s' "$seed" >"$key"
  run_writers "${#kinds[@]}" start_trial_writers
  check_trial
done

summary="$went runs went through ($replaced of them later replaced by a join), $refused refused as busy, $changed kept beside a changed key file"
((pid_namespaces)) && summary+="; $namespaces trials in PID namespaces" || summary+="; PID namespace trials skipped (unshare --pid not permitted)"
echo "$summary; $faults faults"
if ((faults)); then
  echo "concurrent_runs: $faults faults; the files are kept in $work" >&2
  exit 1
fi
