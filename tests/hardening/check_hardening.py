#!/usr/bin/python3
"""Fails unless the built program keeps its hardening.

  PIE                 ELF type DYN with the PIE flag (DF_1_PIE)
  full RELRO          a GNU_RELRO segment and immediate binding (BIND_NOW)
  no executable stack a GNU_STACK segment without the E flag
  stack protector     the program's own functions call __stack_chk_fail
  _FORTIFY_SOURCE     every object of the program compiled with _FORTIFY_SOURCE >= 2 and
                      optimisation, as its compile commands say

The release binary is linked statically, so the C library's own __stack_chk_fail and __*_chk
functions are in it whatever flags the program was built with; the stack protector is therefore
looked for at the call sites in the program's own code. Fortification shows in the machine code
only where a fortifiable C library call has a buffer of known size, and this program has none:
its objects are the same with and without it. So that a build change cannot drop it unseen, the
compile commands that built the objects are read instead.

usage: check_hardening.py BINARY --compile-commands FILE --source-dir DIR
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys

# The namespaces of the program's own code, as objdump prints demangled names.
OWN_FUNCTION = re.compile(r"^[0-9a-f]+ <(main|(console|platform|assessment)::.*)>:$")
CALL = re.compile(r"\bcall\s+[0-9a-f]+ <([^>+]+)>")


def tool(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(command), result.stderr.strip()))
    return result.stdout


def check_pie(header, dynamic):
    elf_type = re.search(r"^\s*Type:\s+(\S+)", header, re.M)
    flags_1 = re.search(r"\(FLAGS_1\)\s+Flags:(.*)$", dynamic, re.M)
    is_dyn = elf_type is not None and elf_type.group(1) == "DYN"
    has_flag = flags_1 is not None and "PIE" in flags_1.group(1).split()
    return is_dyn and has_flag, "type %s, FLAGS_1 %s" % (
        elf_type.group(1) if elf_type else "?",
        flags_1.group(1).strip() if flags_1 else "absent",
    )


def check_relro(segments, dynamic):
    relro = re.search(r"^\s*GNU_RELRO\s", segments, re.M) is not None
    bind_now = (
        re.search(r"\(BIND_NOW\)", dynamic) is not None
        or re.search(r"\(FLAGS\)\s+.*\bBIND_NOW\b", dynamic) is not None
        or re.search(r"\(FLAGS_1\)\s+Flags:.*\bNOW\b", dynamic) is not None
    )
    return relro and bind_now, "GNU_RELRO %s, BIND_NOW %s" % (
        "present" if relro else "absent",
        "present" if bind_now else "absent",
    )


def check_stack(segments):
    stack = re.search(r"^\s*GNU_STACK\s+(?:0x[0-9a-f]+\s+){5}(\S+)", segments, re.M)
    if stack is None:
        return False, "no GNU_STACK segment: the stack would be executable"
    flags = stack.group(1)
    return "E" not in flags, "GNU_STACK flags %s" % flags


def check_stack_protector(symbols, disassembly):
    present = re.search(r"\s__stack_chk_fail(@\S+)?$", symbols, re.M) is not None
    calls = 0
    own = False
    for line in disassembly.splitlines():
        if line and not line[0].isspace():
            own = OWN_FUNCTION.match(line) is not None
            continue
        if not own:
            continue
        call = CALL.search(line)
        if call and call.group(1).split("@")[0] == "__stack_chk_fail":
            calls += 1
    return present and calls > 0, "__stack_chk_fail %s, called %d times from the program's code" % (
        "present" if present else "absent",
        calls,
    )


def fortify_level(arguments):
    """The _FORTIFY_SOURCE level and whether the compiler optimises, as the flags leave them."""
    level = 0
    optimised = False
    for a in arguments:
        if a.startswith("-D_FORTIFY_SOURCE"):
            value = a.partition("=")[2]
            level = int(value) if value.isdigit() else 1
        elif a == "-U_FORTIFY_SOURCE":
            level = 0
        elif re.fullmatch(r"-O(\d*|s|z|g|fast)", a):
            optimised = a != "-O0"
    return level, optimised


def check_fortify(compile_commands, source_dir):
    sources = os.path.join(os.path.realpath(source_dir), "src") + os.sep
    if not os.path.exists(compile_commands):
        return False, "no %s (CMAKE_EXPORT_COMPILE_COMMANDS)" % compile_commands
    with open(compile_commands) as f:
        entries = json.load(f)
    program = [e for e in entries if os.path.realpath(e["file"]).startswith(sources)]
    if not program:
        return False, "no compile command for the program's sources in %s" % compile_commands
    weak = []
    for e in program:
        arguments = e.get("arguments") or shlex.split(e["command"])
        level, optimised = fortify_level(arguments)
        if level < 2 or not optimised:
            weak.append(os.path.relpath(e["file"], source_dir))
    if weak:
        return False, "compiled without _FORTIFY_SOURCE >= 2 and optimisation: " + ", ".join(
            sorted(set(weak))
        )
    return True, "all %d objects of the program compiled with it" % len(program)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--objdump", default="objdump")
    args = parser.parse_args()

    header = tool([args.readelf, "-hW", args.binary])
    segments = tool([args.readelf, "-lW", args.binary])
    dynamic = tool([args.readelf, "-dW", args.binary])
    symbols = tool([args.readelf, "-sW", "--dyn-syms", args.binary])
    disassembly = tool([args.objdump, "-d", "-C", "--no-show-raw-insn", args.binary])
    if not re.search(r"\s(main)$", symbols, re.M):
        sys.exit("the binary has no symbol table; the stack protector cannot be checked")

    checks = [
        ("PIE", check_pie(header, dynamic)),
        ("full RELRO", check_relro(segments, dynamic)),
        ("non-executable stack", check_stack(segments)),
        ("stack protector", check_stack_protector(symbols, disassembly)),
        ("_FORTIFY_SOURCE", check_fortify(args.compile_commands, args.source_dir)),
    ]
    for name, (ok, evidence) in checks:
        print("%-21s %s  %s" % (name, "ok     " if ok else "MISSING", evidence))
    return 0 if all(ok for _, (ok, _) in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
