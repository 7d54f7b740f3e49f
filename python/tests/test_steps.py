"""Image steps, care sets and the variable order, against brute force over
the truth tables of four variables."""

import itertools

import pytest
import vorna
from conftest import NAMES, assignments, build, formulas, holds, table, table_of


def exists_over(names, predicate, values):
    """Some values of the names, the others as given, satisfy the predicate."""
    for bits in itertools.product((False, True), repeat=len(names)):
        w = dict(values)
        w.update(zip(names, bits))
        if predicate(w):
            return True
    return False


# Pairs {current: next}: both next variables below their partners, one
# pair with b and d kept as they are, and a next variable above its partner.
PAIRS = [{"a": "c", "b": "d"}, {"a": "c"}, {"c": "a", "d": "b"}, {"b": "a"}]


@pytest.mark.parametrize("pairs", PAIRS, ids=str)
def test_image_and_preimage_against_brute_force(bdd, pairs):
    current, primed = list(pairs), list(pairs.values())

    def image(s, t, w):
        # exists current: s & t, read with the next variables at w's current values.
        at_next = {**w, **{n: w[c] for c, n in pairs.items()}}
        return exists_over(current, lambda u: holds(s, u) and holds(t, u), at_next)

    def preimage(s, t, w):
        # exists next: s with its current variables at the next values, & t.
        return exists_over(primed, lambda u: holds(s, {**u, **{c: u[n] for c, n in pairs.items()}}) and holds(t, u), w)

    fs = formulas(6, seed=41)
    for s, t in zip(fs, reversed(fs)):
        states, relation = build(bdd, s), build(bdd, t)
        assert table_of(bdd, bdd.image(states, relation, pairs)) == table(lambda w: image(s, t, w))
        assert table_of(bdd, bdd.preimage(states, relation, pairs)) == table(lambda w: preimage(s, t, w))


def quantified(names, predicate, values, universal):
    """Every (or some) values of the names, the others as given, satisfy the predicate."""
    results = []
    for bits in itertools.product((False, True), repeat=len(names)):
        results.append(predicate({**values, **dict(zip(names, bits))}))
    return all(results) if universal else any(results)


# The module functions' steps: (rename, qvars) as a program of the common
# interface gives them to image (the next variables c, d renamed to a, b
# after a and b are quantified out), and the reverse for preimage.
STEPS = [({"c": "a", "d": "b"}, {"a", "b"}), ({"c": "a"}, ["a"]), ({"b": "a", "a": "b"}, ["c"])]


@pytest.mark.parametrize("forall", [False, True])
@pytest.mark.parametrize("rename, qvars", STEPS, ids=str)
def test_the_module_functions_image_and_preimage_against_brute_force(bdd, rename, qvars, forall):
    qvars = sorted(qvars)

    def renamed(formula, w):
        # The formula with each variable k of rename read at rename[k]'s value.
        return holds(formula, {**w, **{k: w[v] for k, v in rename.items()}})

    def image(t, s, w):
        # rename applied after: w read through it, then the quantified conjunction.
        at = {**w, **{k: w[v] for k, v in rename.items()}}
        return quantified(qvars, lambda u: holds(t, u) and holds(s, u), at, forall)

    def preimage(t, s, w):
        return quantified(qvars, lambda u: holds(t, u) and renamed(s, u), w, forall)

    fs = formulas(6, seed=59)
    for t, s in zip(fs, reversed(fs)):
        trans, states = build(bdd, t), build(bdd, s)
        assert table_of(bdd, vorna.image(trans, states, rename, qvars, forall=forall)) == table(lambda w: image(t, s, w))
        assert table_of(bdd, vorna.preimage(trans, states, rename, qvars, forall)) == table(lambda w: preimage(t, s, w))


def test_the_module_steps_refuse_what_they_cannot_read(bdd):
    a = bdd.var("a")
    with vorna.BDD() as other:
        other.declare("a")
        with pytest.raises(ValueError, match="image: the functions belong to two BDD managers"):
            vorna.image(a, other.var("a"), {}, [])
    with pytest.raises(TypeError, match="preimage: give rename as a dict"):
        vorna.preimage(a, a, [("a", "b")], [])
    with pytest.raises(TypeError, match="image: rename maps names to names"):
        vorna.image(a, a, {"a": True}, [])


def nearest(care_table, x):
    """The assignment (as a table index) of care nearest to x, a difference
    at a variable nearer the root weighing more: NAMES[0] is the root and
    bit 0 of an index."""
    def distance(y):
        d = x ^ y
        return sum(1 << (len(NAMES) - 1 - i) for i in range(len(NAMES)) if d >> i & 1)

    return min((y for y in range(1 << len(NAMES)) if care_table >> y & 1), key=distance)


def test_constrain_and_restrict_against_brute_force(bdd):
    fs = formulas(10, depth=3, seed=43) + [("&", "a", ("~", "b")), ("|", "c", "d")]
    for f, care in itertools.product(fs, repeat=2):
        tf, tc = table(lambda v: holds(f, v)), table(lambda v: holds(care, v))
        g, c = build(bdd, f), build(bdd, care)
        constrained, restricted = bdd.constrain(g, c), bdd.restrict(g, c)
        if tc == 0:  # no care point: f itself
            assert constrained == g and restricted == g
            continue
        assert table_of(bdd, constrained) == sum(1 << x for x in range(1 << len(NAMES)) if tf >> nearest(tc, x) & 1)
        assert table_of(bdd, restricted) & tc == tf & tc
        assert bdd.support(restricted) <= bdd.support(g)


def test_restrict_drops_what_care_rules_out(bdd):
    a, b, c = bdd.var("a"), bdd.var("b"), bdd.var("c")
    assert bdd.restrict(a | b, ~a) == b
    assert bdd.constrain(a ^ b, a & ~c) == ~b


def test_reorder_keeps_every_function(bdd):
    fs = formulas(20, seed=47)
    built = [(build(bdd, f), table(lambda v, f=f: holds(f, v))) for f in fs]
    hashes = [hash(f) for f, _ in built]
    x = bdd.add_expr("a & ~d")
    for order in (["d", "c", "b", "a"], ["b", "d", "a", "c"], list(NAMES)):
        bdd.reorder(order)
        assert list(bdd.vars) == order and bdd.vars == {name: i for i, name in enumerate(order)}
        assert x.var == order[min(order.index("a"), order.index("d"))] and x.level == min(order.index("a"), order.index("d"))
        for (f, expected), h in zip(built, hashes):
            assert table_of(bdd, f) == expected and hash(f) == h
        # The same functions made again in the new order are equal to the kept ones.
        assert [build(bdd, f) for f in fs] == [f for f, _ in built]
        assert bdd.count(x, nvars=4) == sum(1 for v in assignments() if v["a"] and not v["d"])
