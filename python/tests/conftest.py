"""Fixtures of the Python package's tests, and the oracle: truth tables.

A truth table over the names (v0, ..., vn-1) is an int of 2**n bits: bit a
is the value under the assignment in which vi is bit i of a.  Tables are
computed here from Python's own Boolean operators; a Function's table is
read by walking its diagram (var, low, high) once per assignment, so a
comparison never trusts an operation of the library.
"""

import itertools
import random

import pytest
import vorna

NAMES = ("a", "b", "c", "d")


@pytest.fixture
def bdd():
    """An open manager with the variables of NAMES, closed afterwards."""
    with vorna.BDD() as manager:
        manager.declare(*NAMES)
        yield manager


def assignments(names=NAMES):
    """Every assignment of the names, as dicts, in the order of table bits."""
    for a in range(1 << len(names)):
        yield {name: bool(a >> i & 1) for i, name in enumerate(names)}


def table(predicate, names=NAMES):
    """The table of a Python predicate of an assignment dict."""
    return sum(1 << a for a, values in enumerate(assignments(names)) if predicate(values))


def value(bdd, f, values):
    """f under the assignment, read off the diagram node by node, as a walk
    written for the common interface reads it: low and high are the
    children of the node, and the walk applies each edge's complement."""
    negated = False
    while f.var is not None:
        negated ^= f.negated
        f = f.high if values[f.var] else f.low
    return (f == bdd.true) != negated


def table_of(bdd, f, names=NAMES):
    return table(lambda values: value(bdd, f, values), names)


# Random formulas: nested tuples over NAMES, built both as a Function (with
# the operators) and as a Python predicate (with Python's).
_BINARY = {
    "&": (lambda f, g: f & g, lambda p, q: p and q),
    "|": (lambda f, g: f | g, lambda p, q: p or q),
    "^": (lambda f, g: f ^ g, lambda p, q: p != q),
    "->": (lambda f, g: f.implies(g), lambda p, q: (not p) or q),
    "<->": (lambda f, g: f.equiv(g), lambda p, q: p == q),
}


def random_formula(rng, depth, names=NAMES):
    if depth == 0 or rng.random() < 0.2:
        return rng.choice(names + ("TRUE", "FALSE"))
    kind = rng.choice(("~", "ite") + tuple(_BINARY))
    if kind == "~":
        return ("~", random_formula(rng, depth - 1, names))
    arity = 3 if kind == "ite" else 2
    return (kind,) + tuple(random_formula(rng, depth - 1, names) for _ in range(arity))


def build(bdd, formula):
    if formula == "TRUE":
        return bdd.true
    if formula == "FALSE":
        return bdd.false
    if isinstance(formula, str):
        return bdd.var(formula)
    kind, *args = formula
    fs = [build(bdd, a) for a in args]
    if kind == "~":
        return ~fs[0]
    if kind == "ite":
        return bdd.ite(*fs)
    return _BINARY[kind][0](*fs)


def holds(formula, values):
    if formula in ("TRUE", "FALSE"):
        return formula == "TRUE"
    if isinstance(formula, str):
        return values[formula]
    kind, *args = formula
    if kind == "~":
        return not holds(args[0], values)
    if kind == "ite":
        return holds(args[1], values) if holds(args[0], values) else holds(args[2], values)
    return _BINARY[kind][1](*(holds(a, values) for a in args))


def formulas(count, depth=4, seed=17):
    rng = random.Random(seed)
    return [random_formula(rng, depth) for _ in range(count)]


def subsets(names=NAMES):
    return [set(c) for k in range(len(names) + 1) for c in itertools.combinations(names, k)]
