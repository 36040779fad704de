# SPDX-License-Identifier: MIT
"""Drives the dialog program in tmux: start-ups until the Files list shows,
and Generate runs into a key file until the progress dialog is gone.

Usage: dialog_driver.py WORK APP CLI POLL_MS CASE...
Each CASE: NAME,DIR,METHOD,FIRST_FILE,STARTS,GENERATE_RUNS,CLI_KEY[,CLI_NAME[,r]]
FIRST_FILE is a text the main window shows once its lists are filled; with
CLI_NAME a brivox-cli run follows each Generate run; with r both include
subdirectories. Figures are written as files NAME_list, NAME_gen, NAME_gen_cpu,
NAME_mem (and CLI_NAME, CLI_NAME_cpu) in WORK; each case's key file must be
byte-identical to CLI_KEY."""
import atexit, os, select, signal, statistics, subprocess, sys, time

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
        atexit.register(subprocess.run, ["tmux", "-S", self.sock, "kill-server"], capture_output=True)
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

    def choose_key_file(self, path, subdirs):
        """Include *.*, the key file (created when asked), Use Key File, and
        Include Subdirectories when `subdirs`."""
        self.key = path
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
        if subdirs:
            self.keys("M-s")
            self.wait(lambda s: "[X] Include Subdirectories" in s)

    def generate(self):
        """One Generate run with Overwrite ticked: seconds from OK until the
        main window is back, and the program's own CPU seconds meanwhile."""
        self.keys("M-g")
        self.wait(lambda s: "Generate Options" in s)
        self.keys("Tab", "Space")
        self.wait(lambda s: "[X] Overwrite" in s)
        pid = self.program_pid()
        cpu0 = cpu_seconds(pid)
        # The run has ended once the new key file has replaced the old one
        # (a new inode) and no dialog shows: a look between the options
        # closing and the progress dialog opening shows no dialog either.
        before = inode(self.key)
        t0 = self.send("Enter")
        t = self.wait(lambda s: inode(self.key) != before and "Generate Options" not in s
                      and "Files Processed" not in s) - t0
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

# A terminated driver still ends its tmux servers (the exit handlers run).
signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

def cpu_seconds(pid):
    """Time the process, all its threads (ended ones too), has run on a CPU:
    user and system time from /proc/PID/stat, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def inode(path):
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None

def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"

def median(xs):
    return statistics.median(xs)

def save(name, value):
    with open(os.path.join(work, name), "w") as f:
        f.write(f"{value}\n")

def run_cli(method, key, directory, subdirs):
    """One brivox-cli generate run: wall and CPU seconds."""
    t0 = time.monotonic()
    child = subprocess.Popen([cli, "generate", "-q", *(["-r"] if subdirs else []), "-m", method, "--overwrite",
                              "-k", key, directory])
    _, status, usage = os.wait4(child.pid, 0)
    t = time.monotonic() - t0
    if status != 0:
        sys.exit(f"brivox-cli generate {directory} failed")
    return t, usage.ru_utime + usage.ru_stime

def listing_and_generate(name, directory, method, first_file, starts, gens, cli_name, subdirs):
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
    s.choose_key_file(key, subdirs)
    runs, cli_runs = [], []
    for _ in range(gens + 1):  # the first run warms up
        runs.append(s.generate())
        if cli_name:
            cli_runs.append(run_cli(method, os.path.join(work, cli_name + ".key"), directory, subdirs))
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

for case in sys.argv[5:]:
    name, directory, method, first, starts, gens, reference, *rest = case.split(",")
    key = listing_and_generate(name, directory, method, first, int(starts), int(gens),
                               rest[0] if rest else None, rest[1:2] == ["r"])
    with open(key, "rb") as a, open(reference, "rb") as b:
        if a.read() != b.read():
            sys.exit(f"{name}: the key file differs from brivox-cli's {reference}")
