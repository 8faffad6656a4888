#!/usr/bin/python3
"""Reads the stub DLL that the setup program carries with an independent PE
reader (pefile) and binutils' disassembler, and checks that it is a
well-formed 32-bit x86 DLL: its headers, an entry point in its code that
answers TRUE, the two COM exports with their fixed answers, and a version
resource whose file and product version parts are all at most 20.

usage: stub_dll_check.py STUB.DLL OBJDUMP
Exits 0 when all holds, 1 on a fault, 77 when a reader is missing."""

import os
import re
import subprocess
import sys

SKIPPED = 77
MACHINE_I386 = 0x014C
MAGIC_PE32 = 0x010B
FILE_EXECUTABLE_IMAGE = 0x0002
FILE_32BIT_MACHINE = 0x0100
FILE_DLL = 0x2000
SECTION_CODE = 0x00000020
SECTION_EXECUTE = 0x20000000
RESOURCE_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD
VERSION_PART_BOUND = 20
CLASS_E_CLASSNOTAVAILABLE = 0x80040111
S_OK = 0
TRUE = 1
# name -> (answer, bytes of arguments the routine removes from the stack)
EXPECTED_EXPORTS = {
    "DllGetClassObject": (CLASS_E_CLASSNOTAVAILABLE, 12),
    "DllCanUnloadNow": (S_OK, 0),
}
ENTRY_POINT = (TRUE, 12)  # DllMain(instance, reason, reserved)

faults = []


def check(condition, text):
    if not condition:
        faults.append(text)


def code_section_of(pe, rva):
    for section in pe.sections:
        start = section.VirtualAddress
        if start <= rva < start + max(section.Misc_VirtualSize, 1):
            return section
    return None


def is_code(section):
    return section is not None and section.Characteristics & SECTION_CODE and \
        section.Characteristics & SECTION_EXECUTE


def disassembly(objdump, path):
    """address -> instruction text, as objdump prints it in AT&T syntax."""
    output = subprocess.run([objdump, "-d", path], check=True, capture_output=True, text=True).stdout
    instructions = {}
    for line in output.splitlines():
        match = re.match(r"^\s*([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(.*)$", line)
        if match:
            instructions[int(match.group(1), 16)] = " ".join(match.group(2).split())
    return instructions


def run_routine(instructions, address):
    """Follows a routine that only loads eax and returns: answers (eax, the
    bytes its ret removes), or None when it does anything else."""
    eax = None
    ordered = sorted(instructions)
    if address not in instructions:
        return None
    for at in ordered[ordered.index(address):]:
        text = instructions[at]
        move = re.fullmatch(r"mov \$0x([0-9a-f]+),%eax", text)
        if move:
            eax = int(move.group(1), 16)
            continue
        if text == "xor %eax,%eax":
            eax = 0
            continue
        ret = re.fullmatch(r"ret[l]?(?: \$0x([0-9a-f]+))?", text)
        if ret:
            return eax, int(ret.group(1), 16) if ret.group(1) else 0
        return None
    return None


def version_parts(fixed):
    parts = []
    for word in (fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS, fixed.ProductVersionLS):
        parts += [word >> 16, word & 0xFFFF]
    return parts


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    path, objdump = sys.argv[1], sys.argv[2]
    try:
        import pefile
    except ImportError:
        print("skipped: python3-pefile is not installed")
        return SKIPPED
    if not (os.path.isfile(objdump) and os.access(objdump, os.X_OK)):
        print("skipped: objdump is not installed")
        return SKIPPED

    pe = pefile.PE(path)
    header = pe.FILE_HEADER
    check(header.Machine == MACHINE_I386, "machine is 0x%x, not i386" % header.Machine)
    for flag, name in ((FILE_EXECUTABLE_IMAGE, "executable image"), (FILE_32BIT_MACHINE, "32-bit machine"),
                       (FILE_DLL, "DLL")):
        check(header.Characteristics & flag, "characteristics 0x%x lack %s" % (header.Characteristics, name))
    optional = pe.OPTIONAL_HEADER
    check(optional.Magic == MAGIC_PE32, "optional header magic 0x%x is not PE32" % optional.Magic)
    check(optional.SizeOfImage % optional.SectionAlignment == 0, "image size is not a multiple of the alignment")
    for section in pe.sections:
        check(section.PointerToRawData % optional.FileAlignment == 0,
              "section %r is not file-aligned" % section.Name)
        check(section.PointerToRawData + section.SizeOfRawData <= len(pe.__data__),
              "section %r runs past the end of the file" % section.Name)
    warnings = [text for text in pe.get_warnings() if not text.startswith("Byte 0x00 makes up")]
    check(not warnings, "the reader warns: %s" % warnings)

    entry = optional.AddressOfEntryPoint
    check(is_code(code_section_of(pe, entry)), "entry point 0x%x is not in a code section" % entry)

    exports = {}
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols:
            exports[symbol.name.decode("ascii") if symbol.name else "#%d" % symbol.ordinal] = symbol.address
    check(sorted(exports) == sorted(EXPECTED_EXPORTS), "exports are %s" % sorted(exports))
    for name, rva in exports.items():
        check(is_code(code_section_of(pe, rva)), "export %s at 0x%x is not in a code section" % (name, rva))

    instructions = disassembly(objdump, path)
    routines = [("entry point", entry, ENTRY_POINT)]
    routines += [(name, exports[name], expected) for name, expected in EXPECTED_EXPORTS.items() if name in exports]
    for name, rva, (answer, argument_bytes) in routines:
        outcome = run_routine(instructions, optional.ImageBase + rva)
        check(outcome == (answer, argument_bytes),
              "%s answers %s, expected eax=0x%x and ret %d" % (name, outcome, answer, argument_bytes))

    types = []
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        types = [resource_type.id for resource_type in pe.DIRECTORY_ENTRY_RESOURCE.entries]
    check(RESOURCE_VERSION in types, "no version resource (resource types %s)" % types)
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    check(fixed is not None, "no VS_FIXEDFILEINFO in the version resource")
    if fixed is not None:
        check(fixed.Signature == FIXED_SIGNATURE, "fixed information signature 0x%x" % fixed.Signature)
        parts = version_parts(fixed)
        check(all(part <= VERSION_PART_BOUND for part in parts),
              "file and product version parts %s exceed %d" % (parts, VERSION_PART_BOUND))
    check(getattr(pe, "VS_VERSIONINFO", None) and pe.VS_VERSIONINFO[0].Key == b"VS_VERSION_INFO",
          "the version resource is not a VS_VERSIONINFO")

    for fault in faults:
        print("FAULT: " + fault)
    if not faults:
        print("%s: i386 DLL, exports %s, version parts %s" % (path, sorted(exports), version_parts(fixed)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
