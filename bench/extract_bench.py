#!/usr/bin/env python3
"""Whole-process extraction benchmark: kvextract against bsdtar, Python's
zipfile and a plain `cp -r`, on one corpus of real files zipped three ways.

Every tool runs as its own process into a fresh folder; one round runs each
tool once per archive kind, in an order that rotates from round to round, so
that the machine's drift falls on every tool alike. Each output is compared
byte for byte with the corpus (untimed) before its time counts. Standard
library only; see bench/README.md.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shlex
import shutil
import stat
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Where the corpus comes from, with each source's share of the size; what a
# source cannot fill passes on to the next one.
SOURCES = [
    ("headers", "/usr/include", 0.40, lambda name: True),
    ("documents", "/usr/share/doc", 0.20, lambda name: True),
    ("shared libraries", "/usr/lib", 0.40, lambda name: name.endswith(".so") or ".so." in name),
]

# The benchmark's own throwaway password, never the payload's. bsdtar takes
# it on its command line (it documents no other way), the others from a file.
PASSWORD = "kovalt-bench-throwaway-password"

KINDS = [
    # name, kvzip options, encrypted
    ("deflated", ["--method", "deflate", "--level", "6"], False),
    ("stored", ["--method", "stored"], False),
    ("encrypted", ["--method", "deflate", "--level", "6", "--password-file", "{password_file}"], True),
]

# Time ratios kvextract/bsdtar that the engine must reach, per archive kind.
TARGETS = {"deflated": 0.80, "stored": 0.75, "encrypted": 0.60}

PEERS = ["kvextract", "bsdtar", "python", "cp"]

PYTHON_EXTRACTOR = """
import sys, zipfile
archive, dest, password_file = sys.argv[1:4]
with zipfile.ZipFile(archive) as z:
    if password_file:
        with open(password_file, 'rb') as f:
            z.setpassword(f.read().split(b'\\n')[0].rstrip(b'\\r'))
    z.extractall(dest)
"""

GNU_TIME = "/usr/bin/time"


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- corpus

def walk_sorted(root, accept, file_cap):
    """Regular files under root (symbolic links skipped) in sorted order, with
    their sizes; files above file_cap bytes or refused by accept are left out."""
    for top, folders, names in os.walk(root):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(top, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISREG(info.st_mode) and info.st_size <= file_cap and accept(name):
                yield path, info.st_size


def flat_name(index, path):
    """A unique, short, ASCII base name: the setup engine extracts flat, so
    names that repeat in different folders must not meet in the corpus. A
    name cut short must not end in a dot, which a Windows file name drops."""
    base = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(path))[:48].rstrip(".") or "_"
    return "%05d-%s" % (index, base)


def build_corpus(folder, budget, file_cap):
    os.makedirs(folder)
    count = 0
    total = 0
    carried = 0
    taken_by_source = []
    for label, root, share, accept in SOURCES:
        source_budget = int(budget * share) + carried
        taken = 0
        files = 0
        for path, _ in walk_sorted(root, accept, file_cap):
            if taken >= source_budget:
                break
            target = os.path.join(folder, flat_name(count, path))
            try:
                shutil.copyfile(path, target)
            except OSError:
                continue
            size = os.path.getsize(target)
            taken += size
            files += 1
            count += 1
        carried = max(0, source_budget - taken)
        total += taken
        taken_by_source.append((label, root, files, taken))
    return count, total, taken_by_source


def corpus_listing(folder):
    return {name: os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)}


def same_bytes(left, right, chunk=1 << 20):
    with open(left, "rb") as a, open(right, "rb") as b:
        while True:
            x = a.read(chunk)
            if x != b.read(chunk):
                return False
            if not x:
                return True


def check_output(dest, corpus, listing):
    """None when dest holds exactly the corpus's files with the same bytes,
    else a short text saying what differs."""
    found = {}
    for top, _, names in os.walk(dest):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, dest)] = path
    missing = sorted(set(listing) - set(found))
    extra = sorted(set(found) - set(listing))
    if missing or extra:
        parts = []
        if missing:
            parts.append("%d files missing (first %s)" % (len(missing), missing[0]))
        if extra:
            parts.append("%d unexpected files (first %s)" % (len(extra), extra[0]))
        return ", ".join(parts)
    for name, size in listing.items():
        path = found[name]
        if os.path.getsize(path) != size or not same_bytes(path, os.path.join(corpus, name)):
            return "%s differs from the corpus" % name
    return None


# ---------------------------------------------------------------- running

class Peer:
    """One tool: how to call it for an archive kind, and what it has measured."""

    def __init__(self, name, command):
        self.name = name
        self.command = command
        self.times = {}       # kind -> {round: seconds}
        self.peaks = {}       # kind -> max RSS in bytes over the rounds
        self.skipped = {}     # kind -> reason

    def argv(self, kind, encrypted, archive, dest, corpus, password_file):
        if self.name == "kvextract":
            options = ["--password-file", password_file] if encrypted else []
            return self.command + options + [archive, dest]
        if self.name == "bsdtar":
            options = ["--passphrase", PASSWORD] if encrypted else []
            return self.command + ["-x", "-f", archive, "-C", dest] + options
        if self.name == "python":
            return self.command + ["-c", PYTHON_EXTRACTOR, archive, dest, password_file if encrypted else ""]
        return self.command + ["-r", os.path.join(corpus, "."), dest]


def run_timed(argv, errors_path, rss_path):
    """Runs argv as a process with no input and its output discarded (errors
    to errors_path). Answers (seconds, exit status, peak RSS in bytes or None).

    The peak comes from GNU time, which starts the tool from its own small
    process: a tool started straight from this harness would inherit the
    harness's high-water RSS at exec, and os.wait4 would report that instead
    of the tool's own peak."""
    use_time = os.access(GNU_TIME, os.X_OK)
    full = [GNU_TIME, "-f", "%M", "-o", rss_path, "--"] + argv if use_time else argv
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, errors_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
    ]
    start = time.perf_counter()
    pid = os.posix_spawnp(full[0], full, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    peak = None
    if use_time:
        try:
            with open(rss_path) as f:
                peak = int(f.read().split()[-1]) * 1024
        except (OSError, ValueError, IndexError):
            peak = None
    return seconds, code, peak


def first_error_line(errors_path):
    try:
        with open(errors_path, errors="replace") as f:
            for line in f:
                if line.strip() and not line.startswith("Command exited with non-zero status"):
                    return line.strip()[:160]
    except OSError:
        pass
    return ""


def rotated(items, by):
    by %= len(items)
    return items[by:] + items[:by]


def run_rounds(peers, kinds, rounds, work, corpus, listing, password_file):
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch, exist_ok=True)
    errors_path = os.path.join(scratch, "stderr.txt")
    rss_path = os.path.join(scratch, "rss.txt")
    for number in range(rounds):
        log("round %d of %d" % (number + 1, rounds))
        for kind_index, (kind, archive, encrypted) in enumerate(rotated(kinds, number)):
            for peer in rotated(peers, number + kind_index):
                if kind in peer.skipped:
                    continue
                dest = os.path.join(work, "out")
                shutil.rmtree(dest, ignore_errors=True)
                os.makedirs(dest)
                argv = peer.argv(kind, encrypted, archive, dest, corpus, password_file)
                try:
                    seconds, code, peak = run_timed(argv, errors_path, rss_path)
                except OSError as failure:
                    peer.skipped[kind] = "cannot start %s: %s" % (argv[0], failure.strerror)
                    continue
                if code != 0:
                    detail = first_error_line(errors_path)
                    peer.skipped[kind] = "exit status %d in round %d%s" % (
                        code, number + 1, (": " + detail) if detail else "")
                else:
                    wrong = check_output(dest, corpus, listing)
                    if wrong:
                        peer.skipped[kind] = "wrong output in round %d: %s" % (number + 1, wrong)
                    else:
                        peer.times.setdefault(kind, {})[number] = seconds
                        if peak is not None:
                            peer.peaks[kind] = max(peer.peaks.get(kind, 0), peak)
                shutil.rmtree(dest, ignore_errors=True)
                if kind in peer.skipped:
                    log("  %s skipped on %s: %s" % (peer.name, kind, peer.skipped[kind]))
                    peer.times.pop(kind, None)
                    peer.peaks.pop(kind, None)


# ---------------------------------------------------------------- report

def machine_description():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        bsdtar = subprocess.run(["bsdtar", "--version"], capture_output=True, text=True).stdout.strip()
    except OSError:
        bsdtar = "not installed"
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "nproc": len(os.sched_getaffinity(0)),
        "cpu": model,
        "kernel": platform.release(),
        "python": platform.python_version(),
        "bsdtar": bsdtar,
    }


def mib(size):
    return size / (1 << 20)


def report(args, machine, corpus_info, archive_sizes, peers, kinds):
    count, total, by_source = corpus_info
    lines = []
    lines.append("Machine: %d CPUs (nproc), %s; Linux %s; Python %s; %s" % (
        machine["nproc"], machine["cpu"], machine["kernel"], machine["python"], machine["bsdtar"]))
    lines.append("Date: %s; rounds: %d" % (machine["date"], args.rounds))
    lines.append("Corpus: %d files, %d bytes (%.1f MiB): %s" % (
        count, total, mib(total),
        ", ".join("%s %d files %.1f MiB" % (label, files, mib(size)) for label, _, files, size in by_source)))
    lines.append("Archives: " + ", ".join("%s %.1f MiB" % (kind, mib(archive_sizes[kind])) for kind, _, _ in kinds))
    lines.append("")
    summary = {"machine": machine, "corpus_bytes": total, "corpus_files": count, "rounds": args.rounds, "kinds": {}}
    kvextract = next((peer for peer in peers if peer.name == "kvextract"), None)
    bsdtar = next((peer for peer in peers if peer.name == "bsdtar"), None)
    for kind, _, _ in kinds:
        lines.append("%s (archive %.1f MiB)" % (kind, mib(archive_sizes[kind])))
        lines.append("")
        lines.append("| tool | MB/s | median s | fastest s | slowest s | peak RSS MiB |")
        lines.append("| --- | ---: | ---: | ---: | ---: | ---: |")
        kind_summary = {"archive_bytes": archive_sizes[kind], "tools": {}}
        for peer in peers:
            times = list(peer.times.get(kind, {}).values())
            if kind in peer.skipped or not times:
                reason = peer.skipped.get(kind, "no run")
                lines.append("| %s | skipped: %s | | | | |" % (peer.name, reason.replace("|", "/")))
                kind_summary["tools"][peer.name] = {"skipped": reason}
                continue
            median = statistics.median(times)
            peak = peer.peaks.get(kind)
            lines.append("| %s | %.0f | %.3f | %.3f | %.3f | %s |" % (
                peer.name, total / median / 1e6, median, min(times), max(times),
                "%.1f" % mib(peak) if peak is not None else "n/a"))
            kind_summary["tools"][peer.name] = {
                "median_s": median, "min_s": min(times), "max_s": max(times),
                "mb_per_s": total / median / 1e6, "peak_rss_bytes": peak, "times_s": times}
        lines.append("")
        if kvextract and bsdtar and kvextract.times.get(kind) and bsdtar.times.get(kind):
            rounds = sorted(set(kvextract.times[kind]) & set(bsdtar.times[kind]))
            ratios = [kvextract.times[kind][r] / bsdtar.times[kind][r] for r in rounds]
            median = statistics.median(ratios)
            verdict = "met" if median <= TARGETS[kind] else "NOT met"
            lines.append("kvextract/bsdtar time per round: median %.3f (%.3f to %.3f over %d rounds); "
                         "target at most %.2f: %s" % (median, min(ratios), max(ratios), len(ratios), TARGETS[kind], verdict))
            kind_summary["ratio_to_bsdtar"] = {"median": median, "min": min(ratios), "max": max(ratios),
                                               "target": TARGETS[kind], "met": median <= TARGETS[kind]}
        else:
            lines.append("kvextract/bsdtar time ratio: not measured (kvextract or bsdtar skipped); target at most %.2f"
                         % TARGETS[kind])
        lines.append("")
        summary["kinds"][kind] = kind_summary
    if not os.access(GNU_TIME, os.X_OK):
        lines.append("Peak RSS not measured: %s (Debian's package time) is missing." % GNU_TIME)
    return "\n".join(lines), summary


# ---------------------------------------------------------------- main

def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="rounds of every tool on every archive (default 5)")
    parser.add_argument("--corpus-mb", type=float, default=128, help="corpus size in MiB (default 128)")
    parser.add_argument("--file-cap-kb", type=int, default=4096,
                        help="files larger than this are left out of the corpus (default 4096)")
    parser.add_argument("--kvextract", default=os.path.join(REPO, "build", "bin", "kvextract"),
                        help="the kvextract command, split like a shell word list; called as "
                             "COMMAND [--password-file FILE] ARCHIVE DEST (default build/bin/kvextract)")
    parser.add_argument("--kvzip", default=os.path.join(REPO, "build", "bin", "kvzip"), help="the kvzip program")
    parser.add_argument("--peers", default=",".join(PEERS),
                        help="tools to run, comma-separated, of %s (default all)" % ",".join(PEERS))
    parser.add_argument("--workdir", default=None, help="folder for the temporary files (default the system's)")
    parser.add_argument("--json", default=None, help="also write the figures to this file as JSON")
    parser.add_argument("--keep", action="store_true", help="keep the corpus, archives and logs")
    args = parser.parse_args()
    if args.rounds < 1 or args.corpus_mb <= 0:
        parser.error("--rounds and --corpus-mb must be positive")
    args.peers = [name for name in args.peers.split(",") if name]
    unknown = [name for name in args.peers if name not in PEERS]
    if unknown:
        parser.error("unknown peers: %s" % ", ".join(unknown))
    return args


def make_peers(args):
    commands = {
        "kvextract": shlex.split(args.kvextract),
        "bsdtar": ["bsdtar"],
        "python": [sys.executable],
        "cp": ["cp"],
    }
    peers = [Peer(name, commands[name]) for name in PEERS if name in args.peers]
    for peer in peers:
        program = peer.command[0] if peer.command else ""
        if not program or shutil.which(program) is None:
            reason = "%s not found%s" % (program or "(empty command)",
                                         " (not built yet?)" if peer.name == "kvextract" else "")
            for kind, _, _ in KINDS:
                peer.skipped[kind] = reason
    return peers


def zip_corpus(kvzip, corpus, work, password_file):
    archives = []
    sizes = {}
    for kind, options, encrypted in KINDS:
        archive = os.path.join(work, kind + ".zip")
        options = [option.format(password_file=password_file) for option in options]
        subprocess.run([kvzip] + options + [archive, corpus], check=True)
        archives.append((kind, archive, encrypted))
        sizes[kind] = os.path.getsize(archive)
    return archives, sizes


def main():
    args = parse_arguments()
    if not os.access(args.kvzip, os.X_OK):
        sys.exit("extract_bench: %s is missing: build the release preset first (./scripts/bench does)" % args.kvzip)
    work = tempfile.mkdtemp(prefix="kvbench-", dir=args.workdir)
    try:
        corpus = os.path.join(work, "corpus")
        log("building a corpus of %.0f MiB in %s" % (args.corpus_mb, corpus))
        corpus_info = build_corpus(corpus, int(args.corpus_mb * (1 << 20)), args.file_cap_kb * 1024)
        listing = corpus_listing(corpus)
        password_file = os.path.join(work, "password.txt")
        with open(password_file, "w") as f:
            f.write(PASSWORD + "\n")
        log("zipping it three ways with %s" % args.kvzip)
        archives, sizes = zip_corpus(args.kvzip, corpus, work, password_file)
        peers = make_peers(args)
        for peer in peers:
            if len(peer.skipped) == len(KINDS):
                log("%s skipped: %s" % (peer.name, next(iter(peer.skipped.values()))))
        run_rounds(peers, archives, args.rounds, work, corpus, listing, password_file)
        text, summary = report(args, machine_description(), corpus_info, sizes, peers, KINDS)
        print(text)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(summary, f, indent=2)
    finally:
        if args.keep:
            log("kept %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
