#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutation campaign for `brivox-cli verify` of other tools' check files:
a damaged check file never passes where its own tools reject it.

Usage: tests/mutate_checkfiles.py [N] [--seed S]     (N mutations, 3000 by default)

A small temporary tree holds files with names that are easy to misread: a
blank inside, a blank at the end, names that read as GNU lines ("00000000  x")
or end in eight hex digits ("x AF2A034C", "scan 2024ABCD"), a backslash and a
newline (GNU files only, which escape them). Each file's content is its own,
so a line that checks a file other than the one its writer meant fails. The
peers write the check files: `sha256sum` (GNU, SHA256SUMS), `md5sum --tag`
(BSD, MD5SUMS), `b2sum` (B2SUMS), `rhash --sfv` and `cksfv` (SFV, *.sfv).

Then N copies of them are damaged: bytes deleted, inserted, replaced or
swapped, hex digits changed, lines duplicated, swapped, run together or
removed, a line turned into a ';' or '#' line, a '/' or a blank added to a
name, blanks changed, a BOM or CRs added; for one in ten a file of the tree
is changed instead or as well. Each copy is verified with
`brivox-cli verify -q -j 1|2 COPY`.

The oracle is the peers themselves. A copy for which brivox-cli says "All
files verified OK." (or exits 0) must be accepted by at least one peer of its
format: `sha256sum -c --strict` (`md5sum`, `b2sum` for theirs) or `rhash -c`
for GNU and BSD files, `cksfv -f` or `rhash -c` for SFV files. Since every
file's content is its own, a peer that accepts the copy checked the same
files with the same checksums; a copy no peer accepts that brivox-cli passes
is a false OK. Copies that brivox-cli fails are not judged (failing is
always safe); the oracle runs only on the ones it passes.

Spellings that brivox-cli reads by design where one peer reads them and
another does not (rhash reads them all, but drops a name's leading and
trailing blanks, so it rejects this tree's files anyway). The copy is given
to coreutils and cksfv with them undone:
  V1  a byte order mark before the first line is dropped (rhash);
  V2  blanks between a BSD line's tag and its "(" become one, the padded tags
      of rhash --bsd ("MD4   (name)");
  V3  CRs at the end of a BSD line are dropped (rhash, cksum);
  V4  in an SFV file, a '#' line that is no SFV line is a comment (rhash;
      cksfv fails it);
  V5  a line of blanks (and CRs) only is an empty line (rhash; sha256sum
      --strict fails it, though it passes an empty one).

Prints the number of mutations, how many brivox-cli passed, false OKs and the
time taken; exits 1 on any false OK or crash (exit status above 2). Findings
are saved, with their tree, in a folder that is kept and named at the end.
brivox-cli is $BRIVOX_CLI, or build/bin/brivox-cli of this repository.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

OK_TEXT = b"All files verified OK."

# The tree's files. Names with a newline or a backslash go into the GNU and
# BSD files only, which escape them; SFV cannot carry a newline.
NAMES = [
    "plain.txt",
    "with blank.txt",
    "trailing blank ",
    " leading blank",
    "00000000  x",
    "x AF2A034C",
    "scan 2024ABCD",
    "2024  report.pdf",
    "abcd1234 *y",
    "sub/deep.txt",
    "(paren) = f",
    "ünï cödé.txt",
]
ESCAPED_NAMES = ["back\\slash", "new\nline"]


def run(args, cwd, stdin=subprocess.DEVNULL):
    return subprocess.run(args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def installed(tool):
    return shutil.which(tool) is not None


def make_tree(tree):
    for i, name in enumerate(NAMES + ESCAPED_NAMES):
        path = tree / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(f"file {i}: {name!r}\n".encode() * (i + 1))


# The check files: (file name, format family, writer command, peers that check it).
def check_files():
    gnu_names = NAMES + ESCAPED_NAMES
    sfv_names = [n for n in NAMES]
    made = []
    if installed("sha256sum"):
        made.append(("SHA256SUMS", "tool", ["sha256sum", *gnu_names], [["sha256sum", "-c", "--strict"]]))
    if installed("md5sum"):
        made.append(("MD5SUMS", "tool", ["md5sum", "--tag", *gnu_names], [["md5sum", "-c", "--strict"]]))
    if installed("b2sum"):
        made.append(("B2SUMS", "tool", ["b2sum", *gnu_names], [["b2sum", "-c", "--strict"]]))
    if installed("rhash"):
        made.append(("rhash.sfv", "sfv", ["rhash", "--sfv", *sfv_names], []))
    if installed("cksfv"):
        made.append(("cksfv.sfv", "sfv", ["cksfv", *sfv_names], []))
    peers_of = {"tool": [["rhash", "-c"]], "sfv": [["cksfv", "-q", "-f"], ["rhash", "-c"]]}
    return [(name, family, writer, peers + [p for p in peers_of[family] if installed(p[0])])
            for name, family, writer, peers in made]


# ---- Mutations -------------------------------------------------------------------
HEX = b"0123456789abcdefABCDEF"


def offset(data, rng, end=0):
    return rng.randrange(len(data) + end) if data else 0


def lines_of(data):
    return data.split(b"\n")


def joined(lines):
    return b"\n".join(lines)


def a_line(lines, rng):
    useful = [i for i, line in enumerate(lines) if line]
    return rng.choice(useful) if useful else 0


def m_delete(data, rng):
    at = offset(data, rng)
    return data[:at] + data[at + rng.randint(1, 3):]


def m_insert(data, rng):
    at = offset(data, rng, 1)
    return data[:at] + bytes([rng.choice(b" \t\r\n;#*()=/\\x0")]) + data[at:]


def m_replace(data, rng):
    at = offset(data, rng)
    return data[:at] + bytes([rng.randrange(256)]) + data[at + 1:]


def m_hex_digit(data, rng):
    spots = [i for i, b in enumerate(data) if b in HEX]
    if not spots:
        return data
    at = rng.choice(spots)
    return data[:at] + bytes([rng.choice(HEX)]) + data[at + 1:]


def m_transpose(data, rng):
    if len(data) < 2:
        return data
    at = rng.randrange(len(data) - 1)
    return data[:at] + data[at + 1:at + 2] + data[at:at + 1] + data[at + 2:]


def m_duplicate_line(data, rng):
    lines = lines_of(data)
    i = a_line(lines, rng)
    lines.insert(rng.randrange(len(lines) + 1), lines[i])
    return joined(lines)


def m_swap_lines(data, rng):
    lines = lines_of(data)
    i, j = a_line(lines, rng), a_line(lines, rng)
    lines[i], lines[j] = lines[j], lines[i]
    return joined(lines)


def m_join_lines(data, rng):
    lines = lines_of(data)
    i = a_line(lines, rng)
    if i + 1 < len(lines):
        lines[i:i + 2] = [lines[i] + rng.choice([b"", b" ", b"\t"]) + lines[i + 1]]
    return joined(lines)


def m_remove_line(data, rng):
    lines = lines_of(data)
    del lines[a_line(lines, rng)]
    return joined(lines)


def m_comment_line(data, rng):
    lines = lines_of(data)
    i = a_line(lines, rng)
    lines[i] = rng.choice([b";", b"#", b"; ", b" #"]) + lines[i]
    return joined(lines)


def m_name_end(data, rng):
    lines = lines_of(data)
    i = a_line(lines, rng)
    line = lines[i]
    # After the name: the end of a GNU line, before ")" of a BSD line, before
    # the last blank of an SFV line.
    if line.endswith(b")") or b") = " in line:
        at = line.rfind(b")")
    elif line[-9:-8] in (b" ", b"\t") and not line.startswith(b";"):
        at = len(line) - 9
    else:
        at = len(line)
    lines[i] = line[:at] + rng.choice([b"/", b" ", b"\t", b"\\", b"*"]) + line[at:]
    return joined(lines)


def m_blanks(data, rng):
    spots = [i for i, b in enumerate(data) if b in b" \t"]
    if not spots:
        return data
    at = rng.choice(spots)
    return data[:at] + rng.choice([b"", b"  ", b"\t", b" \t", b"   "]) + data[at + 1:]


def m_line_ends(data, rng):
    choice = rng.randrange(4)
    if choice == 0:
        return b"\xef\xbb\xbf" + data
    if choice == 1:
        return data.replace(b"\n", b"\r\n")
    if choice == 2:
        return data.replace(b"\n", b"\r\r\n")
    lines = lines_of(data)
    i = a_line(lines, rng)
    lines[i] = lines[i] + b"\r"
    return joined(lines)


def m_case(data, rng):
    lines = lines_of(data)
    i = a_line(lines, rng)
    lines[i] = lines[i].swapcase() if rng.random() < 0.3 else lines[i].upper()
    return joined(lines)


MUTATIONS = [m_delete, m_insert, m_replace, m_hex_digit, m_transpose, m_duplicate_line, m_swap_lines,
             m_join_lines, m_remove_line, m_comment_line, m_name_end, m_blanks, m_line_ends, m_case]


def mutate(data, rng):
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        data = rng.choice(MUTATIONS)(data, rng)
    return data


def change_file(tree, rng):
    files = [p for p in tree.rglob("*") if p.is_file() and not p.name.endswith(("SUMS", ".sfv"))]
    path = rng.choice(files)
    content = bytearray(path.read_bytes())
    at = rng.randrange(len(content))
    content[at] ^= 1 << rng.randrange(8)
    path.write_bytes(bytes(content))
    return path


# ---- The campaign ----------------------------------------------------------------
def find_cli():
    if os.environ.get("BRIVOX_CLI"):
        return str(Path(os.environ["BRIVOX_CLI"]).resolve())
    return str(Path(__file__).resolve().parent.parent / "build" / "bin" / "brivox-cli")


BSD_START = re.compile(rb"^(\\?[A-Za-z0-9/_-]*[G-Zg-z/_-][A-Za-z0-9/_-]*) +\(")


SFV_LINE = re.compile(rb"^.+[ \t][0-9A-Fa-f]{8}[ \t\r]*$")


def undo_variations(data, sfv):
    """The copy with V1 to V5 undone, for the peers that do not read them."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    lines = data.split(b"\n")
    for i, line in enumerate(lines):
        if not line.strip(b" \t\r"):
            lines[i] = b""
        elif sfv and line.startswith(b"#") and not SFV_LINE.match(line):
            lines[i] = b";"
        elif not sfv and BSD_START.match(line):
            lines[i] = BSD_START.sub(rb"\1 (", line, count=1).rstrip(b"\r")
    return b"\n".join(lines)


def accepted_by_a_peer(peers, name, cwd):
    original = (Path(cwd) / name).read_bytes()
    plain = undo_variations(original, name.endswith(".sfv"))
    for peer in peers:
        (Path(cwd) / name).write_bytes(original if peer[0] == "rhash" else plain)
        if run([*peer, name], cwd).returncode == 0:
            return True
    (Path(cwd) / name).write_bytes(original)
    return False


def one_copy(cli, base, work, i, seed, originals):
    rng = random.Random(seed * 1_000_003 + i)
    name, family, data, peers = rng.choice(originals)
    tree = work / f"t{i}"
    shutil.copytree(base, tree, symlinks=True)
    try:
        mutant = data if rng.random() < 0.02 else mutate(data, rng)
        changed = None
        if rng.random() < 0.1:
            changed = change_file(tree, rng)
            if rng.random() < 0.5:
                mutant = data
        (tree / name).write_bytes(mutant)
        result = run([cli, "verify", "-q", "-j", str(rng.choice([1, 2])), name], tree)
        passed = result.returncode == 0 or OK_TEXT in result.stdout
        crashed = result.returncode > 2 or result.returncode < 0
        false_ok = passed and not accepted_by_a_peer(peers, name, tree)
        finding = None
        if false_ok or crashed:
            finding = (name, data, mutant, changed, result)
        return passed, false_ok, crashed, finding
    finally:
        if not (locals().get("finding")):
            shutil.rmtree(tree, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", nargs="?", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    cli = find_cli()
    if not os.access(cli, os.X_OK):
        print(f"mutate_checkfiles: no brivox-cli at {cli}", file=sys.stderr)
        return 2
    work = Path(tempfile.mkdtemp(prefix="brivox-mutate-checkfiles-"))
    base = work / "base"
    base.mkdir()
    make_tree(base)
    originals = []
    for name, family, writer, peers in check_files():
        made = run(writer, base)
        if made.returncode != 0:
            print(f"mutate_checkfiles: {writer[0]} failed: {made.stderr.decode(errors='replace')}", file=sys.stderr)
            return 2
        data = made.stdout
        (base / name).write_bytes(data)
        # Each original passes, with brivox-cli and with its peers.
        check = run([cli, "verify", "-q", name], base)
        if check.returncode != 0 or not accepted_by_a_peer(peers, name, base):
            print(f"mutate_checkfiles: the original {name} does not pass:\n"
                  f"{check.stdout.decode(errors='replace')}{check.stderr.decode(errors='replace')}", file=sys.stderr)
            return 1
        (base / name).unlink()
        originals.append((name, family, data, peers))
    if not originals:
        print("mutate_checkfiles: none of the peer tools is installed", file=sys.stderr)
        return 2
    start = time.monotonic()
    passed = false_oks = crashes = 0
    findings = work / "findings"
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        futures = [pool.submit(one_copy, cli, base, work, i, args.seed, originals) for i in range(args.count)]
        for i, future in enumerate(futures):
            ok, false_ok, crashed, finding = future.result()
            passed += ok
            false_oks += false_ok
            crashes += crashed
            if finding:
                findings.mkdir(exist_ok=True)
                name, original, mutant, changed, result = finding
                (findings / f"{i}.{name}").write_bytes(mutant)
                (findings / f"{i}.original.{name}").write_bytes(original)
                (findings / f"{i}.txt").write_text(
                    f"{'FALSE OK' if false_ok else 'CRASH'}: copy {i}, tree {work / f't{i}'}, changed {changed}\n"
                    f"exit {result.returncode}\n{result.stdout.decode(errors='replace')}"
                    f"{result.stderr.decode(errors='replace')}")
    elapsed = time.monotonic() - start
    print(f"{args.count} mutations of {len(originals)} check files ({', '.join(o[0] for o in originals)}), "
          f"seed {args.seed}: {passed} passed by brivox-cli, false OKs {false_oks}, crashes {crashes}, "
          f"{elapsed:.1f} s")
    if false_oks or crashes:
        print(f"findings kept in {work}")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
