#!/usr/bin/env python3
"""Writes DesSBoxCircuits.h: each DES S-box as a circuit of AND, OR, XOR,
AND-NOT and NOT on whole words, for the bitsliced DES of Des.cpp, where each
bit of a word belongs to another block.

Each output bit of an S-box is a function of its six input bits. It is cut
on four of the inputs in turn, one level each, into a tree whose leaves are
functions of the two others. A cut on input s takes f's halves f0 (s = 0)
and f1 (s = 1) and makes f as the multiplexer f0 xor s (f0 xor f1) from
both halves (a Shannon decomposition), or from one half and their difference
g = f0 xor f1 as f0 xor (s and g) or f1 xor (g and not s) (the Davio forms),
whichever tree is the smallest. Every function already made (or its
complement) is used again, so the outputs share their leaves and subtrees.
For each output the leaf pair and the order of the four cutting inputs are
chosen so that the fewest new gates are made. Each circuit is checked here
over all 64 inputs, and again by the crypto tests."""
import itertools
import re
import sys

# FIPS 46-3, as Des.cpp holds them: row (b1 b6) times 16 plus column (b2..b5).
S = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]

# P, 1-based: bit k of f is bit P[k] of the S-boxes' output.
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]

ALL = (1 << 64) - 1
# Truth tables over the 64 inputs v = b1 b2 b3 b4 b5 b6 (b1 the high bit).
VAR = [sum(1 << v for v in range(64) if v >> (5 - k) & 1) for k in range(6)]


def output_table(box, bit):
    def value(v):
        row = (v >> 4 & 2) | (v & 1)
        return S[box][row * 16 + (v >> 1 & 15)] >> (3 - bit) & 1
    return sum(value(v) << v for v in range(64))


def cofactor(f, k, value):
    """f with input k fixed, as a table over all 64 inputs again."""
    shift = 1 << (5 - k)
    if value:
        half = f & VAR[k]
        return half | half >> shift
    half = f & ~VAR[k] & ALL
    return half | half << shift


def depends(f, k):
    return cofactor(f, k, 0) != cofactor(f, k, 1)


class Circuit:
    """Gates in order; each named by its truth table."""

    def __init__(self):
        self.names = {VAR[k]: "a%d" % (k + 1) for k in range(6)}
        self.gates = []

    def copy(self):
        c = Circuit()
        c.names = dict(self.names)
        c.gates = list(self.gates)
        return c

    def gate(self, table, expr):
        if table not in self.names:
            self.names[table] = "t%d" % len(self.gates)
            self.gates.append((self.names[table], expr, table))
        return table

    def NOT(self, a):
        return self.gate(~a & ALL, "~" + self.names[a])

    def AND(self, a, b):
        return self.gate(a & b, "%s & %s" % (self.names[a], self.names[b]))

    def ANDNOT(self, a, b):
        return self.gate(a & ~b & ALL, "%s & ~%s" % (self.names[a], self.names[b]))

    def OR(self, a, b):
        return self.gate(a | b, "%s | %s" % (self.names[a], self.names[b]))

    def XOR(self, a, b):
        return self.gate(a ^ b, "%s ^ %s" % (self.names[a], self.names[b]))

    def make(self, f, leaves, selectors):
        """f as a table whose gate exists afterwards; returns f."""
        if f in self.names:
            return f
        nf = ~f & ALL
        if nf in self.names:
            self.NOT(nf)
            return f
        p, q = leaves
        if not any(depends(f, k) for k in selectors):
            # A function of the leaf pair: one gate over its cofactors.
            for g in (p, q):
                f0, f1 = cofactor(f, g, 0), cofactor(f, g, 1)
                if f0 != f1:
                    return self.split(f, VAR[g], f0, f1, leaves, selectors)
            raise ValueError("constant output")
        s = next(k for k in selectors if depends(f, k))
        return self.split(f, VAR[s], cofactor(f, s, 0), cofactor(f, s, 1), leaves, selectors)

    def split(self, f, s, f0, f1, leaves, selectors):
        if f1 == ~f0 & ALL:
            self.XOR(self.make(f0, leaves, selectors), s)
        elif f0 == 0:
            self.AND(self.make(f1, leaves, selectors), s)
        elif f1 == 0:
            self.ANDNOT(self.make(f0, leaves, selectors), s)
        elif f1 == ALL:
            self.OR(self.make(f0, leaves, selectors), s)
        elif f0 == ALL:
            # ~s | f1 = ~(s & ~f1)
            self.NOT(self.ANDNOT(s, self.make(f1, leaves, selectors)))
        else:
            # f = f0 xor s (f0 xor f1) = f1 xor ~s (f0 xor f1): the cheaper
            # of the two Davio forms, or the multiplexer.
            how = decomposition(f0, f1, leaves, selectors)
            if how == "mux":
                a = self.make(f0, leaves, selectors)
                b = self.make(f1, leaves, selectors)
                self.XOR(a, self.AND(self.XOR(a, b), s))
            elif how == "positive":
                a = self.make(f0, leaves, selectors)
                self.XOR(a, self.AND(self.make(f0 ^ f1, leaves, selectors), s))
            else:
                b = self.make(f1, leaves, selectors)
                self.XOR(b, self.ANDNOT(self.make(f0 ^ f1, leaves, selectors), s))
        assert f in self.names
        return f


_estimates = {}


def estimate(f, leaves, selectors):
    """Gates of f's tree without sharing."""
    key = (f, leaves, selectors)
    if key not in _estimates:
        if f in VAR or (~f & ALL) in VAR:
            cost = 0 if f in VAR else 1
        elif not any(depends(f, k) for k in selectors):
            cost = 1
        else:
            s = next(k for k in selectors if depends(f, k))
            f0, f1 = cofactor(f, s, 0), cofactor(f, s, 1)
            if f1 == ~f0 & ALL:
                cost = 1 + estimate(f0, leaves, selectors)
            elif f0 == 0 or f1 == 0 or f1 == ALL:
                cost = 1 + estimate(f1 if f0 == 0 else f0, leaves, selectors)
            elif f0 == ALL:
                cost = 2 + estimate(f1, leaves, selectors)
            else:
                cost = min(options(f0, f1, leaves, selectors).values())
        _estimates[key] = cost
    return _estimates[key]


def options(f0, f1, leaves, selectors):
    g = estimate(f0 ^ f1, leaves, selectors)
    return {"mux": 3 + estimate(f0, leaves, selectors) + estimate(f1, leaves, selectors),
            "positive": 2 + estimate(f0, leaves, selectors) + g,
            "negative": 2 + estimate(f1, leaves, selectors) + g}


def decomposition(f0, f1, leaves, selectors):
    o = options(f0, f1, leaves, selectors)
    return min(o, key=o.get)


def box_circuit(box):
    best = None
    for order in itertools.permutations(range(4)):
        c = Circuit()
        outs = [None] * 4
        for bit in order:
            f = output_table(box, bit)
            trial = None
            for leaves in itertools.combinations(range(6), 2):
                rest = [k for k in range(6) if k not in leaves]
                for selectors in itertools.permutations(rest):
                    selectors = tuple(selectors)
                    t = c.copy()
                    t.make(f, leaves, selectors)
                    if trial is None or len(t.gates) < len(trial.gates):
                        trial = t
            c = trial
            outs[bit] = f
        c = prune(c, outs)
        if best is None or len(c.gates) < len(best[0].gates):
            best = (c, outs)
    return best


def prune(c, outs):
    """Drops the gates no output needs, and numbers the rest again."""
    by_name = {name: (expr, t) for name, expr, t in c.gates}
    needed = set()
    stack = [c.names[t] for t in outs]
    while stack:
        name = stack.pop()
        if name in needed or name not in by_name:
            continue
        needed.add(name)
        stack.extend(re.findall(r"t\d+", by_name[name][0]))
    kept = Circuit()
    renamed = {}
    for name, expr, t in c.gates:
        if name not in needed:
            continue
        renamed[name] = "t%d" % len(kept.gates)
        expr = re.sub(r"t\d+", lambda m: renamed[m.group(0)], expr)
        kept.names[t] = renamed[name]
        kept.gates.append((renamed[name], expr, t))
    return kept


def evaluate(c, table):
    env = {"a%d" % (k + 1): VAR[k] for k in range(6)}
    for name, expr, t in c.gates:
        env[name] = eval(re.sub(r"~(\w+)", r"(ALL ^ \1)", expr), {"ALL": ALL}, env) & ALL
        assert env[name] == t
    return env[c.names[table]]


def main(path):
    lines = [
        "// Generated by MakeDesSBoxCircuits.py: the eight DES S-boxes as gate",
        "// circuits on words whose bits belong to different blocks. Inputs a1..a6",
        "// are the S-box's six bits in the order of FIPS 46-3 (a1 and a6 the row);",
        "// the four output bits, o1 the high one, are xored into o1..o4.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace crypto::des_circuits {",
        "",
    ]
    total = 0
    for box in range(8):
        c, outs = box_circuit(box)
        for bit in range(4):
            assert evaluate(c, outs[bit]) == output_table(box, bit)
        total += len(c.gates)
        lines.append("// %d gates" % len(c.gates))
        lines.append("template <class W>")
        lines.append("[[gnu::always_inline]] inline void SBox%d(const W& a1, const W& a2, const W& a3, const W& a4, "
                     "const W& a5, const W& a6, W& o1, W& o2, W& o3, W& o4) {" % (box + 1))
        for name, expr, _ in c.gates:
            lines.append("  const W %s = %s;" % (name, expr))
        for bit in range(4):
            lines.append("  o%d ^= %s;" % (bit + 1, c.names[outs[bit]]))
        lines.append("}")
        lines.append("")
    # f(R, K) xored into L: E and P are only the choice of words.
    lines.append("// L ^= f(R, K): the word of bit i of R is r[i] (0 the first bit of FIPS 46-3),")
    lines.append("// and k holds the round key's 48 bits, each as a word of all ones or zeros.")
    lines.append("template <class W>")
    lines.append("[[gnu::always_inline]] inline void Feistel(const W* r, W* l, const uint64_t* k) {")
    for box in range(8):
        ins = ", ".join("r[%d] ^ k[%d]" % ((4 * box + j - 1) % 32, 6 * box + j) for j in range(6))
        outs = ", ".join("l[%d]" % P.index(4 * box + m + 1) for m in range(4))
        lines.append("  SBox%d(%s, %s);" % (box + 1, ins, outs))
    lines.append("}")
    lines.append("")
    lines.append("}  // namespace crypto::des_circuits")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d gates in all" % total)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "DesSBoxCircuits.h")
