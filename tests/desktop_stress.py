#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Opens and closes every window of brivox and runs Generate and Verify, round
after round, on a private Xvfb server with openbox managing the windows.

    tests/desktop_stress.py [ROUNDS]   (default 50)

Each round clicks About, Key File, Default and Help with real X input
(xdotool) and closes each window with a key (Return or Escape), then
Generate (OK in its options) and Verify (the message at its end closed).
Meanwhile a thread of the program keeps pushing events into its queue (the
test control file's events for a point where no window is), so that the
event wait is woken from another thread while windows open and close.

The program must stay up through every round and end with status 0 when
Exit is clicked, and nothing on its standard error may name an X error that
ended it. The brivox program comes from $BRIVOX (default build/bin/brivox),
the CLI from $BRIVOX_CLI (default build/bin/brivox-cli); nothing is built.
On a fault the script prints what it saw, keeps its folder and exits 1.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BRIVOX = os.environ.get("BRIVOX", os.path.join(ROOT, "build/bin/brivox"))
CLI = os.environ.get("BRIVOX_CLI", os.path.join(ROOT, "build/bin/brivox-cli"))
TIMEOUT = 30.0
INCLUDE = 101  # the Include field's control id


class Fault(Exception):
    pass


def start_server():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24",
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(read, 1)
        if not c:
            raise Fault("Xvfb did not start")
        number += c
    os.close(read)
    return server, ":" + number.decode().strip()


def wait_manager(display):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=dict(os.environ, DISPLAY=display),
                             capture_output=True, text=True).stdout
        if "window id" in out:
            return
        time.sleep(0.05)
    raise Fault("openbox did not start")


class Program:
    """brivox with its control FIFO; frames read from what it saves."""

    def __init__(self, work, display, data, args):
        self.work = work
        self.fifo = os.path.join(work, "control")
        os.mkfifo(self.fifo)
        self.fd = os.open(self.fifo, os.O_RDWR)
        self.lock = threading.Lock()
        self.frames = 0
        env = dict(os.environ, DISPLAY=display, BRIVOX_DISPLAY="window", BRIVOX_DESKTOP_CONTROL=self.fifo,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_STATE_HOME=os.path.join(work, "state"))
        env.pop("WAYLAND_DISPLAY", None)
        self.err = open(os.path.join(work, "stderr"), "wb")
        self.proc = subprocess.Popen([BRIVOX] + args, cwd=data, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.err, stderr=self.err)

    def send(self, line):
        with self.lock:
            os.write(self.fd, (line + "\n").encode())

    def alive(self):
        return self.proc.poll() is None

    def stderr(self):
        with open(os.path.join(self.work, "stderr"), errors="replace") as f:
            return f.read()

    def frame(self):
        """The windows once everything sent before is drawn: [(title, x, y, {text: (cx, cy)}, controls)]."""
        self.frames += 1
        base = os.path.join(self.work, "frame%d" % self.frames)
        self.send("dump " + base)
        end = time.monotonic() + TIMEOUT
        while not os.path.exists(base + ".txt"):
            if not self.alive():
                raise Fault("brivox ended (status %s)" % self.proc.returncode)
            if time.monotonic() > end:
                raise Fault("no frame came")
            time.sleep(0.01)
        windows = []
        with open(base + ".txt", errors="replace") as f:
            for line in f:
                part = line.rstrip("\n").split(" ")
                if part[0] == "window":
                    x, y = int(part[3]), int(part[4])
                    windows.append({"title": " ".join(part[8:]), "x": x, "y": y, "controls": {}})
                elif part[0] == "control" and windows:
                    w = windows[-1]
                    cx, cy, cw, ch = (int(v) for v in part[3:7])
                    text = " ".join(part[7:])
                    bare = text
                    for mark in ("(hidden) ", "(checked) ", "(disabled) "):
                        bare = bare[len(mark):] if bare.startswith(mark) else bare
                    w["controls"][bare] = (w["x"] + cx + cw // 2, w["y"] + cy + ch // 2)
                    w["controls"][text] = w["controls"][int(part[1])] = (w["x"] + cx + cw // 2, w["y"] + cy + ch // 2)
        for name in os.listdir(self.work):
            if name.startswith("frame%d" % self.frames):
                os.unlink(os.path.join(self.work, name))
        return windows

    def until(self, ok, what):
        end = time.monotonic() + TIMEOUT
        while True:
            windows = self.frame()
            if ok(windows):
                return windows
            if time.monotonic() > end:
                raise Fault("never came: %s; windows: %s" % (what, [w["title"] for w in windows]))
            time.sleep(0.02)


def titles(windows):
    return [w["title"] for w in windows]


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    for tool in ("Xvfb", "openbox", "xdotool", "xprop"):
        if not shutil.which(tool):
            print("desktop_stress: %s is not installed" % tool, file=sys.stderr)
            return 1
    work = tempfile.mkdtemp(prefix="brivox-stress-")
    data = os.path.join(work, "data")
    os.makedirs(os.path.join(data, "sub"))
    for i in range(12):
        with open(os.path.join(data, "file_%02d.txt" % i), "w") as f:
            f.write("line %d\n" % i * (i + 1))
    subprocess.run([CLI, "generate", "-q", "-k", "checksums.key", "-m", "CRC-32"], cwd=data, check=True)
    server, display = start_server()
    xenv = dict(os.environ, DISPLAY=display)
    manager = subprocess.Popen(["openbox"], env=xenv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    stop = threading.Event()
    pushes = [0]
    done = 0
    try:
        wait_manager(display)
        program = Program(work, display, data, ["checksums.key"])

        def xdotool(*args):
            subprocess.run(["xdotool"] + list(args), env=xenv, check=True)

        def click(at):
            xdotool("mousemove", str(at[0]), str(at[1]), "click", "1")

        def only_main(ws):
            return titles(ws) == ["Brivox"]

        program.until(lambda ws: "About" in titles(ws), "the About box of the first start")
        xdotool("key", "Return")
        main_window = program.until(only_main, "the main window")[0]
        buttons = main_window["controls"]
        click(buttons[INCLUDE])
        xdotool("type", "*.*")
        click(buttons["&Use Key File"])
        program.until(lambda ws: only_main(ws) and "(checked) &Use Key File" in ws[0]["controls"], "Use Key File ticked")

        def pusher():
            # Events from another thread, for a point outside every window:
            # each one wakes the event wait.
            while not stop.is_set():
                program.send("wheel 1590 990 1")
                pushes[0] += 1
                time.sleep(0.002)

        threading.Thread(target=pusher, daemon=True).start()
        dialogs = [("&About", "About", "Return"), ("&Key File", "Select Key File", "Escape"),
                   ("&Default", "Default", "Escape"), ("&Help", "Brivox Help", "Escape")]
        for done in range(rounds):
            for button, title, key in dialogs:
                click(buttons[button])
                program.until(lambda ws: any(t.startswith(title) for t in titles(ws)), title)
                xdotool("key", key)
                program.until(only_main, title + " closed")
            click(buttons["&Generate"])
            program.until(lambda ws: "Generate Options" in titles(ws), "Generate Options")
            xdotool("key", "Return")
            program.until(only_main, "the Generate run's end")
            click(buttons["&Verify"])
            ws = program.until(lambda ws: "Message" in titles(ws), "the Verify run's message")
            xdotool("key", "Return")
            program.until(only_main, "the Verify run's end")
        done = rounds
        stop.set()
        click(buttons["E&xit"])
        try:
            status = program.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Fault("Exit did not end the program")
        if status != 0:
            raise Fault("brivox ended with status %d" % status)
        if "X Error" in program.stderr():
            raise Fault("an X error ended a request fatally")
        closed = program.stderr().count("closed window")
        print("desktop_stress: %d rounds (%d windows opened and closed, %d runs), %d events pushed from another "
              "thread, %d X errors on closed windows logged, 0 crashes" %
              (rounds, rounds * 6, rounds * 2, pushes[0], closed))
        shutil.rmtree(work)
        return 0
    except (Fault, subprocess.CalledProcessError) as fault:
        stop.set()
        print("desktop_stress: round %d: %s" % (done + 1, fault), file=sys.stderr)
        if program:
            print(program.stderr(), file=sys.stderr)
        print("desktop_stress: kept " + work, file=sys.stderr)
        return 1
    finally:
        stop.set()
        if program and program.alive():
            program.proc.kill()
        manager.terminate()
        manager.wait()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
