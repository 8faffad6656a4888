#!/usr/bin/python3
"""Static checks of the Windows builds' images with an independent PE reader
(Debian's python3-pefile): what a Windows loader and a user would see of
them, for the 32-bit build too, which cannot run on these machines.

usage:
  pe_check.py setup    --arch x86|x64 --os-version 6.0 FILE --script setup.rc --stub KVSHLSTB.DLL
  pe_check.py console  --arch x86|x64 --os-version 6.0 FILE
  pe_check.py gui      --arch x86|x64 --os-version 6.0 FILE
  pe_check.py dist     --arch x86|x64 --os-version 6.0 DIST_FOLDER --built SETUP.EXE --companions FOLDER

setup:   SETUP.EXE: machine, PE32 or PE32+, GUI subsystem, the Windows
         version fields, imports from Windows' own DLLs only, and its
         resources: the string table (every string of the script, as the
         script has it), both dialogs with their controls, the stub DLL
         KV_SHL of type KVSHLEXT (the very bytes the build made), version
         information, manifest (valid XML, no processor architecture that
         is not the image's) and icon.
console: a console program (kvextract.exe): the same header and import
         checks, console subsystem, and the string table present.
gui:     a GUI program (the stand-in KOVALT32.EXE): header and imports.
dist:    the sample distribution: SETUP.EXE as built, setup.kv, and each
         companion file carrying SETUP.EXE's last-write time.
Exits 0 when all holds, 1 on a fault (each printed), 2 on bad usage."""

import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

MACHINES = {"x86": 0x014C, "x64": 0x8664}
MAGICS = {"x86": 0x010B, "x64": 0x020B}
ARCHITECTURE_NAMES = {"x86": "x86", "x64": "amd64"}
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3
FILE_DLL = 0x2000

# Windows' own DLLs, as any Windows program may import them. The C run-time
# msvcrt.dll comes with every Windows since Windows 95 OSR2 and NT 4.0.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
    "ole32.dll", "comctl32.dll", "version.dll", "msvcrt.dll",
}
# The run-time DLLs of MinGW-w64 that a statically linked image must not need.
RUNTIME_DLL = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread|libssp|libatomic|libgomp)", re.IGNORECASE)

RT_ICON = 3
RT_DIALOG = 5
RT_STRING = 6
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
FIXED_SIGNATURE = 0xFEEF04BD

# The dialogs of res/setup.rc and res/resource.h: id -> (controls by id, class of
# the controls that are not of a predefined class). -1 (0xFFFF) is a static
# without an id.
DIALOGS = {
    100: {"controls": {106, 107, 0xFFFF, 101, 108, 1, 2}, "classes": set()},
    300: {"controls": {103, 104, 100, 2}, "classes": {"meter"}},
}

faults = []


def check(condition, text):
    if not condition:
        faults.append(text)
    return condition


def load(path):
    try:
        return pefile.PE(path)
    except (OSError, pefile.PEFormatError) as error:
        faults.append(f"{path}: not a PE image: {error}")
        return None


def check_header(pe, name, arch, os_version, subsystem):
    header = pe.FILE_HEADER
    optional = pe.OPTIONAL_HEADER
    check(header.Machine == MACHINES[arch],
          f"{name}: machine {header.Machine:#06x}, expected {MACHINES[arch]:#06x} ({arch})")
    check(optional.Magic == MAGICS[arch], f"{name}: optional header magic {optional.Magic:#06x}, expected {MAGICS[arch]:#06x}")
    check(not header.Characteristics & FILE_DLL, f"{name}: marked as a DLL")
    check(optional.Subsystem == subsystem, f"{name}: subsystem {optional.Subsystem}, expected {subsystem}")
    major, minor = (int(part) for part in os_version.split("."))
    for field in ("OperatingSystem", "Subsystem"):
        found = (getattr(optional, f"Major{field}Version"), getattr(optional, f"Minor{field}Version"))
        check(found == (major, minor), f"{name}: {field} version {found[0]}.{found[1]}, expected {major}.{minor}")


def check_imports(pe, name):
    dlls = [entry.dll.decode("ascii", "replace") for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    delayed = [entry.dll.decode("ascii", "replace") for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    check(dlls, f"{name}: imports nothing (not a linked program?)")
    for dll in dlls + delayed:
        check(not RUNTIME_DLL.match(dll), f"{name}: needs the run-time DLL {dll} (not linked statically)")
        check(dll.lower() in SYSTEM_DLLS, f"{name}: imports from {dll}, which is not one of Windows' own DLLs")


def resource_entries(pe):
    """(type, name, language) -> bytes, names and types as int or str."""
    found = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return found

    def key(entry):
        return entry.id if entry.name is None else str(entry.name)

    for type_entry in root.entries:
        if not hasattr(type_entry, "directory"):
            continue
        for name_entry in type_entry.directory.entries:
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                found[(key(type_entry), key(name_entry), language_entry.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def of_type(resources, resource_type, name=None):
    return {k: v for k, v in resources.items() if k[0] == resource_type and (name is None or k[1] == name)}


def script_strings(script_path):
    """The STRINGTABLE of the resource script: id -> text, as a resource
    compiler reads it (code page 1252, "" for a quote, \\n and \\t)."""
    with open(script_path, encoding="cp1252") as script:
        text = script.read()
    table = re.search(r"^STRINGTABLE\s*\nBEGIN\n(.*?)^END", text, re.MULTILINE | re.DOTALL)
    strings = {}
    for line in table.group(1).splitlines():
        match = re.match(r'\s*(\d+)\s+"(.*)"\s*$', line)
        if not match:
            continue
        value = match.group(2).replace('""', '"')
        value = re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t", "\\": "\\", "r": "\r"}.get(m.group(1), m.group(0)), value)
        strings[int(match.group(1))] = value
    return strings


def image_strings(resources):
    strings = {}
    for (_, block, _), data in of_type(resources, RT_STRING).items():
        at = 0
        for index in range(16):
            if at + 2 > len(data):
                break
            (length,) = struct.unpack_from("<H", data, at)
            at += 2
            if length:
                strings[(block - 1) * 16 + index] = data[at:at + 2 * length].decode("utf-16-le")
            at += 2 * length
    return strings


def check_string_table(resources, name, script_path):
    found = image_strings(resources)
    if not check(found, f"{name}: no string table"):
        return
    if script_path is None:
        return
    for number, text in script_strings(script_path).items():
        if check(number in found, f"{name}: string {number} missing"):
            check(found[number] == text, f"{name}: string {number} is {found[number]!r}, the script says {text!r}")


def read_sz_or_ordinal(data, at):
    (first,) = struct.unpack_from("<H", data, at)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def align(at, boundary=4):
    return (at + boundary - 1) // boundary * boundary


def parse_dialog(data):
    """The controls of a DLGTEMPLATE or DLGTEMPLATEEX: [(id, class)]."""
    extended = struct.unpack_from("<HH", data, 0) == (1, 0xFFFF)
    if extended:
        _, _, _, _, style, count, _, _, _, _ = struct.unpack_from("<HHIIIHhhhh", data, 0)
        at = 26
    else:
        style, _, count, _, _, _, _ = struct.unpack_from("<IIHhhhh", data, 0)
        at = 18
    _, at = read_sz_or_ordinal(data, at)  # menu
    _, at = read_sz_or_ordinal(data, at)  # class
    _, at = read_sz_or_ordinal(data, at)  # caption
    if style & 0x40:  # DS_SETFONT
        at += 6 if extended else 2
        _, at = read_sz_or_ordinal(data, at)
    controls = []
    for _ in range(count):
        at = align(at)
        if extended:
            _, _, _, _, _, _, _, control_id = struct.unpack_from("<IIIhhhhI", data, at)
            at += 24
        else:
            _, _, _, _, _, _, control_id = struct.unpack_from("<IIhhhhH", data, at)
            at += 18
        control_class, at = read_sz_or_ordinal(data, at)
        _, at = read_sz_or_ordinal(data, at)  # title
        (extra,) = struct.unpack_from("<H", data, at)
        at += 2 + extra
        controls.append((control_id & 0xFFFF, control_class))
    return controls


def check_dialogs(resources, name):
    for dialog_id, expected in DIALOGS.items():
        found = of_type(resources, RT_DIALOG, dialog_id)
        if not check(found, f"{name}: dialog {dialog_id} missing"):
            continue
        try:
            controls = parse_dialog(next(iter(found.values())))
        except struct.error as error:
            faults.append(f"{name}: dialog {dialog_id} cannot be read: {error}")
            continue
        ids = {control_id for control_id, _ in controls}
        check(ids == expected["controls"], f"{name}: dialog {dialog_id} has controls {sorted(ids)}, expected {sorted(expected['controls'])}")
        classes = {control_class.lower() for _, control_class in controls if isinstance(control_class, str)}
        check(classes == expected["classes"], f"{name}: dialog {dialog_id} has control classes {sorted(classes)}, expected {sorted(expected['classes'])}")


def check_stub(resources, name, stub_path):
    found = of_type(resources, "KVSHLEXT", "KV_SHL")
    if not check(found, f"{name}: the stub DLL (KV_SHL of type KVSHLEXT) is missing"):
        return
    data = next(iter(found.values()))
    with open(stub_path, "rb") as stub:
        check(data == stub.read(), f"{name}: KV_SHL is not the stub DLL {stub_path} as built")
    try:
        check(pefile.PE(data=data).FILE_HEADER.Characteristics & FILE_DLL, f"{name}: KV_SHL is no DLL")
    except pefile.PEFormatError as error:
        faults.append(f"{name}: KV_SHL is no PE image: {error}")


def check_version(pe, resources, name):
    found = of_type(resources, RT_VERSION, 1)
    if not check(found, f"{name}: version information missing"):
        return
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not check(fixed, f"{name}: version information cannot be read"):
        return
    check(fixed[0].Signature == FIXED_SIGNATURE, f"{name}: VS_FIXEDFILEINFO signature {fixed[0].Signature:#x}")
    check((fixed[0].FileVersionMS, fixed[0].FileVersionLS) == (0x00010000, 0x00000001),
          f"{name}: file version {fixed[0].FileVersionMS:#x}.{fixed[0].FileVersionLS:#x}, expected 1.0.0.1")
    values = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                values.update({k.decode(): v.decode() for k, v in table.entries.items()})
    check(values.get("OriginalFilename") == "SETUP.EXE", f"{name}: OriginalFilename is {values.get('OriginalFilename')!r}")
    check(values.get("ProductName") == "Kovalt", f"{name}: ProductName is {values.get('ProductName')!r}")


def check_manifest(resources, name, arch):
    found = of_type(resources, RT_MANIFEST, 1)
    if not check(found, f"{name}: manifest (type 24, id 1) missing"):
        return
    try:
        root = ElementTree.fromstring(next(iter(found.values())))
    except ElementTree.ParseError as error:
        faults.append(f"{name}: manifest is not XML: {error}")
        return
    # Windows refuses to start an image whose manifest names another
    # processor architecture than the image's (a side-by-side error).
    allowed = {"*", ARCHITECTURE_NAMES[arch]}
    for identity in root.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity"):
        architecture = identity.get("processorArchitecture")
        if architecture is not None:
            check(architecture.lower() in allowed,
                  f"{name}: manifest names processorArchitecture {architecture!r} for {identity.get('name')}, "
                  f"but the image is {ARCHITECTURE_NAMES[arch]}")
    dependencies = [identity.get("name") for identity in root.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")]
    check("Microsoft.Windows.Common-Controls" in dependencies, f"{name}: manifest does not ask for the common controls")


def check_setup(args):
    pe = load(args.file)
    if pe is None:
        return
    name = os.path.basename(args.file)
    check_header(pe, name, args.arch, args.os_version, SUBSYSTEM_GUI)
    check_imports(pe, name)
    resources = resource_entries(pe)
    check_string_table(resources, name, args.script)
    check_dialogs(resources, name)
    check_stub(resources, name, args.stub)
    check_version(pe, resources, name)
    check_manifest(resources, name, args.arch)
    check(of_type(resources, RT_GROUP_ICON, 1) and of_type(resources, RT_ICON), f"{name}: icon 1 missing")


def check_program(args, subsystem):
    pe = load(args.file)
    if pe is None:
        return
    name = os.path.basename(args.file)
    check_header(pe, name, args.arch, args.os_version, subsystem)
    check_imports(pe, name)
    if subsystem == SUBSYSTEM_CONSOLE:
        check_string_table(resource_entries(pe), name, None)


def check_dist(args):
    folder = args.file
    setup = os.path.join(folder, "SETUP.EXE")
    if not check(os.path.isfile(setup), f"{folder}: no SETUP.EXE"):
        return
    with open(setup, "rb") as copied, open(args.built, "rb") as built:
        check(copied.read() == built.read(), f"{setup} is not {args.built}")
    check(os.path.getsize(os.path.join(folder, "setup.kv")) > 0 if os.path.isfile(os.path.join(folder, "setup.kv")) else False,
          f"{folder}: no setup.kv")
    setup_time = os.stat(setup).st_mtime_ns
    for companion in sorted(os.listdir(args.companions)):
        path = os.path.join(folder, companion)
        if check(os.path.isfile(path), f"{folder}: companion file {companion} missing"):
            check(os.stat(path).st_mtime_ns == setup_time, f"{path} does not carry SETUP.EXE's last-write time")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["setup", "console", "gui", "dist"])
    parser.add_argument("file")
    parser.add_argument("--arch", choices=sorted(MACHINES), required=True)
    parser.add_argument("--os-version", required=True)
    parser.add_argument("--script")
    parser.add_argument("--stub")
    parser.add_argument("--built")
    parser.add_argument("--companions")
    args = parser.parse_args()
    if args.kind == "setup":
        if not args.script or not args.stub:
            parser.error("setup needs --script and --stub")
        check_setup(args)
    elif args.kind == "console":
        check_program(args, SUBSYSTEM_CONSOLE)
    elif args.kind == "gui":
        check_program(args, SUBSYSTEM_GUI)
    else:
        if not args.built or not args.companions:
            parser.error("dist needs --built and --companions")
        check_dist(args)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{args.file}: all checks hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
