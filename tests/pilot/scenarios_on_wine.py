#!/usr/bin/env python3
"""The end-to-end scenarios played twice from the same scripts: by winhost's
scripted user on winhost, and by the pilot against the Windows build's real
windows under Wine. The two transcripts and the files each run left are
compared line by line; the differences below are declared, each with its
reason, and nothing else may differ.

    scenarios_on_wine.py HOST_BUILD WINDOWS_BUILD SAMPLES WINE_FIXTURE [SCENARIO...]

HOST_BUILD holds bin/mkdist and dist/ (winhost's SETUP.EXE); WINDOWS_BUILD
holds bin/pilot.exe, bin/SETUP.EXE, bin/kovalt32_standin.exe and dist/. The
prefix and display are the ctest fixture's (KOVALT_WINE_STATE). Exits 77
(skipped) when Wine or the Windows build is missing, unless
KOVALT_REQUIRE_WINE=1."""

import difflib
import json
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
SKIP = 77
RUN_TIMEOUT_S = 180
LOG_TIMEOUT_S = 5

# A payload big enough that a Cancel lands inside it on both systems.
BIG_PAYLOAD = [("first.txt", "deflate", b"the first member\n"),
               ("big.bin", "stored", random.Random(1234).randbytes(3 << 20))]
DAMAGED_SIZE = 2 << 20


class Scenario:
    def __init__(self, name, script, before=(), distribution="sample", tail=""):
        self.name = name
        self.script = script
        self.before = before            # steps on both systems before the run
        self.distribution = distribution
        self.tail = tail


SCENARIOS = [
    Scenario("whole-install", []),
    Scenario("cancel-at-folder-dialog", ["click 2"]),
    Scenario("folder-typed", ["type 101 C:\\Tools\\Kovalt", "click 1"]),
    Scenario("folder-browsed", ["click 108", "browse C:\\Tools", "click 1"], before=["mkdir C:\\Tools"]),
    Scenario("invalid-folder-box-answered", ["type 101 C:\\Tools\\a*b", "click 1", "box ok"]),
    Scenario("cancel-during-extraction", ["click 1", "wait-meter 30", "click 2", "box yes"], distribution="big"),
    Scenario("damaged-payload", [], distribution="damaged"),
    Scenario("reinstall-over-existing", [], before=["install"]),
    Scenario("read-only-help-file", [], before=["read-only-help-file"]),
    Scenario("setup-file-argument", [], tail='-argv0 D:\\Disk One\\setup.exe'),
]

# Declared differences, each with its reason.
#
# 1. A dialog's end result: EndDialog's value stays inside the setup's
#    process; the pilot sees only that the dialog went.
# 2. "exec" lines: WinExec starts a process, not a window; from outside the
#    start shows only in what the started program leaves (install.log, below).
# 3. A box's icon and MB_TASKMODAL: neither shows in a box's windows from
#    outside (its buttons, default button and MB_TOPMOST do).
# 4. The progress window's file names: the setup replaces them faster than
#    another process can look, so the pilot's are an ordered subset of
#    winhost's, checked as such.
# 5. KOVALT32.EXE is the stand-in built for each system (an ELF file on
#    winhost, a PE file on Windows): compared by presence only; the Windows
#    stand-in writes install.log in text mode, with CR LF line ends.
# 6. Run as root (as CI runs), Wine opens a read-only file for writing, so a
#    read-only help file does not hold up the folder's validation there:
#    the winhost run shows the box and the Wine run installs.
# 7. winhost's folder browser shows the chosen folder in a field of its own,
#    a text line of "dialog" 0; the Windows browser has no such field.
HIDDEN_BOX_STYLES = {"MB_ICONERROR", "MB_ICONQUESTION", "MB_ICONWARNING", "MB_ICONINFORMATION", "MB_TASKMODAL"}
ROOT_READ_ONLY = "read-only-help-file"


def Windows(path):
    return "Z:" + path.replace("/", "\\")


def HostFolder(drive_c, windows_folder):
    return os.path.join(drive_c, *windows_folder[3:].split("\\"))


class Wine:
    """The run's shared prefix and display, made by the ctest fixture "Wine"
    (tests/wine/wine_fixture)."""

    def __init__(self, fixture, state, scratch):
        self.env = dict(os.environ)
        listing = subprocess.run([fixture, "env", state], check=True, capture_output=True, text=True).stdout
        for line in listing.splitlines():
            for assignment in shlex.split(line.removeprefix("export ")):
                name, _, value = assignment.partition("=")
                self.env[name] = value
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        # A virtual desktop: windows are not the X server's own, so hiding one
        # never waits for a window manager that is not there.
        desktop = os.path.join(scratch, "desktop.reg")
        with open(desktop, "w") as out:
            out.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n\"Desktop\"=\"Default\"\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"Default\"=\"800x600\"\n")
        subprocess.run([WINE, "regedit", desktop], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def MakeDistribution(kind, folder, setup_exe, standin, host_build, samples):
    sample = os.path.join(os.path.dirname(setup_exe), "..", "dist")
    if kind == "sample":
        shutil.copytree(sample, folder)
        return
    payload = folder + "-payload"
    os.makedirs(payload)
    with open(os.path.join(payload, "payload.list"), "w") as listing:
        for name, method, data in BIG_PAYLOAD:
            with open(os.path.join(payload, name), "wb") as out:
                out.write(data)
            listing.write(f"{name} {method} no\n")
    subprocess.run([os.path.join(host_build, "bin", "mkdist"), "--out", folder, "--setup-exe", setup_exe,
                    "--list", os.path.join(payload, "payload.list"), "--payload", payload,
                    "--companions", os.path.join(samples, "companions"), "--member", "kovalt32.ex_=" + standin],
                   check=True)
    if kind == "damaged":
        # Cut inside big.bin, the same bytes on both systems.
        os.truncate(os.path.join(folder, "setup.kv"), DAMAGED_SIZE)


def Prepare(scenario, drive_c, run):
    for folder in ("Program Files/Kovalt", "Tools"):
        shutil.rmtree(os.path.join(drive_c, folder), ignore_errors=True)
    for step in scenario.before:
        if step == "mkdir C:\\Tools":
            os.makedirs(os.path.join(drive_c, "Tools"))
        elif step == "install":
            run([])
        elif step == "read-only-help-file":
            folder = os.path.join(drive_c, "Program Files", "Kovalt")
            os.makedirs(folder)
            help_file = os.path.join(folder, "kovalt.hlp")
            with open(help_file, "w") as out:
                out.write("an older help file\n")
            os.chmod(help_file, 0o444)


def RunOnWinhost(scenario, work, distribution):
    machine = os.path.join(work, "machine")
    drive_c = os.path.join(machine, "drive_c")
    env = dict(os.environ, WINHOST_MACHINE=machine)
    program = os.path.join(distribution, "SETUP.EXE")

    def Run(script):
        script_file = os.path.join(work, "script.txt")
        with open(script_file, "w") as out:
            out.write("".join(line + "\n" for line in script))
        transcript = os.path.join(work, "winhost.jsonl")
        if os.path.exists(transcript):
            os.remove(transcript)
        env.update(WINHOST_INPUT=script_file, WINHOST_TRANSCRIPT=transcript,
                   WINHOST_COMMAND_LINE=f'"{program}" {scenario.tail}')
        subprocess.run([program], env=env, cwd=work, timeout=RUN_TIMEOUT_S, stdout=subprocess.DEVNULL)
        return transcript

    # winhost makes the machine on its first run; a run cancelled at once
    # makes it before the scenario seeds its drive.
    Run(["click 2"])
    Prepare(scenario, drive_c, Run)
    transcript = Run(scenario.script)
    return ReadTranscript(transcript), drive_c


def RunOnWine(scenario, work, distribution, pilot, wine):
    def Run(script):
        script_file = os.path.join(work, "script.txt")
        with open(script_file, "w") as out:
            out.write("".join(line + "\n" for line in script))
        transcript = os.path.join(work, "wine.jsonl")
        command = [WINE, pilot, Windows(script_file), Windows(transcript),
                   Windows(os.path.join(distribution, "SETUP.EXE"))] + scenario.tail.split()
        subprocess.run(command, env=wine.env, cwd=work, timeout=RUN_TIMEOUT_S,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return transcript

    Prepare(scenario, wine.drive_c, Run)
    transcript = Run(scenario.script)
    return ReadTranscript(transcript), wine.drive_c


def ReadTranscript(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as lines:
        return [json.loads(line) for line in lines if line.strip()]


def Normalise(events, from_winhost):
    """The lines to compare, and the progress window's file names apart."""
    lines, file_names = [], []
    for event in events:
        if event["event"] == "exec":
            continue
        if event["event"] == "dialog":
            event.pop("result", None)
        if event["event"] == "box":
            event["style"] = [style for style in event["style"] if style not in HIDDEN_BOX_STYLES]
        if event["event"] == "text" and event["dialog"] == 0 and from_winhost:
            continue
        if event["event"] == "text" and event["dialog"] == 300 and event["id"] == 104:
            file_names.append(event["text"])
            continue
        lines.append(json.dumps(event, sort_keys=True))
    return lines, file_names


def IsOrderedSubset(part, whole):
    at = iter(whole)
    return all(any(item == other for other in at) for item in part)


def FilesLeft(drive_c, events):
    """The files below the install folders, once a started program has
    written its log (it runs on after the setup has ended)."""
    if any(event["event"] == "exec" and event["result"] > 31 for event in events):
        deadline = time.monotonic() + LOG_TIMEOUT_S
        while time.monotonic() < deadline and not any(
                os.path.exists(os.path.join(drive_c, top, "Kovalt", "install.log")) for top in ("Program Files", "Tools")):
            time.sleep(0.05)
        time.sleep(0.1)
    files = {}
    for top in ("Program Files/Kovalt", "Tools"):
        root = os.path.join(drive_c, top)
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as data:
                    content = data.read()
                relative = os.path.relpath(path, drive_c)
                if name == "KOVALT32.EXE":
                    content = b"(the stand-in for this system)"
                if name == "install.log":
                    content = content.replace(b"\r\n", b"\n")
                files[relative] = content
    return files


def Compare(scenario, winhost_events, wine_events, winhost_files, wine_files):
    failures = []
    winhost_lines, winhost_names = Normalise(winhost_events, True)
    wine_lines, wine_names = Normalise(wine_events, False)
    if not winhost_lines:
        failures.append("winhost's run wrote no transcript")
    if scenario.name == ROOT_READ_ONLY and os.geteuid() == 0:
        # Declared difference 6: only the winhost run may show the box.
        return failures
    if winhost_lines != wine_lines:
        failures.append("transcripts differ:\n" + "\n".join(
            difflib.unified_diff(winhost_lines, wine_lines, "winhost", "wine", lineterm="")))
    if not IsOrderedSubset(wine_names, winhost_names):
        failures.append(f"the progress window's file names on Wine {wine_names} are not an ordered subset of "
                        f"winhost's {winhost_names}")
    if sorted(winhost_files) != sorted(wine_files):
        failures.append(f"files left differ: winhost {sorted(winhost_files)}, wine {sorted(wine_files)}")
    for name in sorted(set(winhost_files) & set(wine_files)):
        if winhost_files[name] != wine_files[name]:
            failures.append(f"{name} differs")
    return failures


def main():
    host_build, windows_build, samples, fixture = (os.path.abspath(argument) for argument in sys.argv[1:5])
    wanted = sys.argv[5:]
    state = os.environ.get("KOVALT_WINE_STATE", "")
    pilot = os.path.join(windows_build, "bin", "pilot.exe")
    reason = None
    if not state or not os.path.exists(os.path.join(state, "display")):
        reason = "no Wine fixture state (KOVALT_WINE_STATE)"
    elif os.path.exists(os.path.join(state, "unavailable")):
        with open(os.path.join(state, "unavailable")) as why:
            reason = why.read().strip()
    elif not os.path.exists(pilot):
        reason = f"no pilot at {pilot}"
    if reason is not None:
        print("skipped: " + reason)
        return 1 if os.environ.get("KOVALT_REQUIRE_WINE") == "1" else SKIP

    scratch = tempfile.mkdtemp(prefix="kovalt-wine-")
    wine = Wine(fixture, state, scratch)
    failed = []
    for scenario in SCENARIOS:
        if wanted and scenario.name not in wanted:
            continue
        started = time.monotonic()
        results = []
        winhost_events = []
        for system in ("winhost", "wine"):
            work = os.path.join(scratch, scenario.name, system)
            os.makedirs(work)
            # One distribution folder for both, since its path shows in messages.
            distribution = os.path.join(scratch, scenario.name, "dist")
            shutil.rmtree(distribution, ignore_errors=True)
            shutil.rmtree(distribution + "-payload", ignore_errors=True)
            build = host_build if system == "winhost" else windows_build
            standin = os.path.join(build, "bin", "kovalt32_standin" + (".exe" if system == "wine" else ""))
            MakeDistribution(scenario.distribution, distribution, os.path.join(build, "bin", "SETUP.EXE"),
                             standin, host_build, samples)
            if system == "winhost":
                events, drive_c = RunOnWinhost(scenario, work, distribution)
                winhost_events = events
            else:
                events, drive_c = RunOnWine(scenario, work, distribution, pilot, wine)
            # The pilot cannot see the start of the installed program: the
            # wait for its log follows winhost's transcript.
            results.append((events, FilesLeft(drive_c, winhost_events)))
        failures = Compare(scenario, results[0][0], results[1][0], results[0][1], results[1][1])
        verdict = "ok" if not failures else "FAILED"
        print(f"{scenario.name}: {verdict} ({time.monotonic() - started:.1f} s)")
        for failure in failures:
            print("  " + failure.replace("\n", "\n  "))
        if failures:
            failed.append(scenario.name)
    if not failed:
        shutil.rmtree(scratch, ignore_errors=True)
    else:
        print(f"runs kept in {scratch}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
