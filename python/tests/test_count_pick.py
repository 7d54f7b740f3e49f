"""Exact counts and the enumeration of assignments, against brute force."""

import itertools

import pytest
import vorna
from conftest import NAMES, assignments, build, formulas, holds


def satisfying(formula, names):
    return [v for v in assignments(names) if holds(formula, v)]


@pytest.mark.parametrize("formula", formulas(40, seed=5), ids=str)
def test_count_and_pick_iter_against_brute_force(bdd, formula):
    f = build(bdd, formula)
    every = satisfying(formula, NAMES)
    # Over the support: the assignments of all names, each cut down to it.
    support = bdd.support(f)
    expected = {sorted_items({n: v[n] for n in support}) for v in every}
    assert bdd.count(f) == len(expected)
    assert bdd.count(f, nvars=len(NAMES)) == len(every)
    assert bdd.count(f, nvars=len(support) + 70) == len(expected) << 70

    assert sorted(map(sorted_items, bdd.pick_iter(f))) == sorted(expected)
    over_names = bdd.pick_iter(f, care_vars=NAMES)
    assert sorted(map(sorted_items, over_names)) == sorted(map(sorted_items, every))
    one = bdd.pick(f)
    assert (one is None) == (not every) and (one is None or sorted_items(one) in expected)
    # pick is pick_iter's first assignment, care_vars or not.
    for care in (None, ["d"], NAMES):
        assert bdd.pick(f, care_vars=care) == next(bdd.pick_iter(f, care_vars=care), None)
    # care_vars that leave out support variables: those are assigned too.
    partial = support | {"d"}
    expected = {sorted_items({n: v[n] for n in partial}) for v in every}
    assert sorted(map(sorted_items, bdd.pick_iter(f, care_vars=["d"]))) == sorted(expected)


@pytest.mark.parametrize("extra", [0, 100], ids=["few variables", "many more variables than the support"])
def test_counts_over_any_number_of_variables(extra):
    # The count is made over the session's positions when it has few more
    # than the support, else over the support: both against brute force.
    with vorna.BDD() as bdd:
        bdd.declare(*NAMES)
        bdd.declare(*("pad%d" % i for i in range(extra)))
        for formula in formulas(25, seed=29):
            f = build(bdd, formula)
            every = satisfying(formula, NAMES)
            k = len(bdd.support(f))
            assert bdd.count(f, nvars=len(NAMES)) == len(every)
            assert bdd.count(f) == len(every) >> (len(NAMES) - k)
            m = k + 3 + extra  # over m variables: the brute-force count scaled by 2^(m - 4), exactly
            assert bdd.count(f, nvars=m) == (len(every) << m) >> len(NAMES)


def sorted_items(d):
    return tuple(sorted(d.items()))


def test_counts_are_exact_beyond_any_float():
    with vorna.BDD() as bdd:
        names = ["x%d" % i for i in range(300)]
        bdd.declare(*names)
        x = [bdd.var(n) for n in names]
        # Variables far apart in the order, with free positions between them.
        f = (x[3] | x[150]) & ~x[299]
        assert bdd.count(f) == 3
        assert bdd.count(f, nvars=300) == 3 * 2**297
        parity = bdd.false
        for v in x:
            parity ^= v
        assert bdd.count(parity) == 2**299
        # 2^19999 has 6021 decimal digits, past Python's default limit for int(str).
        assert bdd.count(bdd.true, nvars=20000) == 2**20000
        assert bdd.count(parity, nvars=20000) == 2**19999


def test_pick_iter_yields_dicts_in_the_variable_order(bdd):
    f = bdd.add_expr("b & ~d")
    got = list(bdd.pick_iter(f, care_vars=["d", "b", "a"]))
    assert got == [{"a": False, "b": True, "d": False}, {"a": True, "b": True, "d": False}]
    assert [list(g) for g in got] == [["a", "b", "d"]] * 2
    assert bdd.pick(bdd.false) is None and list(bdd.pick_iter(bdd.false)) == []
    assert list(bdd.pick_iter(bdd.true)) == [{}]


def test_pick_iter_is_lazy_and_survives_collections_and_sifts():
    # Between two assignments the program makes garbage, collects and
    # sifts; the iterator holds functions, not raw nodes.
    with vorna.BDD(block_size=1009) as bdd:
        names = ["v%d" % i for i in range(12)]
        bdd.declare(*names)
        v = [bdd.var(n) for n in names]
        f = (v[0] ^ v[5]) & (v[3] | v[11])
        seen = []
        for k, assignment in enumerate(bdd.pick_iter(f)):
            seen.append(assignment)
            churn(bdd, v)
            bdd.collect_garbage()
            bdd.reorder(names[k:] + names[:k])
        assert bdd.statistics()["collections"] > 0 and bdd.statistics()["orders"] > 0
        brute = [dict(zip(["v0", "v3", "v5", "v11"], bits)) for bits in itertools.product((False, True), repeat=4)]
        brute = [w for w in brute if (w["v0"] != w["v5"]) and (w["v3"] or w["v11"])]
        assert sorted(map(sorted_items, seen)) == sorted(map(sorted_items, brute))


def churn(bdd, v):
    g = bdd.false
    for i in range(len(v)):
        for j in range(i + 1, len(v)):
            g = (g ^ (v[i] & v[j])) | (v[(i * 7 + j) % len(v)] & ~g)
