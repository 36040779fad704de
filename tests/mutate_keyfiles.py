#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutation campaign for `brivox-cli verify`: a damaged key file never passes.

Usage: tests/mutate_keyfiles.py [N] [--seed S]     (N mutations, 20000 by default)

A small temporary tree gets a key file of three runs written by brivox-cli
(CRC-32 with subdirectories and full paths, MD5 of one subdirectory, CRC-16
Reverse names-only with subdirectories). Then N copies of it are damaged:
bytes deleted, inserted, replaced or swapped, a file line's leading TAB
dropped or replaced by Ctrl-Z, NUL, a blank or a dot, the file cut short
(also inside a line beginning with a dot), lines duplicated, swapped or run
together (a names-only directory line with the line after it too), a method
name changed, CRs stripped, stray Ctrl-Zs inserted, a directory line's first
byte turned into a dot or the byte after a leading dot changed; for one in
twenty a file of the tree is changed,
cut, grown or removed for that verification instead or as well. Each copy is
verified with `brivox-cli verify -q -j 1|2 -k COPY TREE/`, and the result is
compared with the oracle below, which reads the copy on its own.

The oracle. A key file may pass only when it begins with the 26 header bytes,
lists at least one file, and every line after the header is one that a
writer writes:
  - "Method:" and a method name of `brivox-cli methods`;
  - a directory line: a full path (from '/', or from a drive as in "C:\\")
    ending in '/' (or '\\', as old systems wrote them); or ".", ".\\", "./"
    (the verified directory); or ".\\" and a path below the verified
    directory: '/'-separated names, none empty, "." or ".." or holding a
    TAB, ending in '/'. A directory line that is none of these and begins
    with a dot, begins like a full path or ends in a separator is damaged,
    and the file lines under it fail with it;
  - a file line: TAB, a name that is not empty, TAB, the checksum,
    under a method line and a directory line; the file must be a regular file
    whose checksum with that method is the one on the line.
Any other line (one holding a control byte other than TAB, an empty line,
a line beginning with a blank, text after a checksum, a line of TABs and
blanks only, ...) means the key file must fail. The expected checksums come
from the key file as brivox-cli wrote it (looked up by file content and
method), and for anything else from `brivox-cli sum -m METHOD FILE`.

Variations that the key file reader accepts by design, and the oracle with
it (formats/keyreader.cpp, os/textstream.cpp):
  V1  every CR is dropped, wherever it is: a line ends at LF, so key files
      with bare LF line ends read the same;
  V2  a Ctrl-Z followed by nothing but Ctrl-Z, CR and LF ends the file (the
      end-of-file mark of old editors); a Ctrl-Z anywhere else is damage;
  V3  checksums compare without regard to letter case;
  V4  a method line names the first method, in `brivox-cli methods` order,
      whose name begins with the stored name, ASCII case folded: an old key
      file's "Method:CRC-3" is CRC-32 and "Method:crc" CRC-16. The files under
      it are then checked with that method, so "Method:MD" (MD4) fails MD5
      lines by their checksums, not by its form;
  V5  blanks and TABs at the end of a directory line are dropped;
  V6  the separator between a file's name and its checksum is one TAB or
      two, as the writer puts them; any other run of TABs and blanks there
      (a third TAB, a blank) is damage; blanks and TABs after the checksum
      are dropped.

Prints the number of mutations, how many the oracle says must fail, false
OKs (brivox-cli said "All files verified OK." or exited 0 where the oracle
says the key file must fail), false failures (the other way round: not
necessarily faults, the first few are shown with the oracle's view) and the
time taken; exits 1 on any false OK or on a crash. Findings are saved, with
the tree they refer to, in a folder that is kept and named at the end.
brivox-cli is $BRIVOX_CLI, or build/bin/brivox-cli of this repository.
"""

import argparse
import collections
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HEADER = b"Brivox v1.0 -- KeyFile\r\n\r\n"
MAX_NAME = 255
OK_TEXT = b"All files verified OK."


# ---- The tree and its key file ------------------------------------------------

# Short and long names (one TAB or two after them), names one byte apart, a
# blank in a name, a directory without files, three levels.
TREE = {
    "A.TXT": 40, "LONGNAME.TXT": 120, "f1.txt": 64, "f2.txt": 65, "my file.txt": 30, "x": 1,
    "sub/b.dat": 90, "sub/IMG_0001.jpg": 200, "sub/deep/c": 17, "sub/deep/notes.txt": 300,
    "other/q.bin": 256,
}
EMPTY_DIRS = ["sub/void"]


def run_cli(cli, args, cwd):
    done = subprocess.run([cli, *args], cwd=cwd, capture_output=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"mutate_keyfiles: brivox-cli {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
    return done


def make_tree(tree, rng):
    for name, size in TREE.items():
        path = tree / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(bytes(rng.randrange(256) for _ in range(size)))
    for name in EMPTY_DIRS:
        (tree / name).mkdir(parents=True, exist_ok=True)


def make_key_file(cli, tree, key, cwd):
    runs = [
        ["-r", "-m", "CRC-32", str(tree)],
        ["-m", "MD5", str(tree / "sub")],
        ["-r", "--names-only", "-m", "CRC-16 Reverse", str(tree)],
    ]
    for options in runs:
        run_cli(cli, ["generate", "-q", "-k", str(key), *options], cwd)
    return key.read_bytes()


# ---- The oracle ---------------------------------------------------------------

class Checksums:
    """Expected checksums by file content and method: the original key
    file's, then `brivox-cli sum` for any other."""

    def __init__(self, cli, methods, cwd):
        self.cli, self.methods, self.cwd = cli, methods, cwd
        self.table = {}     # (content digest, method index) -> checksum, upper case
        self.digests = {}   # real path -> content digest, while the file is unchanged

    def digest(self, path):
        if path not in self.digests:
            self.digests[path] = hashlib.sha256(Path(path).read_bytes()).hexdigest()
        return self.digests[path]

    def forget(self, path):
        self.digests.pop(path, None)

    def summed(self, path, method):
        out = run_cli(self.cli, ["sum", "-m", self.methods[method], path], self.cwd).stdout
        return out.split(None, 1)[0].decode().upper()

    def expected(self, path, method):
        key = (self.digest(path), method)
        if key not in self.table:
            self.table[key] = self.summed(path, method)
        return self.table[key]


DAMAGED = b"<damaged>"   # the directory in force under a damaged directory line


class Oracle:
    def __init__(self, methods, checksums, verified_dir, cwd):
        self.folded = [m.encode().upper() for m in methods]
        self.checksums = checksums
        self.verified_dir = verified_dir.encode()  # ends in '/'
        self.cwd = cwd

    @staticmethod
    def lines(data):
        """The lines as the reader sees them (V1, V2)."""
        plain_end = len(data.rstrip(b"\x1a\r\n"))
        mark = data.find(b"\x1a", plain_end)
        if mark >= 0:
            data = data[:mark]
        lines = data.replace(b"\r", b"").split(b"\n")
        if lines[-1] == b"":
            lines.pop()
        return lines

    def method_of(self, name):
        """V4: the first method whose name begins with `name`, case folded."""
        folded = name.upper()
        for index, method in enumerate(self.folded):
            if method.startswith(folded):
                return index
        return None

    @staticmethod
    def is_path_below(path):
        """A names-only run's path below its start directory: names joined
        by '/', none empty, "." or ".." or holding a TAB, the last followed
        by '/'."""
        if not path.endswith(b"/"):
            return False
        return all(name not in (b"", b".", b"..") and b"\t" not in name for name in path[:-1].split(b"/"))

    def file_line(self, text):
        """(name, checksum) of a file line as written (V6), or the reason it
        is not one."""
        m = re.fullmatch(rb"\t([^\t]+)\t\t?([^\t ]+)[\t ]*", text)
        if m:
            return m.group(1), m.group(2), None
        if re.fullmatch(rb"\t([^\t]+)\t[\t ]+([^\t ]+)[\t ]*", text):
            return None, None, "separator other than one or two TABs"
        if not text.strip(b" \t"):
            return None, None, "nameless file line"
        if text.startswith(b"\t\t"):
            return None, None, "file line with two leading TABs"
        rest = text[1:]
        if b"\t" not in rest:
            return None, None, "file line without its TAB after the name"
        tail = rest.split(b"\t", 1)[1]
        return None, None, "text after the checksum" if tail.strip(b" \t") else "no checksum"

    def judge(self, data):
        """The reasons the key file must fail, each (line number, tag,
        detail); none when it must pass."""
        reasons = []
        if not data.startswith(HEADER):
            return [(1, "header", data[:len(HEADER)])]
        method = directory = None   # in force; None before the first line
        unknown_method = False
        files = 0
        for number, text in enumerate(self.lines(data), 1):
            if number <= 2:
                continue  # the header, compared above

            def bad(tag, detail=text):
                reasons.append((number, tag, detail))

            if any(b < 0x20 and b != 0x09 for b in text):
                bad("control byte")
            if text.startswith(b"\t"):
                files += 1
                name, checksum, why = self.file_line(text)
                if why:
                    bad(why)
                    continue
                if len(name) > MAX_NAME:
                    bad("name too long")
                    continue
                if unknown_method:
                    bad("file under an unknown method")
                    continue
                if method is None or directory is None:
                    bad("file line before its method or directory line")
                    continue
                if directory is DAMAGED:
                    bad("file under a damaged directory line")
                    continue
                path = directory + name
                full = os.path.join(self.cwd.encode(), path)
                real = os.path.realpath(full).decode(errors="surrogateescape") if os.path.isfile(full) else None
                if real is None:
                    bad("file not found")
                elif checksum.upper().decode(errors="replace") != self.checksums.expected(real, method):
                    bad("checksum differs")
            elif text.startswith(b" "):
                bad("line beginning with a blank")
            elif text.startswith(b"Method:"):
                name = text[len(b"Method:"):]
                if b"\t" in name:
                    # Damaged already; the lines under it are judged by the
                    # name it holds, so that they do not fail for it twice.
                    bad("TAB in a method line")
                    name = name.strip(b"\t").split(b"\t")[0]
                found = self.method_of(name) if name else None
                unknown_method = found is None
                if found is None:
                    bad("unknown method")
                else:
                    method = found
            elif text == b"":
                bad("empty line")
            elif text.startswith(b"."):
                path = text.rstrip(b" \t")
                if path in (b".", b"./", b".\\"):
                    directory = self.verified_dir
                elif path.startswith(b".\\") and self.is_path_below(path[2:]):
                    directory = self.verified_dir + path[2:]
                else:
                    bad("damaged line beginning with a dot")
                    directory = DAMAGED
            else:
                path = text.rstrip(b" \t")
                full = path.startswith(b"/") or re.match(rb"[A-Za-z]:[\\/]", path) is not None
                if full and path.endswith((b"/", b"\\")):
                    directory = path
                elif full or path.endswith((b"/", b"\\")):
                    bad("damaged directory line")
                    directory = DAMAGED
                else:
                    bad("not a directory line")
        if files == 0:
            reasons.append((0, "no file line", b""))
        return reasons


# ---- Mutations ----------------------------------------------------------------

STRAY_BYTES = [b"\t", b"\r", b"\n", b"\x1a", b"\x00", b" ", b"/", b"\\", b".", b"0", b"F", b"a", b"x", b":"]


def offset(data, rng, end=0):
    """Mostly behind the header: a damaged header is refused outright."""
    low = len(HEADER) if rng.random() < 0.9 and len(data) > len(HEADER) else 0
    return rng.randrange(low, len(data) + end) if len(data) + end > low else 0


def stray_byte(rng):
    return bytes([rng.randrange(256)]) if rng.random() < 0.2 else rng.choice(STRAY_BYTES)


def split_lines(data):
    """Lines with their LF; the header's two first."""
    return data.splitlines(keepends=True)


def line_index(lines, rng, pred=lambda line: True):
    choices = [i for i in range(2, len(lines)) if pred(lines[i])]
    return rng.choice(choices) if choices else None


def m_delete(data, rng):
    at = offset(data, rng)
    return data[:at] + data[at + rng.choice([1, 1, 1, 2, 3]):]


def m_insert(data, rng):
    at = offset(data, rng, end=1)
    return data[:at] + b"".join(stray_byte(rng) for _ in range(rng.choice([1, 1, 2]))) + data[at:]


def m_replace(data, rng):
    at = offset(data, rng)
    return data[:at] + stray_byte(rng) + data[at + 1:]


def m_transpose(data, rng):
    at = min(offset(data, rng), max(len(data) - 2, 0))
    return data[:at] + data[at + 1:at + 2] + data[at:at + 1] + data[at + 2:]


def m_leading_tab(data, rng):
    lines = split_lines(data)
    i = line_index(lines, rng, lambda line: line.startswith(b"\t"))
    if i is not None:
        lines[i] = rng.choice([b"\x1a", b"\x00", b" ", b"", b"."]) + lines[i][1:]
    return b"".join(lines)


def m_truncate(data, rng):
    return data[:rng.randrange(len(data) + 1)]


def m_duplicate_line(data, rng):
    lines = split_lines(data)
    i = line_index(lines, rng)
    if i is not None:
        lines.insert(rng.randrange(2, len(lines) + 1), lines[i])
    return b"".join(lines)


def m_swap_lines(data, rng):
    lines = split_lines(data)
    i, j = line_index(lines, rng), line_index(lines, rng)
    if i is not None:
        lines[i], lines[j] = lines[j], lines[i]
    return b"".join(lines)


def m_join_lines(data, rng):
    lines = split_lines(data)
    i = line_index(lines, rng, lambda line: line.endswith(b"\n"))
    if i is not None:
        lines[i] = lines[i][:-2] if rng.random() < 0.5 and lines[i].endswith(b"\r\n") else lines[i][:-1]
    return b"".join(lines)


def m_method_name(data, rng):
    lines = split_lines(data)
    i = line_index(lines, rng, lambda line: line.startswith(b"Method:"))
    if i is not None:
        own = lines[i][len(b"Method:"):].rstrip(b"\r\n")
        name = rng.choice([b"SHA256", b"CRC-99", b"", b"CRC", b"MD", b"C", b"crc-32", b"md5", b"CRC-16",
                           b"Checksum", own.lower(), own[:rng.randrange(len(own) + 1)], own + b" ",
                           b"\t" + own, own + b"\t", own + b"\tjunk", own + b"\x1a"])
        lines[i] = b"Method:" + name + b"\r\n"
    return b"".join(lines)


def m_strip_cr(data, rng):
    if rng.random() < 0.5:
        return data.replace(b"\r", b"")
    crs = [i for i, b in enumerate(data) if b == 0x0D and i >= len(HEADER)]
    at = rng.choice(crs) if crs else 0
    return data[:at] + data[at + 1:] if crs else data


def m_ctrl_z(data, rng):
    lines = split_lines(data)
    where = rng.randrange(5)
    if where == 0:
        at = offset(data, rng, end=1)
        return data[:at] + b"\x1a" + data[at:]
    if where == 1:  # an end-of-file mark, perhaps with junk behind it
        return data + b"\x1a" + rng.choice([b"", b"\r\n", b"\x1a\x1a", b"x", b"\tA.TXT\r\n"])
    i = line_index(lines, rng)
    if i is None:
        return data
    if where == 2:
        lines[i] = b"\x1a" + lines[i]
    elif where == 3:
        body = lines[i].rstrip(b"\r\n")
        lines[i] = body + b"\x1a" + lines[i][len(body):]
    else:
        lines[i] = lines[i][:1] + b"\x1a" + lines[i][1:]
    return b"".join(lines)


def is_directory_line(line):
    return line[:1] in (b"/", b".")


def m_dot_directory(data, rng):
    """A directory line's first byte turned into a dot ("/data/" to
    ".data/"), or the byte after its leading dot changed (".\\sub/" to
    ".]sub/")."""
    lines = split_lines(data)
    i = line_index(lines, rng, is_directory_line)
    if i is not None:
        line = lines[i]
        if line.startswith(b".") and len(line) > 1:
            lines[i] = b"." + rng.choice([b"]", b"/", b".", b"\\", b"|", stray_byte(rng)]) + line[2:]
        else:
            lines[i] = b"." + line[1:]
    return b"".join(lines)


def m_join_dot_line(data, rng):
    """A names-only directory line run together with the line after it."""
    lines = split_lines(data)
    i = line_index(lines, rng, lambda line: line.startswith(b".\\") and line.endswith(b"\n"))
    if i is not None and i + 1 < len(lines):
        lines[i] = lines[i].rstrip(b"\r\n")
    return b"".join(lines)


def m_cut_dot_line(data, rng):
    """The key file cut inside a line beginning with a dot, most often the
    last one."""
    lines = split_lines(data)
    dots = [i for i in range(2, len(lines)) if lines[i].startswith(b".")]
    if not dots:
        return data
    i = dots[-1] if rng.random() < 0.5 else rng.choice(dots)
    start = sum(len(line) for line in lines[:i])
    body = len(lines[i].rstrip(b"\r\n"))
    return data[:start + rng.randrange(1, body + 1)] if body else data


MUTATIONS = {
    "delete": m_delete, "insert": m_insert, "replace": m_replace, "transpose": m_transpose,
    "leading-tab": m_leading_tab, "truncate": m_truncate, "duplicate-line": m_duplicate_line,
    "swap-lines": m_swap_lines, "join-lines": m_join_lines, "method-name": m_method_name,
    "strip-cr": m_strip_cr, "ctrl-z": m_ctrl_z, "dot-directory": m_dot_directory,
    "join-dot-line": m_join_dot_line, "cut-dot-line": m_cut_dot_line,
}


def mutate(data, rng):
    names = [rng.choice(list(MUTATIONS))]
    while rng.random() < 0.25 and len(names) < 3:
        names.append(rng.choice(list(MUTATIONS)))
    for name in names:
        data = MUTATIONS[name](data, rng)
    return data, names


def change_file(path, rng):
    """Changes a file of the tree for one verification; the way to undo it."""
    before = path.read_bytes()
    how = rng.choice(["flip", "grow", "cut", "remove"])
    if how == "remove":
        path.unlink()
    elif how == "flip" and before:
        at = rng.randrange(len(before))
        path.write_bytes(before[:at] + bytes([before[at] ^ rng.randrange(1, 256)]) + before[at + 1:])
    elif how == "cut" and before:
        path.write_bytes(before[:-1])
    else:
        how = "grow"
        path.write_bytes(before + bytes([rng.randrange(256)]))
    return how, lambda: path.write_bytes(before)


# ---- The campaign ---------------------------------------------------------------

def verify(cli, key, tree_dir, jobs, cwd):
    done = subprocess.run([cli, "verify", "-q", "-j", str(jobs), "-k", str(key), tree_dir],
                          cwd=cwd, capture_output=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("count", nargs="?", type=int, default=20000, help="mutations (default 20000)")
    parser.add_argument("--seed", type=int, default=None, help="repeats a campaign")
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    root = Path(__file__).resolve().parent.parent
    cli = os.path.abspath(os.environ.get("BRIVOX_CLI") or root / "build" / "bin" / "brivox-cli")
    if not os.access(cli, os.X_OK):
        sys.exit(f"mutate_keyfiles: no brivox-cli at {cli} (build it or set BRIVOX_CLI)")

    started = time.monotonic()
    work = Path(tempfile.mkdtemp(prefix="brivox-mutate."))
    keep = False
    try:
        keep = campaign(cli, options.count, seed, work)
    finally:
        if not keep:
            shutil.rmtree(work)
    print(f"elapsed: {time.monotonic() - started:.1f} s")
    return 1 if keep == "fault" else 0


def campaign(cli, count, seed, work):
    tree, cwd, copies, findings = work / "tree", work / "cwd", work / "copies", work / "findings"
    for folder in (tree, cwd, copies):
        folder.mkdir()
    make_tree(tree, random.Random(seed))
    original = make_key_file(cli, tree, work / "original.key", cwd)
    tree_dir = str(tree) + "/"
    # One name a line; a note on what a method is not follows a TAB.
    methods = [line.split("\t")[0] for line in run_cli(cli, ["methods"], cwd).stdout.decode().splitlines()]
    checksums = Checksums(cli, methods, str(cwd))
    oracle = Oracle(methods, checksums, tree_dir, str(cwd))

    # The table: the checksum of each file line of the original key file,
    # by the file's content and the line's method; each agrees with sum.
    listed_files = set()
    method = directory = None
    for number, text in enumerate(Oracle.lines(original)[2:], 3):
        if text.startswith(b"Method:"):
            method = oracle.method_of(text[len(b"Method:"):])
        elif text.startswith(b"\t"):
            fields = text.split(b"\t")
            real = os.path.realpath(directory + fields[1]).decode()
            stored = fields[-1].decode()
            if stored != checksums.summed(real, method):
                sys.exit(f"mutate_keyfiles: the key file's line {number} and `brivox-cli sum` disagree")
            checksums.table[(checksums.digest(real), method)] = stored
            listed_files.add(real)
        else:
            directory = tree_dir.encode() + text[2:] if text.startswith(b".\\") else text
    reasons = oracle.judge(original)
    if reasons or verify(cli, work / "original.key", tree_dir, 1, cwd)[0] != 0:
        sys.exit(f"mutate_keyfiles: the unmutated key file does not pass: {reasons}")
    listed_files = sorted(listed_files)

    tally = collections.Counter()
    false_ok = collections.Counter()
    samples = {}              # category -> first false OK's (line, detail)
    false_failures = []
    crashes = []
    per_op = collections.defaultdict(collections.Counter)
    on_disk = count // 20     # verifications with a file of the tree changed

    def judge_result(i, data, names, reasons, rc, output):
        must_fail = bool(reasons)
        passed = rc == 0 or OK_TEXT in output
        tally["mutations"] += 1
        tally["must fail"] += must_fail
        for name in set(names):
            per_op[name]["mutations"] += 1
            per_op[name]["must fail"] += must_fail
        if rc not in (0, 1, 2):
            crashes.append(i)
            save(findings / "crash", i, data, names, reasons, rc, output)
        elif must_fail and passed:
            category = ", ".join(sorted({tag for _, tag, _ in reasons}))
            false_ok[category] += 1
            samples.setdefault(category, reasons[0])
            for name in set(names):
                per_op[name]["false OK"] += 1
            save(findings / "false-ok", i, data, names, reasons, rc, output)
        elif not must_fail and not passed:
            false_failures.append((i, names, output))
            if len(false_failures) <= 50:
                save(findings / "false-failure", i, data, names, reasons, rc, output)

    def save(folder, i, data, names, reasons, rc, output):
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"{i:06d}.key").write_bytes(data)
        with open(folder / f"{i:06d}.txt", "w") as note:
            note.write(f"mutations: {' '.join(names)}\n")
            note.write(f"command: cd {cwd} && {cli} verify -q -k {folder / f'{i:06d}.key'} {tree_dir}\n")
            note.write(f"exit status: {rc}\noutput:\n{output.decode(errors='replace')}\noracle:\n")
            for number, tag, detail in reasons:
                note.write(f"  line {number}: {tag}: {detail!r}\n")

    def run_copy(i, data, jobs):
        copy = copies / f"{i:06d}.key"
        copy.write_bytes(data)
        try:
            return verify(cli, copy, tree_dir, jobs, cwd)
        finally:
            copy.unlink()

    # Key file mutations, two verifications at a time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        batch = []

        def drain():
            for i, data, names, reasons, future in batch:
                judge_result(i, data, names, reasons, *future.result())
            batch.clear()

        for i in range(count - on_disk):
            rng = random.Random(seed * 1000003 + i)
            data, names = mutate(original, rng)
            reasons = oracle.judge(data)
            batch.append((i, data, names, reasons, pool.submit(run_copy, i, data, i % 2 + 1)))
            if len(batch) >= 64:
                drain()
        drain()

    # A file of the tree changed under the key file, one verification at a
    # time; half the key files are damaged as well.
    for i in range(count - on_disk, count):
        rng = random.Random(seed * 1000003 + i)
        data, names = (original, []) if rng.random() < 0.5 else mutate(original, rng)
        path = Path(rng.choice(listed_files))
        how, undo = change_file(path, rng)
        checksums.forget(str(path))
        names = names + [f"file-{how}"]
        try:
            reasons = oracle.judge(data)
            result = run_copy(i, data, i % 2 + 1)
        finally:
            undo()
            checksums.forget(str(path))
        judge_result(i, data, names, reasons, *result)

    leftovers = list(cwd.iterdir())
    print(f"seed {seed}, {cli}")
    print(f"mutations: {tally['mutations']} ({on_disk} with a file of the tree changed)")
    print(f"oracle says must fail: {tally['must fail']}")
    print(f"false OKs: {sum(false_ok.values())}")
    for category, n in false_ok.most_common():
        number, _, detail = samples[category]
        print(f"  {n:6d}  {category}   e.g. line {number}: {detail!r}")
    print(f"false failures: {len(false_failures)}")
    for i, names, output in false_failures[:5]:
        print(f"  #{i} ({' '.join(names)}): {output.decode(errors='replace').strip()[:200]!r}")
    print("by mutation (mutations / must fail / false OKs):")
    for name, counts in sorted(per_op.items()):
        print(f"  {name:15s} {counts['mutations']:6d} {counts['must fail']:6d} {counts['false OK']:6d}")
    if crashes:
        print(f"crashes or unexpected exit statuses: {len(crashes)}")
    if leftovers:
        print(f"verify left files in its working directory: {[p.name for p in leftovers]}")
    fault = bool(false_ok or crashes or leftovers)
    if fault or false_failures:
        print(f"findings kept in {findings} (the tree they refer to is {tree})")
        return "fault" if fault else "kept"
    return False


if __name__ == "__main__":
    sys.exit(main())
