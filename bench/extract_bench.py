#!/usr/bin/env python3
"""Whole-process extraction benchmark: kvextract against bsdtar, Python's
zipfile and a plain `cp -r`, on one corpus of real files zipped three ways,
on many tiny members and on long names with '~'; and SETUP.EXE installing
the deflated corpus against kvextract extracting the same archive.

Every tool runs as its own process into a fresh folder; one round runs each
tool once per archive, in an order that rotates from round to round, so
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

DEFLATED = ["--method", "deflate", "--level", "6"]

# The corpus of real files zipped three ways: name, kvzip options, encrypted.
CORPUS_KINDS = [
    ("deflated", DEFLATED, False),
    ("stored", ["--method", "stored"], False),
    ("encrypted", DEFLATED + ["--password-file", "{password_file}"], True),
]

# Every archive kind, in the order of the report; --kinds picks some.
#   tiny:  many members of a few to a few hundred bytes, deflated;
#   tilde: members whose long names hold '~', deflated (each long name gets
#          a short alias, and the aliases of one stem depend on each other);
#   setup: SETUP.EXE installs the deflated corpus, against kvextract.
# tiny and tilde each run at two sizes, the second half the first, so that
# the report can show whether the time per member stays the same.
KINDS = [name for name, _, _ in CORPUS_KINDS] + ["tiny", "tilde", "setup"]
SMALL_WORK = {"tiny": "tiny-%05d.txt", "tilde": "Setup member ~%05d.txt"}

# Time ratios kvextract/bsdtar that the engine must reach on the full corpus
# (--corpus-mb 128), per archive kind. On a corpus of SMALL_CORPUS_MB or
# less, and on the small-work kinds at both their sizes, every ratio to
# bsdtar must be at most SMALL_WORK_TARGET instead.
TARGETS = {"deflated": 0.60, "stored": 0.60, "encrypted": 0.40}
SMALL_CORPUS_MB = 8
SMALL_WORK_TARGET = 0.80
# kvextract / cp -r on the stored archive; SETUP.EXE / kvextract on the
# setup's payload.
CP_TARGET = 1.10
SETUP_TARGET = 1.10
# tiny and tilde are linear when the time per member at the larger size is
# at most this many times the time per member at the smaller (1.0 exactly
# linear; a cost that grows with the square of the count gives 2.0).
LINEAR_TARGET = 1.20
# "A few MB": kvextract's peak resident memory on any archive, at most.
PEAK_RSS_TARGET_MIB = 8

PEERS = ["kvextract", "bsdtar", "python", "cp"]
# The tools of a kind, where not all of PEERS (as far as --peers keeps them).
KIND_PEERS = {"setup": ["kvextract", "setup"]}

PYTHON_EXTRACTOR = """
import sys, zipfile
archive, dest, password_file = sys.argv[1:4]
with zipfile.ZipFile(archive) as z:
    if password_file:
        with open(password_file, 'rb') as f:
            z.setpassword(f.read().split(b'\\n')[0].rstrip(b'\\r'))
    z.extractall(dest)
"""

# The setup case. The payload carries the main program as kovalt32.ex_; the
# setup renames it to KOVALT32.EXE and starts it (WinExec) as its last act,
# waiting only until the program has been executed, not for its end. Here
# the main program is a shell script that notes that it ran, and ends.
MAIN_PROGRAM_MEMBER = "kovalt32.ex_"
MAIN_PROGRAM = "KOVALT32.EXE"
STUB_DLL = "KVSHLSTB.DLL"
COMPANIONS = os.path.join(REPO, "samples", "companions")
STARTED_PROGRAM = """#!/bin/sh
# The installed program of extract_bench.py's setup case: it notes that it ran.
echo "$@" > '{marker}'
"""
# The scripted user (WINHOST_INPUT): OK in the install-folder dialog, which
# suggests C:\Program Files\Kovalt in a fresh machine; any later question
# would get its default answer.
SETUP_SCRIPT = """# extract_bench.py: install into the suggested folder
click 1
"""
INSTALL_FOLDER = ["drive_c", "Program Files", "Kovalt"]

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


def small_member(index):
    """Member number index of a small-work corpus: 3 to 300 bytes of text,
    the same in every run."""
    size = 3 + (index * 7919) % 298
    line = "member %05d: the quick brown fox jumps over the lazy dog\n" % index
    return (line * (size // len(line) + 1))[:size].encode("ascii")


def build_small_corpus(folder, name_pattern, count):
    os.makedirs(folder)
    for index in range(1, count + 1):
        with open(os.path.join(folder, name_pattern % index), "wb") as f:
            f.write(small_member(index))


def expected_files(folder):
    """What an extraction of folder's archive must leave: name -> (size, the
    file with the right bytes)."""
    expected = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        expected[name] = (os.path.getsize(path), path)
    return expected


def same_bytes(left, right, chunk=1 << 20):
    with open(left, "rb") as a, open(right, "rb") as b:
        while True:
            x = a.read(chunk)
            if x != b.read(chunk):
                return False
            if not x:
                return True


def check_output(dest, expected):
    """None when dest holds exactly the expected files, each with the bytes
    of its source (an entry (None, None) must only be there), else a short
    text saying what differs."""
    found = {}
    for top, _, names in os.walk(dest):
        for name in names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, dest)] = path
    missing = sorted(set(expected) - set(found))
    extra = sorted(set(found) - set(expected))
    if missing or extra:
        parts = []
        if missing:
            parts.append("%d files missing (first %s)" % (len(missing), missing[0]))
        if extra:
            parts.append("%d unexpected files (first %s)" % (len(extra), extra[0]))
        return ", ".join(parts)
    for name, (size, source) in expected.items():
        if source is None:
            continue
        path = found[name]
        if os.path.getsize(path) != size or not same_bytes(path, source):
            return "%s differs from the corpus" % name
    return None


# ---------------------------------------------------------------- archives

class Case:
    """One archive that each of its tools extracts once a round: its kind, the
    files its output must hold and the tools that run on it."""

    def __init__(self, name, kind, archive, corpus, encrypted=False):
        self.name = name
        self.kind = kind
        self.archive = archive
        self.corpus = corpus
        self.encrypted = encrypted
        self.expected = expected_files(corpus)
        self.members = len(self.expected)
        self.total = sum(size for size, _ in self.expected.values())
        self.archive_bytes = os.path.getsize(archive)
        self.tools = []
        self.setup = None     # the setup case's SetupRoad


class SetupRoad:
    """What SETUP.EXE needs for one run and what it must leave: its
    distribution, a machine to copy fresh before each run, the user's
    script, and the install folder's expected files."""

    def __init__(self, work, distribution, payload, marker):
        self.program = os.path.join(distribution, "SETUP.EXE")
        self.template = os.path.join(work, "machine-template")
        self.machine = os.path.join(work, "machine")
        self.script = os.path.join(work, "setup-script.txt")
        self.marker = marker
        self.problem = None   # why the setup cannot run, if it cannot
        with open(self.script, "w") as f:
            f.write(SETUP_SCRIPT)
        # The payload with the main program under its final name, the
        # companions as the distribution has them, and the stub DLL that
        # the setup writes from its own resource (not compared).
        self.expected = expected_files(payload)
        self.expected[MAIN_PROGRAM] = self.expected.pop(MAIN_PROGRAM_MEMBER)
        for name in os.listdir(distribution):
            if name not in ("SETUP.EXE", "setup.kv"):
                path = os.path.join(distribution, name)
                self.expected[name] = (os.path.getsize(path), path)
        self.expected[STUB_DLL] = (None, None)


def winhost_environment(machine, **settings):
    """The harness's environment for a winhost program in the given machine,
    without the caller's own winhost settings (transcript, snapshots, user,
    script) but those given."""
    environment = {key: value for key, value in os.environ.items() if not key.startswith("WINHOST_")}
    environment.update(WINHOST_MACHINE=machine, **settings)
    return environment


def zip_folder(kvzip, folder, archive, options, password_file):
    options = [option.format(password_file=password_file) for option in options]
    subprocess.run([kvzip] + options + [archive, folder], check=True)
    return archive


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def make_setup_case(args, work, corpus):
    """A distribution of SETUP.EXE whose payload is the corpus, deflated as
    the deflated archive is, with the main program beside it. mkdist
    assembles the distribution (SETUP.EXE, the companions stamped with its
    time) with a payload of the main program alone; kvzip then writes the
    whole payload over it. A machine is made once, by a winhost program
    (the build's kvextract testing the payload), and copied fresh before
    each run of the setup."""
    payload = os.path.join(work, "payload")
    os.makedirs(payload)
    for name in sorted(os.listdir(corpus)):
        link_or_copy(os.path.join(corpus, name), os.path.join(payload, name))
    marker = os.path.join(work, "started.txt")
    with open(os.path.join(payload, MAIN_PROGRAM_MEMBER), "w") as f:
        f.write(STARTED_PROGRAM.format(marker=marker))
    distribution = os.path.join(work, "dist")
    payload_list = os.path.join(work, "payload.list")
    with open(payload_list, "w") as f:
        f.write("%s stored no\n" % MAIN_PROGRAM_MEMBER)
    subprocess.run([args.mkdist, "--out", distribution, "--setup-exe", args.setup_exe,
                    "--list", payload_list, "--payload", payload, "--companions", COMPANIONS], check=True)
    archive = os.path.join(distribution, "setup.kv")
    os.remove(archive)
    zip_folder(args.kvzip, payload, archive, DEFLATED, None)
    case = Case("setup", "setup", archive, payload)
    case.setup = SetupRoad(work, distribution, payload, marker)
    winhost_program = os.path.join(os.path.dirname(os.path.abspath(args.setup_exe)), "kvextract")
    try:
        subprocess.run([winhost_program, archive], env=winhost_environment(case.setup.template),
                       stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as failure:
        detail = getattr(failure, "stderr", None) or str(failure)
        case.setup.problem = "cannot make a machine with %s: %s" % (winhost_program, detail.strip()[:160])
    return case


def make_cases(args, work, password_file):
    """Builds the corpora and archives of the kinds asked for; answers the
    cases in the order of the report, and the real-file corpus's figures
    (None when no kind needs it)."""
    cases = []
    corpus_info = None
    corpus = os.path.join(work, "corpus")
    if any(kind in args.kinds for kind, _, _ in CORPUS_KINDS) or "setup" in args.kinds:
        log("building a corpus of %.0f MiB in %s" % (args.corpus_mb, corpus))
        corpus_info = build_corpus(corpus, int(args.corpus_mb * (1 << 20)), args.file_cap_kb * 1024)
    for kind, options, encrypted in CORPUS_KINDS:
        if kind in args.kinds:
            log("zipping it %s with %s" % (kind, args.kvzip))
            archive = zip_folder(args.kvzip, corpus, os.path.join(work, kind + ".zip"), options, password_file)
            cases.append(Case(kind, kind, archive, corpus, encrypted))
    for kind, name_pattern in SMALL_WORK.items():
        if kind not in args.kinds:
            continue
        larger = args.tiny_members if kind == "tiny" else args.tilde_members
        for members in (larger, larger // 2):
            name = "%s %d" % (kind, members)
            folder = os.path.join(work, "%s-%d" % (kind, members))
            log("building %s: %d members, zipped deflated" % (kind, members))
            build_small_corpus(folder, name_pattern, members)
            archive = zip_folder(args.kvzip, folder, folder + ".zip", DEFLATED, None)
            cases.append(Case(name, kind, archive, folder))
    if "setup" in args.kinds:
        log("assembling the setup's distribution with %s, payload zipped deflated" % args.mkdist)
        cases.append(make_setup_case(args, work, corpus))
    return cases, corpus_info


# ---------------------------------------------------------------- running

class Peer:
    """One tool: how to call it for an archive, and what it has measured."""

    def __init__(self, name, command):
        self.name = name
        self.command = command
        self.times = {}       # case name -> {round: seconds}
        self.peaks = {}       # case name -> max RSS in bytes over the rounds
        self.processor = {}   # case name -> {round: user and system seconds}
        self.skipped = {}     # case name -> reason

    def argv(self, case, dest, password_file):
        if self.name == "kvextract":
            options = ["--password-file", password_file] if case.encrypted else []
            return self.command + options + [case.archive, dest]
        if self.name == "bsdtar":
            options = ["--passphrase", PASSWORD] if case.encrypted else []
            return self.command + ["-x", "-f", case.archive, "-C", dest] + options
        if self.name == "python":
            return self.command + ["-c", PYTHON_EXTRACTOR, case.archive, dest, password_file if case.encrypted else ""]
        if self.name == "setup":
            return self.command
        return self.command + ["-r", os.path.join(case.corpus, "."), dest]


def prepare_run(peer, case, work):
    """Makes the empty place that one run writes into, outside the timing.
    Answers the folder to check afterwards, the files it must hold, the
    run's environment (None: the harness's own) and what to remove after it.

    The setup gets a fresh copy of the machine, its script and no other
    winhost setting of the caller's (no transcript, no snapshots); it makes
    the install folder itself. kvextract, in the setup case, extracts into
    that same folder of a fresh copy of the machine."""
    if case.setup is not None:
        road = case.setup
        shutil.rmtree(road.machine, ignore_errors=True)
        shutil.copytree(road.template, road.machine, symlinks=True)
        install_folder = os.path.join(road.machine, *INSTALL_FOLDER)
        if peer.name != "setup":
            # kvextract writes where the setup installs: every call that
            # names a file walks its whole path, so a shallower folder
            # alone would make kvextract faster.
            os.makedirs(install_folder)
            return install_folder, case.expected, None, road.machine
        if os.path.exists(road.marker):
            os.remove(road.marker)
        environment = winhost_environment(road.machine, WINHOST_INPUT=road.script)
        return install_folder, road.expected, environment, road.machine
    dest = os.path.join(work, "out")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    return dest, case.expected, None, dest


def check_started(road, wait_s=5.0):
    """None once the installed program has noted that it ran (it runs on
    after the setup has ended), else what is wrong."""
    deadline = time.monotonic() + wait_s
    while not os.path.exists(road.marker):
        if time.monotonic() > deadline:
            return "the installed program was not started (no note from it within %.0f s)" % wait_s
        time.sleep(0.01)
    return None


def run_timed(argv, errors_path, rss_path, environment=None):
    """Runs argv as a process with no input and its output discarded (errors
    to errors_path). Answers (seconds, exit status, peak RSS in bytes or None,
    processor seconds, user and system, or None).

    The peak comes from GNU time, which starts the tool from its own small
    process: a tool started straight from this harness would inherit the
    harness's high-water RSS at exec, and os.wait4 would report that instead
    of the tool's own peak."""
    use_time = os.access(GNU_TIME, os.X_OK)
    full = [GNU_TIME, "-f", "%M %U %S", "-o", rss_path, "--"] + argv if use_time else argv
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, errors_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
    ]
    start = time.perf_counter()
    pid = os.posix_spawnp(full[0], full, os.environ if environment is None else environment, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    peak = None
    processor = None
    if use_time:
        # The figures are on the last line: GNU time puts a line about a
        # failing exit status before them.
        try:
            with open(rss_path) as f:
                fields = f.read().split()
            peak = int(fields[-3]) * 1024
            processor = float(fields[-2]) + float(fields[-1])
        except (OSError, ValueError, IndexError):
            peak = None
            processor = None
    return seconds, code, peak, processor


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
    if not items:
        return items
    by %= len(items)
    return items[by:] + items[:by]


def run_rounds(cases, rounds, work, password_file):
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch, exist_ok=True)
    errors_path = os.path.join(scratch, "stderr.txt")
    rss_path = os.path.join(scratch, "rss.txt")
    for number in range(rounds):
        log("round %d of %d" % (number + 1, rounds))
        for case_index, case in enumerate(rotated(cases, number)):
            for peer in rotated(case.tools, number + case_index):
                if case.name in peer.skipped:
                    continue
                dest, expected, environment, place = prepare_run(peer, case, work)
                argv = peer.argv(case, dest, password_file)
                # Earlier runs' written files go to the disk first, outside
                # the timing: else the kernel writes them back during a later
                # run, and that run pays for the one before.
                os.sync()
                try:
                    seconds, code, peak, processor = run_timed(argv, errors_path, rss_path, environment)
                except OSError as failure:
                    peer.skipped[case.name] = "cannot start %s: %s" % (argv[0], failure.strerror)
                    continue
                if code != 0:
                    detail = first_error_line(errors_path)
                    peer.skipped[case.name] = "exit status %d in round %d%s" % (
                        code, number + 1, (": " + detail) if detail else "")
                else:
                    wrong = check_output(dest, expected)
                    if not wrong and peer.name == "setup":
                        wrong = check_started(case.setup)
                    if wrong:
                        detail = first_error_line(errors_path)
                        peer.skipped[case.name] = "wrong output in round %d: %s%s" % (
                            number + 1, wrong, ("; it said: " + detail) if detail else "")
                    else:
                        peer.times.setdefault(case.name, {})[number] = seconds
                        if peak is not None:
                            peer.peaks[case.name] = max(peer.peaks.get(case.name, 0), peak)
                        if processor is not None:
                            peer.processor.setdefault(case.name, {})[number] = processor
                shutil.rmtree(place, ignore_errors=True)
                if case.name in peer.skipped:
                    log("  %s skipped on %s: %s" % (display_name(peer), case.name, peer.skipped[case.name]))
                    peer.times.pop(case.name, None)
                    peer.peaks.pop(case.name, None)
                    peer.processor.pop(case.name, None)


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


def round_ratios(numerator, denominator, numerator_case, denominator_case=None, scale=1.0):
    """Per-round time ratios numerator/denominator (times scale), over the
    rounds in which both counted; the denominator's case defaults to the
    numerator's."""
    if numerator is None or denominator is None:
        return []
    top = numerator.times.get(numerator_case.name, {})
    bottom = denominator.times.get((denominator_case or numerator_case).name, {})
    return [top[r] / bottom[r] * scale for r in sorted(set(top) & set(bottom))]


def describe(ratios):
    return "median %.3f (%.3f to %.3f over %d rounds)" % (
        statistics.median(ratios), min(ratios), max(ratios), len(ratios))


def display_name(peer):
    return {"cp": "cp -r", "setup": "SETUP.EXE"}.get(peer.name, peer.name)


class Targets:
    """The targets met or missed, for the table at the end and the JSON."""

    def __init__(self):
        self.rows = []

    def add(self, case, measure, ratios, target):
        """A ratio line for the case's section, and the row for the table."""
        if not ratios:
            self.rows.append({"case": case, "measure": measure, "target": target, "median": None})
            return "%s: not measured (a tool skipped or not chosen); target at most %.2f" % (measure, target)
        median = statistics.median(ratios)
        met = median <= target
        self.rows.append({"case": case, "measure": measure, "target": target, "median": median,
                          "min": min(ratios), "max": max(ratios), "rounds": len(ratios), "met": met})
        return "%s per round: %s; target at most %.2f: %s" % (measure, describe(ratios), target,
                                                               "met" if met else "NOT met")

    def add_peak(self, peaks_mib, target):
        """kvextract's peak memory over the archives, for the table."""
        self.rows.append({"case": "every archive", "measure": "kvextract peak RSS MiB", "target": target,
                          "median": max(peaks_mib), "min": min(peaks_mib), "max": max(peaks_mib),
                          "met": max(peaks_mib) <= target, "figures": "%.1f to %.1f" % (
                              min(peaks_mib), max(peaks_mib))})

    def table(self, small_corpus):
        lines = ["Targets (medians of the per-round ratios%s):" % (
                     "; on a corpus of %d MiB or less every ratio to bsdtar at most %.2f" % (
                         SMALL_CORPUS_MB, SMALL_WORK_TARGET) if small_corpus else ""), "",
                 "| case | measure | median (range) | target | |", "| --- | --- | ---: | ---: | --- |"]
        for row in self.rows:
            if row["median"] is None:
                figures, verdict = "not measured", ""
            else:
                figures = row.get("figures") or "%.3f (%.3f to %.3f)" % (row["median"], row["min"], row["max"])
                verdict = "met" if row["met"] else "NOT met"
            lines.append("| %s | %s | %s | at most %.2f | %s |" % (row["case"], row["measure"], figures,
                                                                   row["target"], verdict))
        return lines


def to_bsdtar_target(args, case):
    if case.kind in SMALL_WORK or args.corpus_mb <= SMALL_CORPUS_MB:
        return SMALL_WORK_TARGET
    return TARGETS[case.kind]


def report(args, machine, corpus_info, cases, peers):
    lines = []
    lines.append("Machine: %d CPUs (nproc), %s; Linux %s; Python %s; %s" % (
        machine["nproc"], machine["cpu"], machine["kernel"], machine["python"], machine["bsdtar"]))
    lines.append("Date: %s; rounds: %d" % (machine["date"], args.rounds))
    summary = {"machine": machine, "rounds": args.rounds, "kinds": {}}
    if corpus_info:
        count, total, by_source = corpus_info
        lines.append("Corpus: %d files, %d bytes (%.1f MiB): %s" % (
            count, total, mib(total),
            ", ".join("%s %d files %.1f MiB" % (label, files, mib(size)) for label, _, files, size in by_source)))
        summary.update(corpus_bytes=total, corpus_files=count)
    for case in cases:
        if case.kind in SMALL_WORK:
            lines.append("Corpus %s: %d members, %d bytes (%.1f KiB)" % (
                case.name, case.members, case.total, case.total / 1024))
    lines.append("Archives: " + ", ".join("%s %.1f MiB" % (case.name, mib(case.archive_bytes)) for case in cases))
    lines.append("")
    by_name = {peer.name: peer for peer in peers}
    kvextract = by_name.get("kvextract")
    targets = Targets()
    for case in cases:
        per_member = case.kind in SMALL_WORK
        lines.append("%s (archive %.1f MiB, %d members, %.1f MiB out)" % (
            case.name, mib(case.archive_bytes), case.members, mib(case.total)))
        lines.append("")
        lines.append("| tool | MB/s | median s | fastest s | slowest s | %sprocessor s | peak RSS MiB |" % (
            "µs per member | " if per_member else ""))
        lines.append("| --- | ---: | ---: | ---: | ---: | %s---: | ---: |" % ("---: | " if per_member else ""))
        case_summary = {"archive_bytes": case.archive_bytes, "members": case.members, "output_bytes": case.total,
                        "tools": {}}
        for peer in case.tools:
            times = list(peer.times.get(case.name, {}).values())
            if case.name in peer.skipped or not times:
                reason = peer.skipped.get(case.name, "no run")
                lines.append("| %s | skipped: %s | | | | | %s|" % (
                    display_name(peer), reason.replace("|", "/"), "| " if per_member else ""))
                case_summary["tools"][peer.name] = {"skipped": reason}
                continue
            median = statistics.median(times)
            peak = peer.peaks.get(case.name)
            # User and system time together: the work itself, however the
            # tool spreads it over the cores.
            processor_times = list(peer.processor.get(case.name, {}).values())
            processor = statistics.median(processor_times) if processor_times else None
            lines.append("| %s | %.0f | %.3f | %.3f | %.3f | %s%s | %s |" % (
                display_name(peer), case.total / median / 1e6, median, min(times), max(times),
                "%.0f | " % (median / case.members * 1e6) if per_member else "",
                "%.3f" % processor if processor is not None else "n/a",
                "%.1f" % mib(peak) if peak is not None else "n/a"))
            case_summary["tools"][peer.name] = {
                "median_s": median, "min_s": min(times), "max_s": max(times),
                "mb_per_s": case.total / median / 1e6, "us_per_member": median / case.members * 1e6,
                "peak_rss_bytes": peak, "times_s": times, "processor_s": processor,
                "processor_times_s": processor_times}
        lines.append("")
        if case.kind == "setup":
            ratios = [("ratio_to_kvextract", "SETUP.EXE / kvextract", by_name.get("setup"), kvextract, SETUP_TARGET)]
        else:
            ratios = [("ratio_to_bsdtar", "kvextract / bsdtar", kvextract, by_name.get("bsdtar"),
                       to_bsdtar_target(args, case))]
        if case.kind == "stored":
            ratios.append(("ratio_to_cp", "kvextract / cp -r", kvextract, by_name.get("cp"), CP_TARGET))
        for key, measure, numerator, denominator, target in ratios:
            lines.append(targets.add(case.name, measure, round_ratios(numerator, denominator, case), target))
            case_summary[key] = targets.rows[-1]
        lines.append("")
        summary["kinds"][case.name] = case_summary

    # Linear in size: the time per member at the larger size over that at
    # the smaller, per round; the other tools' figures show what the file
    # system itself does as the folder grows.
    for kind in SMALL_WORK:
        sizes = [case for case in cases if case.kind == kind]
        if len(sizes) != 2:
            continue
        larger, smaller = sizes
        lines.append("%s: time per member at %d members over that at %d" % (kind, larger.members, smaller.members))
        lines.append("")
        scale = smaller.members / larger.members
        for peer in larger.tools:
            ratios = round_ratios(peer, peer, larger, smaller, scale)
            if peer is kvextract:
                lines.append("  " + targets.add(kind, "kvextract per member, %d over %d" % (
                    larger.members, smaller.members), ratios, LINEAR_TARGET))
            elif ratios:
                lines.append("  %s per round: %s" % (display_name(peer), describe(ratios)))
        lines.append("")

    if not os.access(GNU_TIME, os.X_OK):
        lines.append("Peak RSS not measured: %s (Debian's package time) is missing." % GNU_TIME)
    else:
        for peer in [kvextract, by_name.get("setup")]:
            peaks = {case.name: peer.peaks[case.name] for case in cases if peer and case.name in peer.peaks}
            if not peaks:
                continue
            low = min(peaks, key=peaks.get)
            high = max(peaks, key=peaks.get)
            text = "Peak RSS of %s: %.1f MiB (%s)" % (display_name(peer), mib(peaks[low]), low)
            if high != low:
                text += " to %.1f MiB (%s)" % (mib(peaks[high]), high)
            if peer is kvextract:
                targets.add_peak([mib(peak) for peak in peaks.values()], PEAK_RSS_TARGET_MIB)
                text += "; target a few MB, at most %d MiB on every archive: %s" % (
                    PEAK_RSS_TARGET_MIB, "met" if targets.rows[-1]["met"] else "NOT met")
            lines.append(text)
        lines.append("")
    lines.extend(targets.table(corpus_info is not None and args.corpus_mb <= SMALL_CORPUS_MB))
    summary["targets"] = targets.rows
    return "\n".join(lines), summary


# ---------------------------------------------------------------- main

def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="rounds of every tool on every archive (default 5)")
    parser.add_argument("--corpus-mb", type=float, default=128, help="corpus size in MiB (default 128)")
    parser.add_argument("--file-cap-kb", type=int, default=4096,
                        help="files larger than this are left out of the corpus (default 4096)")
    parser.add_argument("--kinds", default=",".join(KINDS),
                        help="archive kinds to run, comma-separated, of %s (default all)" % ",".join(KINDS))
    parser.add_argument("--tiny-members", type=int, default=20000,
                        help="members of the larger tiny archive; the smaller has half (default 20000)")
    parser.add_argument("--tilde-members", type=int, default=5000,
                        help="members of the larger tilde archive; the smaller has half (default 5000)")
    parser.add_argument("--kvextract", default=os.path.join(REPO, "build", "bin", "kvextract"),
                        help="the kvextract command, split like a shell word list; called as "
                             "COMMAND [--password-file FILE] ARCHIVE DEST (default build/bin/kvextract)")
    parser.add_argument("--kvzip", default=os.path.join(REPO, "build", "bin", "kvzip"), help="the kvzip program")
    parser.add_argument("--setup-exe", default=os.path.join(REPO, "build", "bin", "SETUP.EXE"),
                        help="the SETUP.EXE of the setup case; the kvextract beside it makes the machine "
                             "(default build/bin/SETUP.EXE)")
    parser.add_argument("--mkdist", default=os.path.join(REPO, "build", "bin", "mkdist"), help="the mkdist program")
    parser.add_argument("--peers", default=",".join(PEERS),
                        help="tools to run, comma-separated, of %s (default all); the setup case "
                             "adds SETUP.EXE" % ",".join(PEERS))
    parser.add_argument("--workdir", default=None, help="folder for the temporary files (default the system's)")
    parser.add_argument("--json", default=None, help="also write the figures to this file as JSON")
    parser.add_argument("--keep", action="store_true", help="keep the corpus, archives and logs")
    args = parser.parse_args()
    if args.rounds < 1 or args.corpus_mb <= 0:
        parser.error("--rounds and --corpus-mb must be positive")
    if args.tiny_members < 2 or args.tilde_members < 2:
        parser.error("--tiny-members and --tilde-members must be at least 2")
    if max(args.tiny_members, args.tilde_members) > 99999:
        parser.error("--tiny-members and --tilde-members must be at most 99999 (five-digit names)")
    args.peers = [name for name in args.peers.split(",") if name]
    unknown = [name for name in args.peers if name not in PEERS]
    if unknown:
        parser.error("unknown peers: %s" % ", ".join(unknown))
    args.kinds = [name for name in args.kinds.split(",") if name]
    unknown = [name for name in args.kinds if name not in KINDS]
    if unknown or not args.kinds:
        parser.error("unknown kinds: %s (known: %s)" % (", ".join(unknown) or "none given", ",".join(KINDS)))
    return args


def make_peers(args, cases):
    """The tools, each given the cases it runs on; a tool whose program is
    missing is skipped on all of them."""
    commands = {
        "kvextract": shlex.split(args.kvextract),
        "bsdtar": ["bsdtar"],
        "python": [sys.executable],
        "cp": ["cp"],
    }
    peers = [Peer(name, commands[name]) for name in PEERS if name in args.peers]
    setup_case = next((case for case in cases if case.kind == "setup"), None)
    if setup_case:
        peers.append(Peer("setup", [setup_case.setup.program]))
        if setup_case.setup.problem:
            peers[-1].skipped[setup_case.name] = setup_case.setup.problem
    for case in cases:
        names = KIND_PEERS.get(case.kind, PEERS)
        case.tools = [peer for peer in peers if peer.name in names]
    for peer in peers:
        program = peer.command[0] if peer.command else ""
        if not program or shutil.which(program) is None:
            reason = "%s not found%s" % (program or "(empty command)",
                                         " (not built yet?)" if peer.name == "kvextract" else "")
            for case in cases:
                if peer in case.tools:
                    peer.skipped[case.name] = reason
    return peers


def main():
    args = parse_arguments()
    needed = [args.kvzip] + ([args.setup_exe, args.mkdist] if "setup" in args.kinds else [])
    for program in needed:
        if not os.access(program, os.X_OK):
            sys.exit("extract_bench: %s is missing: build the release preset first (./scripts/bench does)" % program)
    work = tempfile.mkdtemp(prefix="kvbench-", dir=args.workdir)
    try:
        password_file = os.path.join(work, "password.txt")
        with open(password_file, "w") as f:
            f.write(PASSWORD + "\n")
        cases, corpus_info = make_cases(args, work, password_file)
        peers = make_peers(args, cases)
        for peer in peers:
            reasons = set(peer.skipped.values())
            if len(peer.skipped) == sum(peer in case.tools for case in cases) and len(reasons) == 1:
                log("%s skipped: %s" % (display_name(peer), reasons.pop()))
        run_rounds(cases, args.rounds, work, password_file)
        text, summary = report(args, machine_description(), corpus_info, cases, peers)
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
