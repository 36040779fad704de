#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kill campaign for `brivox-cli generate`: a key file must never be seen half
# written. Usage: tests/kill_runs.sh [N]   (N SIGKILL runs, 100 by default,
# then N/10 more, at least 4, ended by SIGINT and SIGTERM in turn)
#
# A temporary tree of a few MiB is checksummed again and again with an
# appending, creating or --overwrite run (MD5 or CRC-32, -j 1 and -j 2 in
# turn), each ended by the signal after a random delay between nothing and
# the time such a run takes whole (measured once at the start). Every fifth
# run is instead stopped just before it renames its named new version into
# place (a preloaded library, tests/shim, has it stop itself there; every
# other such run also lacks unnamed files, as on NFS) and then gets the
# signal. After each run the key file must be
#   - byte for byte what it was before the run (absent when it was new), or
#   - when the run got to its end (exit status 0, or killed only once the
#     new version was in place), exactly what an unkilled run of the same
#     command on a copy of the old key file writes, which in turn is the old
#     content and one run (appending) or the header and one run;
# and nothing else may lie in the key file's directory but what a SIGKILL
# cannot help leaving: the run's lock file, free (the next run on the key
# file takes it over and removes it), and its named new version, which the
# next writer in the directory must remove (checked at once, with a small
# run writing another key file there); these runs keep no state
# (--no-state). Then runs that keep the state beside their key file
# (generate --overwrite and verify in turn) are killed the same way; after
# each, verify must pass with no file suspected, and update must find
# nothing to change: the key file and its state never disagree in a way
# that changes a verdict. Prints a summary and exits 1 on any fault,
# keeping the temporary folder for a look.
#
# brivox-cli is $BRIVOX_CLI, or build/bin/brivox-cli of this repository, and
# the preloaded library $BRIVOX_TEST_SHIM, or tests/libbrivox_test_shim.so of
# the build tree holding brivox-cli; the script builds nothing.
# BRIVOX_KILL_SEED repeats a campaign's delays.
set -euo pipefail

runs=${1:-100}
[[ $runs =~ ^[0-9]+$ ]] || { echo "usage: tests/kill_runs.sh [N]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIVOX_CLI:-$root/build/bin/brivox-cli}
[[ -x $cli ]] || { echo "kill_runs: no brivox-cli at $cli (build it or set BRIVOX_CLI)" >&2; exit 2; }
shim=${BRIVOX_TEST_SHIM:-$(dirname "$cli")/../tests/libbrivox_test_shim.so}
[[ -f $shim ]] || { echo "kill_runs: no preload library at $shim (build it or set BRIVOX_TEST_SHIM)" >&2; exit 2; }
seed=${BRIVOX_KILL_SEED:-$$}
RANDOM=$seed

work=$(mktemp -d "${TMPDIR:-/tmp}/brivox-kill.XXXXXX")
keep_work=0
trap '[[ $keep_work == 1 ]] || rm -rf "$work"' EXIT
tree=$work/tree        # the files checksummed
keydir=$work/keys      # holds the key file and nothing else
key=$keydir/sums.key
refdir=$work/ref       # unkilled runs of the same commands
before=$work/before.key
lockname=.sums.key.brivox-lock
probe_tree=$work/probe  # a small run in the key file's directory cleans it
mkdir -p "$tree/photos/2025" "$tree/docs" "$tree/large" "$keydir" "$refdir" "$probe_tree"
echo probe >"$probe_tree/p.txt"

# A few hundred KiB a file, short and long names, three levels, one larger
# file so that an MD5 run lasts long enough to be caught in the middle.
for i in 1 2 3 4; do head -c $((300 * 1024)) /dev/urandom >"$tree/f$i.bin"; done
for i in 1 2 3; do head -c $((200 * 1024)) /dev/urandom >"$tree/photos/IMG_000$i.jpg"; done
for i in 1 2 3; do head -c $((250 * 1024)) /dev/urandom >"$tree/photos/2025/p$i"; done
head -c $((100 * 1024)) /dev/urandom >"$tree/docs/notes.txt"
head -c $((2560 * 1024)) /dev/urandom >"$tree/large/archive.tar"

now_ns() { date +%s%N; }

# The generate command of one run, for the key file $1.
# Globals: op, method, jobs.
command_for() {
  local args=(generate -q -r --no-state -m "$method" -j "$jobs" -k "$1")
  [[ $op == overwrite ]] && args+=(--overwrite)
  args+=("$tree")
  printf '%s\n' "${args[@]}"
}

run_unkilled() {  # key file, then logs to $work/ref.out
  local args
  mapfile -t args < <(command_for "$1")
  "$cli" "${args[@]}" >"$work/ref.out" 2>&1 || {
    echo "kill_runs: an unkilled run failed: ${args[*]}" >&2
    cat "$work/ref.out" >&2
    exit 2
  }
}

# Header and one run of each method, written by an unkilled creating run;
# the seed key file that appending and overwriting runs start from when
# there is none.
declare -A created duration
for method in MD5 CRC-32; do
  op=create
  for jobs in 1 2; do
    samples=()
    for _ in 1 2 3; do
      rm -f "$refdir/sums.key"
      start=$(now_ns)
      run_unkilled "$refdir/sums.key"
      samples+=($(($(now_ns) - start)))
    done
    mapfile -t sorted < <(printf '%s\n' "${samples[@]}" | sort -n)
    duration[$method/$jobs]=${sorted[1]}
  done
  cp "$refdir/sums.key" "$work/created-$method.key"
  created[$method]=$work/created-$method.key
done
seed_key=${created[CRC-32]}
header_size=26
if ! cmp -s <(head -c $header_size "$seed_key") <(printf 'Brivox v1.0 -- KeyFile\r\n\r\n'); then
  echo "kill_runs: a created key file does not start with the header" >&2
  exit 2
fi

# The expected key file after a run that got to its end, into
# $refdir/sums.key: an unkilled run of the same command on a copy of the old
# key file. An appended run must also be the old content and one run as a
# creating run writes it.
expected_key() {
  rm -f "$refdir/sums.key"
  [[ -f $before ]] && cp "$before" "$refdir/sums.key"
  run_unkilled "$refdir/sums.key"
  if [[ $op == append ]]; then
    if ! cmp -s "$refdir/sums.key" <(cat "$before"; tail -c +$((header_size + 1)) "${created[$method]}"); then
      echo "kill_runs: an unkilled append is not the old key file and one run" >&2
      exit 2
    fi
  elif ! cmp -s "$refdir/sums.key" "${created[$method]}"; then
    echo "kill_runs: an unkilled $op run is not the header and one run" >&2
    exit 2
  fi
}

# Runs the command $2... with the preloaded library, which stops it just
# before it renames its new version into place (with $1 = 1 also without
# unnamed files), then ends it with $sig (a stopped process takes SIGINT
# and SIGTERM once continued). A run that renames nothing runs to its end.
# The exit status of the run.
stop_at_rename() {
  local no_tmpfile=$1 pid state waited=0
  shift
  local env=(LD_PRELOAD="$shim" BRIVOX_SHIM_STOP_AT_RENAME=1)
  ((no_tmpfile)) && env+=(BRIVOX_SHIM_NO_TMPFILE=1)
  env "${env[@]}" "$cli" "$@" >"$work/run.out" 2>&1 &
  pid=$!
  while state=$(sed -E 's/^.*\) (.).*$/\1/' "/proc/$pid/stat" 2>/dev/null) && [[ $state != T && $state != Z ]]; do
    sleep 0.002
    ((++waited < 30000)) || { echo "kill_runs: a run neither stopped nor ended" >&2; kill -KILL "$pid"; break; }
  done
  if [[ $state == T ]]; then
    kill -s "$sig" "$pid"
    [[ $sig == KILL ]] || kill -CONT "$pid"
  fi
  wait "$pid" 2>/dev/null
}

random_delay() {  # a delay in [1 us, $1 ns], as seconds for timeout(1)
  local ns=$((((RANDOM << 15) | RANDOM) % $1))
  ((ns < 1000)) && ns=1000
  printf '%d.%09d' $((ns / 1000000000)) $((ns % 1000000000))
}

# One run: prepares the key file for $op, starts the run, ends it with $sig
# after a random delay and checks what is left. A sound run counts as ended
# before or after its end; a run with a fault counts as a fault.
faults=0 early=0 late=0 late_killed=0 left_for_next=0 lock_left=0 at_rename=0
one_run() {
  case $op in
    create) rm -f "$key" ;;
    append | overwrite)
      # A key file to start from; long appended ones start again.
      if [[ ! -f $key ]] || (($(stat -c %s "$key") > 64 * 1024)); then cp "$seed_key" "$key"; fi ;;
  esac
  rm -f "$before"
  [[ -f $key ]] && cp "$key" "$before"
  local args
  mapfile -t args < <(command_for "$key")
  rc=0
  if ((i % 5 == 0)); then
    when="at the rename" at_rename=$((at_rename + 1))
    stop_at_rename "$((i % 10 == 0))" "${args[@]}" || rc=$?
  else
    delay=$(random_delay "${duration[$method/$jobs]}") when="after ${delay}s"
    timeout --foreground --preserve-status -s "$sig" "$delay" "$cli" "${args[@]}" >"$work/run.out" 2>&1 || rc=$?
  fi

  local problems=() outcome=early others unchanged=0
  if [[ -f $before ]]; then cmp -s "$key" "$before" && unchanged=1; else [[ -e $key ]] || unchanged=1; fi
  # A SIGKILL leaves the run's lock file: it must be empty and free. A kill
  # in the instant between naming the new version and putting it in place
  # (or at any moment, without unnamed files) leaves it as
  # ".brivox-PID-NNNNNN": the next writer in that folder removes it, which
  # is checked here; anything else beside the key file is a fault.
  if [[ -e $keydir/$lockname ]]; then
    if ((rc == 0)); then
      problems+=("a run that ended well left its lock file")
    elif [[ ! -s $keydir/$lockname ]] && flock -n "$keydir/$lockname" true; then
      lock_left=$((lock_left + 1))
    else
      problems+=("the lock file is not empty, or still held")
    fi
  fi
  others=$(find "$keydir" -mindepth 1 ! -path "$key" ! -name "$lockname" -printf '%f\n')
  if [[ -n $others ]] && ! grep -qvE '^\.brivox-[0-9]+-[0-9]{6}$' <<<"$others"; then
    "$cli" generate -q --no-state -k "$keydir/probe.key" "$probe_tree" >"$work/next.out" 2>&1 || true
    rm -f "$keydir/probe.key"
    others=$(find "$keydir" -mindepth 1 ! -path "$key" ! -name "$lockname" -printf '%f\n')
    [[ -z $others ]] && left_for_next=$((left_for_next + 1))
  fi
  if [[ -n $others ]]; then
    problems+=("left beside the key file: $(echo "$others" | tr '\n' ' ')(the key file $( ((unchanged)) && echo "as before" || echo "changed"))")
  fi
  case $rc in
    0)
      outcome=late
      expected_key
      cmp -s "$key" "$refdir/sums.key" || problems+=("the run ended, but the key file is not what an unkilled run writes") ;;
    124 | 13[0-9] | 14[0-9])
      if ((unchanged)); then
        outcome=early
      elif expected_key && cmp -s "$key" "$refdir/sums.key"; then
        outcome=late_killed  # killed once the key file was in place
      else
        problems+=("the key file changed and is not what an unkilled run writes")
      fi ;;
    *) problems+=("unexpected exit status; output: $(head -c 300 "$work/run.out")") ;;
  esac

  if ((${#problems[@]} == 0)); then
    case $outcome in
      early) early=$((early + 1)) ;;
      late) late=$((late + 1)) ;;
      late_killed) late=$((late + 1)) late_killed=$((late_killed + 1)) ;;
    esac
    return
  fi
  faults=$((faults + 1))
  keep_work=1
  local problem
  for problem in "${problems[@]}"; do
    echo "FAULT run $i ($sig $when, $op -m $method -j $jobs, exit status $rc): $problem" >&2
  done
  [[ -e $key ]] && cp -p "$key" "$work/fault-$i.key"
  [[ -n $others ]] && mkdir -p "$work/fault-$i" && find "$keydir" -mindepth 1 ! -path "$key" -exec mv {} "$work/fault-$i/" \;
  rm -f "$key"  # the next runs start afresh
}

ops=(append create overwrite)
campaign() {  # count, then the signals taken in turn
  local count=$1 n
  shift
  local signals=("$@")
  early=0 late=0 late_killed=0 left_for_next=0 lock_left=0 at_rename=0
  local faults_before=$faults
  for ((n = 0; n < count; n++)); do
    i=$((i + 1))
    op=${ops[RANDOM % 3]}
    ((RANDOM % 2)) && method=MD5 || method=CRC-32
    jobs=$((i % 2 + 1))
    sig=${signals[n % ${#signals[@]}]}
    one_run
  done
  summary="$early before the end, $late after"
  ((late_killed)) && summary+=" ($late_killed killed once the key file was in place)"
  summary+="; $at_rename stopped at the rename"
  ((left_for_next)) && summary+="; $left_for_next left a named new version, removed by the next writer"
  ((lock_left)) && summary+="; $lock_left left a free lock file"
  summary+="; $((faults - faults_before)) faults"
}

echo "kill_runs: $cli, seed $seed, runs take $((duration[MD5/1] / 1000000)) ms (MD5) and $((duration[CRC-32/1] / 1000000)) ms (CRC-32)"
i=0
campaign "$runs" KILL
echo "$runs kills: $summary"
if ((runs > 0 && early == 0)); then echo "kill_runs: warning: no run was killed before its end" >&2; fi
others=$((runs / 10 > 4 ? runs / 10 : 4))
campaign "$others" INT TERM
echo "$others SIGINT/SIGTERM: $summary"

# The state beside the key file, killed while generate or verify write it.
state_key=$work/state/sums.key
mkdir -p "$work/state"
# Stamped in the past, so that the state's rows hold and update trusts them.
find "$tree" -type f -exec touch -d 2020-01-01 {} +
state_faults_before=$faults
for ((n = 0; n < others; n++)); do
  i=$((i + 1))
  delay=$(random_delay "${duration[CRC-32/1]}")
  if ((n % 2 == 0)) || [[ ! -f $state_key ]]; then
    command=(generate -q -r --overwrite -m CRC-32 -j 1 -k "$state_key" "$tree")
  else
    command=(verify -q -j 1 -k "$state_key")
  fi
  timeout --foreground --preserve-status -s KILL "$delay" "$cli" "${command[@]}" >/dev/null 2>&1 || true
  [[ -f $state_key ]] || continue
  problems=()
  "$cli" verify -q -k "$state_key" >"$work/state.out" 2>&1 || problems+=("verify failed: $(head -c 300 "$work/state.out")")
  cp "$state_key" "$work/state-before.key"
  "$cli" update -q -r -k "$state_key" "$tree" >"$work/state.out" 2>&1 || problems+=("update failed: $(head -c 300 "$work/state.out")")
  cmp -s "$state_key" "$work/state-before.key" || problems+=("update changed the key file of an unchanged tree")
  for problem in "${problems[@]}"; do
    echo "FAULT state run $i (KILL after ${delay}s, ${command[0]}): $problem" >&2
  done
  if ((${#problems[@]})); then faults=$((faults + 1)) keep_work=1; fi
done
echo "$others kills of runs keeping the state: $((faults - state_faults_before)) faults"

if ((faults)); then
  echo "kill_runs: $faults faults; the runs' files are kept in $work" >&2
  exit 1
fi
