#!/usr/bin/env bash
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
# The dialog program runs in a detached tmux session on a private server with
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

work=$(mktemp -d /tmp/brivox-growth.XXXXXX)
cleanup() {
  local sock
  for sock in "$work"/*.sock; do
    if [[ -S $sock ]]; then tmux -S "$sock" kill-server 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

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
cat >"$work/drive.py" <<'PY'
"""Drives the dialog program in tmux: start-ups until the Files list shows,
and Generate runs into a key file until the progress dialog is gone."""
import os, select, statistics, subprocess, sys, time

work, app, cli, poll = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]) / 1000

class Session:
    """A pane that starts the program once per Enter, under /usr/bin/time,
    driven through one tmux client in control mode. The client reports each
    piece of output the program writes to the terminal (%output), so the
    screen is looked at only after the program drew something: at most every
    `poll` seconds while it draws, and every second while it is quiet. A run
    on one large file draws nothing until its end, so the looking costs the
    machine (two cores, shared with the program) next to nothing."""
    def __init__(self, name, directory, method):
        self.name, self.sock = name, os.path.join(work, name + ".sock")
        config = os.path.join(work, name + ".config")
        os.makedirs(config)
        with open(os.path.join(config, "brivox.ini"), "w") as f:
            f.write(f"[Brivox]\nDefaultCRC={method}\n")
        self.memory = os.path.join(work, name + ".rss")
        self.starts = 0
        self.buffer = b""
        self.last_output = 0.0  # when the last %output line came
        self.output_before = 0.0  # the same when the last command's answer began
        self.mark = 0.0  # when the keys that started a run were sent
        script = (f"export XDG_CONFIG_HOME={quote(config)}; cd {quote(directory)} || exit 1; n=0; "
                  f"while read x; do n=$((n+1)); /usr/bin/time -a -f %M -o {quote(self.memory)} {quote(app)}; "
                  f"echo \"[end $n $?]\"; done")
        subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", "new-session", "-d", "-s", "t",
                        "-x", "80", "-y", "24", "/bin/sh -c " + quote(script)], check=True)
        subprocess.run(["tmux", "-S", self.sock, "set-option", "-t", "t", "window-size", "manual"], check=True)
        self.client = subprocess.Popen(["tmux", "-S", self.sock, "-C", "attach", "-t", "t"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.fd = self.client.stdout.fileno()
        while not any(line.startswith(b"%session-changed") for line in self.lines(None)):
            pass

    def lines(self, timeout):
        """The whole lines the client wrote within `timeout` seconds (None:
        until some come); notes when the program's output was reported."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return []
        data = os.read(self.fd, 1 << 16)
        if not data:
            sys.exit(f"{self.name}: tmux went away")
        *lines, self.buffer = (self.buffer + data).split(b"\n")
        if any(line.startswith(b"%output") for line in lines):
            self.last_output = time.monotonic()
        return lines

    def tmux(self, command):
        """Runs a tmux command through the control client; its output."""
        self.client.stdin.write(command.encode() + b"\n")
        self.client.stdin.flush()
        out, inside = [], False
        while True:
            for line in self.lines(None):
                if line.startswith(b"%begin"):
                    inside, self.output_before = True, self.last_output
                elif inside and (line.startswith(b"%end") or line.startswith(b"%error")):
                    return b"\n".join(out).decode(errors="replace")
                elif inside:
                    out.append(line)

    def keys(self, *keys):
        self.tmux("send-keys -t t " + " ".join(keys))

    def text(self, text):
        self.tmux("send-keys -t t -l " + quote(text))

    def wait(self, done, timeout=1800):
        """Looks at the screen until done(screen): first at once, then after
        the program drew something (at most every `poll` seconds) or after a
        quiet second. The time the program finished drawing that screen: the
        last output reported before the look."""
        end = time.monotonic() + timeout
        drawn, look = True, 0.0
        while True:
            now = time.monotonic()
            if drawn and now - look >= poll or now - look >= 1.0:
                look, drawn = now, False
                screen = self.tmux("capture-pane -p -t t")
                if done(screen):
                    return max(self.output_before, self.mark)
                if now > end:
                    sys.exit(f"{self.name}: timed out; the screen:\n{screen}")
                continue
            before = self.last_output
            self.lines(max(0.0, look + (poll if drawn else 1.0) - now))
            drawn = drawn or self.last_output != before

    def send(self, *keys):
        """Sends keys and marks the moment: a run starts here."""
        self.mark = time.monotonic()
        self.keys(*keys)
        return self.mark

    def start(self, first_file):
        """Starts the program; seconds until the Files list shows."""
        t0 = self.send("Enter")
        self.starts += 1
        return self.wait(lambda s: "Files:" in s and first_file in s) - t0

    def quit(self):
        self.keys("M-x")
        mark = f"[end {self.starts} 0]"
        self.wait(lambda s: mark in s)

    def choose_key_file(self, path):
        """Include *.*, the key file (created when asked) and Use Key File."""
        self.text("*.*")
        self.keys("M-k")
        self.wait(lambda s: "Select Key File" in s)
        self.text(path)
        self.keys("M-o")
        self.wait(lambda s: "Create?" in s or "Select Key File" not in s)
        self.keys("Enter")
        self.wait(lambda s: "Select Key File" not in s and "Create?" not in s)
        self.keys("M-u")
        self.wait(lambda s: "[X] Use Key File" in s)

    def generate(self):
        """One Generate run with Overwrite ticked: seconds from OK until the
        main window is back, and the program's own CPU seconds meanwhile."""
        self.keys("M-g")
        self.wait(lambda s: "Generate Options" in s)
        self.keys("Tab", "Space")
        self.wait(lambda s: "[X] Overwrite" in s)
        pid = self.program_pid()
        cpu0 = cpu_seconds(pid)
        t0 = self.send("Enter")
        t = self.wait(lambda s: "Generate Options" not in s and "Files Processed" not in s) - t0
        return t, cpu_seconds(pid) - cpu0

    def program_pid(self):
        """The program: the child of /usr/bin/time, the child of the pane's shell."""
        pid = int(self.tmux("display-message -p -t t '#{pane_pid}'"))
        for _ in range(2):
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                pid = int(f.read().split()[0])
        return pid

    def peak_kib(self):
        with open(self.memory) as f:
            return max(int(line) for line in f if line.strip().isdigit())

    def close(self):
        self.client.stdin.close()
        self.client.wait()
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)

def cpu_seconds(pid):
    """Time the process has run on a CPU, from the scheduler's count."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9

def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"

def median(xs):
    return statistics.median(xs)

def save(name, value):
    with open(os.path.join(work, name), "w") as f:
        f.write(f"{value}\n")

def run_cli(method, key, directory):
    """One brivox-cli generate run: wall and CPU seconds."""
    t0 = time.monotonic()
    child = subprocess.Popen([cli, "generate", "-q", "-m", method, "--overwrite", "-k", key, directory])
    _, status, usage = os.wait4(child.pid, 0)
    t = time.monotonic() - t0
    if status != 0:
        sys.exit(f"brivox-cli generate {directory} failed")
    return t, usage.ru_utime + usage.ru_stime

def listing_and_generate(name, directory, method, first_file, starts, gens, cli_name):
    """Median start-up and Generate seconds and the peak memory of one case.
    With cli_name, a brivox-cli run follows each Generate run, so that both
    see the same load of the machine; its figures are kept as cli_name."""
    s = Session(name, directory, method)
    listing = []
    for i in range(starts + 1):  # the first start warms up
        t = s.start(first_file)
        if i > 0:
            listing.append(t)
        if i < starts:
            s.quit()
    key = os.path.join(work, name + ".key")
    s.choose_key_file(key)
    runs, cli_runs = [], []
    for _ in range(gens + 1):  # the first run warms up
        runs.append(s.generate())
        if cli_name:
            cli_runs.append(run_cli(method, os.path.join(work, cli_name + ".key"), directory))
    s.quit()
    s.close()
    save(name + "_list", median(listing))
    save(name + "_gen", median(t for t, _ in runs[1:]))
    save(name + "_gen_cpu", median(c for _, c in runs[1:]))
    save(name + "_mem", s.peak_kib())
    if cli_name:
        save(cli_name, median(t for t, _ in cli_runs[1:]))
        save(cli_name + "_cpu", median(c for _, c in cli_runs[1:]))
    return key

# Each case: NAME,DIR,METHOD,FIRST_FILE,STARTS,GENERATE_RUNS,CLI_KEY[,CLI_NAME]
for case in sys.argv[5:]:
    name, directory, method, first, starts, gens, reference, *interleaved = case.split(",")
    key = listing_and_generate(name, directory, method, first, int(starts), int(gens),
                               interleaved[0] if interleaved else None)
    with open(key, "rb") as a, open(reference, "rb") as b:
        if a.read() != b.read():
            sys.exit(f"{name}: the key file differs from brivox-cli's {reference}")
PY
python3 "$work/drive.py" "$work" "$app" "$cli" "$poll_ms" \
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
# B: peak resident memory against 32 MiB.
limit = 32 * 1024 * 1024
for label, kib in [(f"peak RSS dialog, {large} files", v("dlg_large_mem")),
                   (f"peak RSS brivox-cli, {large} files", v("cli_mem_large")),
                   (f"peak RSS dialog, {mib} MiB file", max(v("dlg_crc32_mem"), v("dlg_md5_mem"))),
                   (f"peak RSS brivox-cli, {mib} MiB file", max(v("cli_mem_crc32"), v("cli_mem_md5")))]:
    b = kib * 1024
    row(label, b / 2**20, limit / 2**20, "MiB", b / limit, "< 1.00", b < limit)
# C: the dialog program against brivox-cli on the large file.
gb = mib * 1024 * 1024 / 1e9
for method, key in [("CRC-32", "crc32"), ("MD5", "md5")]:
    d, c = gb / v(f"dlg_{key}_gen"), gb / v(f"cli_{key}")
    row(f"dialog vs brivox-cli, {mib} MiB file, {method}", d, c, "GB/s", d / c, ">= 0.90", d / c >= 0.9)
# The same ratios from the CPU time of the program alone (brivox-cli under
# hyperfine: the mean), which the load of other processes changes less.
cpu = lambda n: v(n + "_cpu")
grow = lambda n: cpu(n % "large") / large / (cpu(n % "small") / small)
print(f"By CPU time of the program alone: per-file growth dialog Generate {grow('dlg_%s_gen'):.2f}, "
      f"brivox-cli {grow('cli_%s'):.2f}; dialog vs brivox-cli speed CRC-32 "
      f"{cpu('cli_crc32') / cpu('dlg_crc32_gen'):.2f}, MD5 {cpu('cli_md5') / cpu('dlg_md5_gen'):.2f}.")
print(f"Medians of {runs} runs after a warm-up; the dialog program at {large} files: {large_runs} runs; "
      f"on the {mib} MiB file: {file_runs} runs of each program, taking turns.")
print(f"Dialog program timed to its last terminal output before the screen showed the end "
      f"(resolution about 1 ms; screen looked at after output, at most every {poll_ms} ms).")
print("Times (s): " + ", ".join(f"{n} {v(n):.3f}" for n in (
    "dlg_small_list", "dlg_large_list", "dlg_small_gen", "dlg_large_gen", "cli_small", "cli_large",
    "dlg_crc32_gen", "cli_crc32", "dlg_md5_gen", "cli_md5")))
PY
