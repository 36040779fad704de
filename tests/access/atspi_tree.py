# SPDX-License-Identifier: MIT
"""The desktop program as a screen reader sees it on the AT-SPI bus.

Runs under a private session bus (dbus-run-session), which starts the
accessibility bus and its registry when the program asks for them. Starts a
private Xvfb with openbox, brivox on it, reads its tree with pyatspi, and
acts on it through its actions and through keys sent to its test control
FIFO. Exit status 0 passed, 1 failed, 77 skipped (a tool is missing).

Usage: atspi_tree.py BRIVOX BRIVOX_CLI
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as e:  # python3-pyatspi is not installed
    print(f"SKIP: {e}")
    sys.exit(77)

BRIVOX, CLI = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)
    return ok


def pump(seconds=0.02):
    """Lets pyatspi take the events that came, for about `seconds`."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while ctx.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(what, probe, timeout=20):
    """The first true answer of probe(), asked until `timeout` seconds pass."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            got = probe()
        except Exception:  # an object that went away while it was read
            got = None
        if got:
            return got
        pump(0.05)
    check(False, f"timed out waiting for {what}")
    return None


def states(obj):
    return {pyatspi.stateToString(s) for s in obj.getState().getStates()}


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "Brivox":
            return a
    return None


def window(name, role=None):
    a = app()
    for w in children(a) if a else []:
        if w.name == name and (role is None or w.getRoleName() == role):
            return w
    return None


def text_of(obj):
    t = obj.queryText()
    return t.getText(0, -1)


def press(obj):
    action = obj.queryAction()
    check(action.nActions >= 1, f"{obj.name} has an action")
    action.doAction(0)


class Display:
    """Xvfb on a display it picks itself, and openbox on it, once it manages
    windows (a window mapped while the manager starts may never be shown)."""

    def __init__(self, work):
        r, w = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.name = ":" + f.readline().strip()
        env = dict(os.environ, DISPLAY=self.name)
        started = os.path.join(work, "manager-runs")
        self.manager = subprocess.Popen(["openbox", "--startup", f"touch {started}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to run", lambda: os.path.exists(started))

    def close(self):
        for p in (self.manager, self.server):
            p.terminate()
            p.wait()


class Brivox:
    """The program in a window, with its control FIFO for keys."""

    def __init__(self, display, work, args):
        self.fifo = os.path.join(work, "control")
        os.mkfifo(self.fifo)
        self.fd = os.open(self.fifo, os.O_RDWR)
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "brivox"), exist_ok=True)
        with open(os.path.join(config, "brivox", "brivox.ini"), "w") as f:
            f.write("[Brivox]\nDefaultCRC=CRC-32\n")  # no first start: no About box
        # A run started at a key file reports under the state home: the
        # test's own, never the home of whoever runs it.
        env = dict(os.environ, DISPLAY=display.name, BRIVOX_DISPLAY="window", XDG_CONFIG_HOME=config,
                   XDG_STATE_HOME=os.path.join(work, "state"), BRIVOX_DESKTOP_CONTROL=self.fifo)
        env.pop("WAYLAND_DISPLAY", None)
        # In a sanitizer build the system libraries' own leaks are not ours.
        here = os.path.dirname(os.path.abspath(__file__))
        env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(here, "..", "desktop", "lsan.supp")
        self.log = open(os.path.join(work, "brivox.log"), "w")
        self.process = subprocess.Popen([BRIVOX] + args, env=env, cwd=os.path.join(work, "data"),
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def key(self, name, mods=""):
        os.write(self.fd, f"key {name} {mods}\n".encode())

    def end(self):
        """Alt+X ends the program: the bus's thread must not hold it up or
        bring it down (a sanitizer build may end with its own status)."""
        self.key("X", "alt")
        try:
            status = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            status = None
        check(status is not None and status >= 0, f"brivox ends on Alt+X (status {status})")

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=20)
        os.close(self.fd)


def main_window_tree(main):
    """Roles, names and states of the main window's controls."""
    by_role = {}
    for c in children(main):
        by_role.setdefault(c.getRoleName(), []).append(c)
    names = lambda role: [c.name for c in by_role.get(role, [])]
    check(names("push button") == ["Clr", "Clr", "Generate", "Verify", "Key File", "Default", "Help", "About",
                                   "Exit"], f"the nine buttons: {names('push button')}")
    check(names("check box") == ["Include Subdirectories", "Use Key File"], f"check boxes: {names('check box')}")
    check(names("entry") == ["Include", "Exclude"], f"edits named by their labels: {names('entry')}")
    check(names("list") == ["Files:", "Directories"], f"lists: {names('list')}")
    check(names("combo box") == ["Method"], f"combo box: {names('combo box')}")
    check({"frame"} <= {main.getRoleName()}, "the main window is a frame")
    check({"active", "showing"} <= states(main), f"main window states {states(main)}")
    buttons = {c.name: c for c in by_role.get("push button", [])}
    if "Verify" in buttons:
        check("sensitive" not in states(buttons["Verify"]) and "focusable" in states(buttons["Verify"]),
              "Verify is disabled until a key file is used")
    if "Generate" in buttons:
        action = buttons["Generate"].queryAction()
        check(action.getName(0) == "press" and action.getKeyBinding(0) == "<Alt>g",
              f"Generate: press on Alt+G ({action.getName(0)}, {action.getKeyBinding(0)})")
    include = by_role.get("entry", [None])[0]
    if include:
        check({"focused", "editable", "single line"} <= states(include), f"Include edit states {states(include)}")
    boxes = by_role.get("check box", [])
    if boxes:
        check(boxes[0].queryAction().getName(0) == "toggle", "a check box toggles")
    combo = by_role.get("combo box", [None])[0]
    if combo:
        items = children(children(combo)[0])
        selected = [i.name for i in items if "selected" in states(i)]
        check(combo.queryAction().getName(0) == "open" and selected == ["CRC-32"],
              f"the method list: open, CRC-32 selected ({selected})")
    lists = by_role.get("list", [])
    if lists:
        files = [c.name for c in children(lists[0]) if c.getRoleName() == "list item"]
        check(files == ["a.txt", "b.txt", "check.key"], f"Files list entries {files}")
    return by_role


def tab_order(run, main):
    """Tab moves the focus, told as focus events, through the template order."""
    # The focus at the start first, so that its own event, late on a busy
    # machine, is not taken for one of the moves.
    include = [c for c in children(main) if c.getRoleName() == "entry" and c.name == "Include"]
    if include:
        wait_for("the focus on Include", lambda: "focused" in states(include[0]), timeout=30)
    seen = []

    def on_focus(event):
        if event.detail1 == 1:
            seen.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    expected = [("entry", "Exclude"), ("push button", "Clr"), ("push button", "Clr"), ("combo box", "Method"),
                ("list", "Files:"), ("list", "Directories"), ("check box", "Include Subdirectories"),
                ("check box", "Use Key File"), ("push button", "Generate"), ("push button", "Key File"),
                ("push button", "Default"), ("push button", "Help"), ("push button", "About"),
                ("push button", "Exit"), ("entry", "Include")]
    for want in expected:
        told = len(seen)
        run.key("Tab")
        wait_for(f"focus on {want}", lambda: want in seen[told:], timeout=10)
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    check([s for s in seen if s in expected] == expected, f"focus order {seen}")


def about_dialog(main):
    """About's press action opens a dialog in the tree; its OK closes it."""
    about = [c for c in children(main) if c.name == "About"][0]
    press(about)
    dialog = wait_for("the About dialog", lambda: window("About", "dialog"))
    if not dialog:
        return
    check("modal" in states(dialog), "the About dialog is modal")
    labels = [text_of(c) for c in children(dialog) if c.getRoleName() == "label"]
    check("Brivox v1.0" in labels, f"About's texts {labels}")
    check("sensitive" not in states(main), "the main window takes no input under a modal dialog")
    ok = [c for c in children(dialog) if c.getRoleName() == "push button"][0]
    press(ok)
    wait_for("the About dialog to close", lambda: window("About") is None)


def verify_pause(run, main):
    """The progress dialog's figures as text at a failure, then the summing-up alert."""
    use = [c for c in children(main) if c.name == "Use Key File"][0]
    if "checked" not in states(use):
        press(use)
        wait_for("Use Key File ticked", lambda: "checked" in states(use))
    verify = [c for c in children(main) if c.name == "Verify"][0]
    wait_for("Verify enabled", lambda: "sensitive" in states(verify))
    press(verify)

    def paused():
        for w in children(app()):
            texts = [text_of(c) for c in children(w) if c.getRoleName() == "label"]
            if "b.txt" in texts:
                return w, texts
        return None

    found = wait_for("the progress dialog stopping at b.txt", paused)
    if found:
        dialog, texts = found
        check(dialog.getRoleName() == "dialog", "the progress dialog is a dialog")
        check("check.key" in texts and "Files Processed" in texts and "2" in texts,
              f"the progress dialog's figures {texts}")
        buttons = {c.name: c for c in children(dialog) if c.getRoleName() == "push button"}
        check("sensitive" in states(buttons.get("Next", dialog)), "Next is available at the stop")
        press(buttons["Next"])
    alert = wait_for("the closing message box", lambda: next(
        (w for w in children(app()) if w.getRoleName() == "alert"), None))
    if alert:
        texts = [text_of(c) for c in children(alert) if c.getRoleName() == "label"]
        check(any("1" in t for t in texts), f"the message box's text {texts}")
        check(alert.description.endswith(" ".join(texts)), f"the alert's description {alert.description!r}")
        ok = [c for c in children(alert) if c.getRoleName() == "push button"][0]
        press(ok)
        wait_for("the message box to close", lambda: all(w.getRoleName() != "alert" for w in children(app())))


def main():
    for tool in ("Xvfb", "openbox"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return 77
    work = tempfile.mkdtemp(prefix="brivox-atspi-")
    data = os.path.join(work, "data")
    os.makedirs(data)
    for name, body in (("a.txt", "alpha\n"), ("b.txt", "beta\n")):
        with open(os.path.join(data, name), "w") as f:
            f.write(body)
    subprocess.run([CLI, "generate", "-q", "--no-state", "-m", "CRC-32", "-k", os.path.join(data, "check.key"), data],
                   check=True)
    with open(os.path.join(data, "b.txt"), "w") as f:
        f.write("changed\n")
    display = Display(work)
    run = Brivox(display, work, [os.path.join(data, "check.key")])
    try:
        main = wait_for("the main window on the bus", lambda: window("Brivox", "frame"), timeout=30)
        if main:
            main_window_tree(main)
            tab_order(run, main)
            about_dialog(main)
            verify_pause(run, main)
            run.end()
    finally:
        run.close()
        display.close()
        with open(os.path.join(work, "brivox.log")) as f:
            log = f.read()
        if failures and log:
            print("brivox said:\n" + log)
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
