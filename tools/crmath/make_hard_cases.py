#!/usr/bin/env python3
"""Turns the --hard output of crmath_check into core/tests/cr_math_hard_cases.inc.

    tools/crmath/run.sh --hard /tmp/hard.txt
    python3 tools/crmath/make_hard_cases.py /tmp/hard.txt > core/tests/cr_math_hard_cases.inc
"""
import struct
import sys

tables = {"logf": [], "exp2f": [], "cosf": [], "sinf": []}
with open(sys.argv[1]) as lines:
    for line in lines:
        name, arg, result = line.split()
        tables[name].append((int(arg, 16), int(result, 16)))

print("// Made by tools/crmath/make_hard_cases.py from the exhaustive run; do not edit.")
for name, cases in tables.items():
    print(f"constexpr HardCase hard_{name}[] = {{")
    for arg, result in sorted(cases):
        x = struct.unpack("<f", struct.pack("<I", arg))[0]
        print(f"    {{0x{arg:08X}u, 0x{result:08X}u}},  // {x.hex()}")
    print("};")
