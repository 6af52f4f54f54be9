#!/usr/bin/env python3
"""Prints the constant tables of core/src/cr_math.cpp, computed with mpmath at
high precision and rounded to nearest once, so anyone can check them.

    python3 tools/crmath/make_tables.py > /tmp/tables.inc
"""
import struct

import mpmath

mpmath.mp.prec = 400


def hexd(value):
    """The double nearest to an mpmath value, as a C++ hex literal."""
    return float(mpmath.mpf(value)).hex()


def f32(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def round_sig(value, bits):
    """value rounded to nearest with `bits` significant bits."""
    m, e = mpmath.frexp(value)
    return mpmath.ldexp(mpmath.nint(mpmath.ldexp(m, bits)), e - bits)


def log_table():
    off = 0x3F328000
    print("// log: for z in subinterval i of [0x3F328000, 2 * 0x3F328000) as floats,")
    print("// {1/c rounded to 24 bits, -ln of that value}; the subinterval holding 1 has exactly {1, 0}.")
    for i in range(128):
        lo = mpmath.mpf(f32(off + (i << 16)))
        hi = mpmath.mpf(f32(off + ((i + 1) << 16)))
        if lo <= 1 < hi:
            invc = mpmath.mpf(1)
        else:
            invc = round_sig(1 / ((lo + hi) / 2), 24)
        print(f"    {{{hexd(invc)}, {hexd(-mpmath.log(invc))}}},")
    print("ln2, hi/lo:", hexd(mpmath.log(2)), hexd(round_sig(mpmath.log(2), 40)),
          hexd(mpmath.log(2) - round_sig(mpmath.log(2), 40)))


def exp2_table():
    print("// 2^(j/64)")
    for j in range(64):
        print(f"    {hexd(mpmath.power(2, mpmath.mpf(j) / 64))},")
    c = mpmath.log(2) / 64
    print("exp2 poly:", [hexd(c ** n / mpmath.factorial(n)) for n in range(1, 6)])


def sin_table():
    print("// sin(2 pi i / 256)")
    for i in range(256):
        print(f"    {hexd(mpmath.sin(2 * mpmath.pi * i / 256))},")
    print("sin poly:", [hexd(mpmath.mpf(s) / mpmath.factorial(n)) for s, n in ((-1, 3), (1, 5), (-1, 7))])
    print("cos poly:", [hexd(mpmath.mpf(s) / mpmath.factorial(n)) for s, n in ((-1, 2), (1, 4), (-1, 6))])
    inv = 1 / (2 * mpmath.pi)
    bits = int(mpmath.floor(inv * mpmath.power(2, 256)))
    words = [(bits >> (256 - 32 * (w + 1))) & 0xFFFFFFFF for w in range(8)]
    print("1/(2pi) words:", ", ".join(f"0x{w:08X}" for w in words))
    two_pi = 2 * mpmath.pi * mpmath.power(2, -128)
    hi = round_sig(two_pi, 53)
    print("2pi*2^-128 hi/lo:", hexd(hi), hexd(two_pi - hi))


def log_poly():
    print("log1p poly:", [hexd(mpmath.mpf((-1) ** (n + 1)) / n) for n in range(2, 9)])


log_table()
log_poly()
exp2_table()
sin_table()
