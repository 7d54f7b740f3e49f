"""Reordering: sifting (reorder()), orders given as a dict of some or all
variables, groups, and automatic reordering (configure(reordering=True)).
After every change of order every function is the function it was (truth
tables, or integer arithmetic for the adder), the levels are a permutation
and agree with each other, and groups stay together in their order."""

import pickle
import random

import pytest
import vorna
from conftest import build, holds, random_formula, table, table_of

NAMES = tuple("v%d" % i for i in range(6))


def levels_agree(bdd):
    """The manager's levels are 0 to n - 1, and every way of reading them
    says the same."""
    levels = bdd.vars
    assert sorted(levels.values()) == list(range(len(levels)))
    assert list(levels.values()) == list(range(len(levels)))  # in the order of the levels
    for name, level in levels.items():
        assert bdd.level_of_var(name) == level and bdd.var_at_level(level) == name
        assert bdd.var(name).level == level and bdd.succ(bdd.var(name))[0] == level


def pairs(bdd, n):
    """x_i <-> y_i for every i, with every x above every y: more than 2^n
    nodes in this order, 3n + 1 with each y beside its x."""
    xs = ["x%d" % i for i in range(n)]
    ys = ["y%d" % i for i in range(n)]
    bdd.declare(*xs, *ys)
    f = bdd.true
    for x, y in zip(xs, ys):
        f &= bdd.var(x).equiv(bdd.var(y))
    return f


# ---- sifting ---------------------------------------------------------------------------


def test_sifting_makes_a_bad_order_small_and_keeps_every_function():
    rng = random.Random(11)
    with vorna.BDD() as bdd:
        f = pairs(bdd, 8)
        others = [random_formula(rng, 5, ("x0", "y0", "x3", "y5", "y7")) for _ in range(10)]
        kept = [(build(bdd, g), g) for g in others]
        hashes = [hash(g) for g, _ in kept]
        numbers = [int(g) for g, _ in kept]
        before = len(f)
        assert before > 2**8
        bdd.reorder()
        assert len(f) <= 3 * 8 + 1 < before
        levels_agree(bdd)
        for x in range(8):  # each pair side by side
            assert abs(bdd.level_of_var("x%d" % x) - bdd.level_of_var("y%d" % x)) == 1
        assert bdd.count(f) == 2**8
        names = ("x0", "y0", "x3", "y5", "y7")
        for (g, formula), h, number in zip(kept, hashes, numbers):
            assert table_of(bdd, g, names) == table(lambda v: holds(formula, v), names)
            assert hash(g) == h and int(g) == number and bdd.add_expr("@%d" % number) == g
        s = bdd.statistics()
        assert s["sifts"] == 1 and s["n_reorderings"] == 1 and s["sift_seconds"] > 0
        assert s["reordering_time"] >= s["sift_seconds"]


def test_functions_stay_what_they_were_through_sifts_and_orders_of_some_variables():
    # Random functions, then, in turn, a random order of some variables and
    # a sift; exist and let with the same names (resolved once by the
    # manager) before and after, all against truth tables.
    rng = random.Random(5)
    with vorna.BDD() as bdd:
        bdd.declare(*NAMES)
        formulas = [random_formula(rng, 6, NAMES) for _ in range(25)]
        kept = [(build(bdd, f), table(lambda v, f=f: holds(f, v), NAMES)) for f in formulas]
        quantified = ["v1", "v4"]
        definitions = {"v0": "v5", "v2": True}
        for step in range(8):
            if step % 2 == 0:
                chosen = rng.sample(NAMES, rng.randint(1, len(NAMES)))
                levels = rng.sample(range(len(NAMES)), len(chosen))
                bdd.reorder(dict(zip(chosen, levels)))
                assert all(bdd.level_of_var(name) == level for name, level in zip(chosen, levels))
            else:
                bdd.reorder()
            levels_agree(bdd)
            for f, expected in kept:
                assert table_of(bdd, f, NAMES) == expected
                exists = table(lambda v: any(holds_table(expected, dict(v, v1=p, v4=q))
                                             for p in (False, True) for q in (False, True)), NAMES)
                assert table_of(bdd, bdd.exist(quantified, f), NAMES) == exists
                let = table(lambda v: holds_table(expected, dict(v, v0=v["v5"], v2=True)), NAMES)
                assert table_of(bdd, bdd.let(definitions, f), NAMES) == let


def holds_table(t, values):
    """The value of a truth table over NAMES under an assignment."""
    return bool(t >> sum(1 << i for i, name in enumerate(NAMES) if values[name]) & 1)


@pytest.mark.parametrize("order, expected", [
    # a dict of some variables: those at their levels, the others in their order in the levels left
    ({"d": 0}, ["d", "a", "b", "c"]),
    ({"a": 3}, ["b", "c", "d", "a"]),
    ({"c": 0, "a": 2}, ["c", "b", "a", "d"]),
    ({"b": 3, "d": 1, "c": 0}, ["c", "d", "a", "b"]),
    ({}, ["a", "b", "c", "d"]),
    # every variable, in a dict or a sequence
    ({"d": 0, "c": 1, "b": 2, "a": 3}, ["d", "c", "b", "a"]),
    (("b", "a", "d", "c"), ["b", "a", "d", "c"]),
])
def test_an_order_of_some_variables_keeps_the_others_in_their_order(bdd, order, expected):
    f = bdd.add_expr("(a & b) | (c ^ ~d)")
    t = table_of(bdd, f)
    bdd.reorder(order)
    assert list(bdd.vars) == expected and table_of(bdd, f) == t


def test_a_dict_is_read_by_its_levels_not_by_the_order_of_its_keys(bdd):
    bdd.reorder({"a": 3, "b": 2, "c": 1, "d": 0})
    first = bdd.vars
    bdd.reorder(list("abcd"))
    bdd.reorder({"d": 0, "c": 1, "b": 2, "a": 3})
    assert bdd.vars == first and list(first) == ["d", "c", "b", "a"]


def test_sifting_one_manager_leaves_another_alone():
    with vorna.BDD() as first, vorna.BDD() as second:
        f = pairs(first, 6)
        g = pairs(second, 6)  # the same names, the same bad order, a session of its own
        order, before = list(second.vars), len(g)
        first.reorder()
        assert len(f) <= 3 * 6 + 1 < before
        levels_agree(first)
        assert list(second.vars) == order and len(g) == before and second.statistics()["sifts"] == 0
        second.reorder()
        levels_agree(second)
        assert len(g) <= 3 * 6 + 1 and first.count(f) == second.count(g) == 2**6


# ---- groups ----------------------------------------------------------------------------


def test_groups_stay_together_in_their_order_through_sifts():
    with vorna.BDD() as bdd:
        f = pairs(bdd, 6)
        # Each x with the next x: sifting must keep them side by side, x_i above x_i+1.
        groups = [("x0", "x1"), ("x2", "x3", "x4")]
        for g in groups:
            bdd.group(*g)
        assert bdd.groups == groups
        bdd.reorder()
        levels_agree(bdd)
        for g in groups:
            levels = [bdd.level_of_var(name) for name in g]
            assert levels == list(range(levels[0], levels[0] + len(g)))
        assert bdd.count(f) == 2**6
        assert len(f) < 3 * 2**6 - 1  # still a better order


@pytest.mark.parametrize("order", [
    ["b", "a", "c", "d"],      # the group's inner order changed
    ["a", "c", "b", "d"],      # split
    {"b": 3},                  # split by a dict of one variable
])
def test_an_order_that_splits_a_group_is_refused_and_changes_nothing(bdd, order):
    bdd.group("a", "b")
    f = bdd.add_expr("a & ~c | d")
    with pytest.raises(ValueError, match=r"reorder: the order splits the group \('a', 'b'\)"):
        bdd.reorder(order)
    assert list(bdd.vars) == ["a", "b", "c", "d"] and table_of(bdd, f) == table(lambda v: v["a"] and not v["c"] or v["d"])
    bdd.reorder(["c", "a", "b", "d"])  # the group moved as a whole
    assert list(bdd.vars) == ["c", "a", "b", "d"]
    with pytest.raises(ValueError, match=r"add_var: the order splits the group"):
        bdd.add_var("e", 2)
    assert bdd.level_of_var("e") == 4  # declared, at the next level


def test_a_variable_is_in_one_group_at_most(bdd):
    bdd.group("b", "a")  # in their order, a above b, whatever the arguments' order
    assert bdd.groups == [("a", "b")]
    with pytest.raises(ValueError, match=r"group: 'b' is in the group \('a', 'b'\) already"):
        bdd.group("b", "c")
    bdd.group("c")  # one variable: nothing to keep together
    bdd.group()
    assert bdd.groups == [("a", "b")]


def test_groups_are_each_managers_own():
    with vorna.BDD() as first, vorna.BDD() as second:
        first.declare("x", "y", "z")
        second.declare("x", "y", "z")
        first.group("x", "y")
        assert first.groups == [("x", "y")] and second.groups == []
        with pytest.raises(ValueError, match="splits the group"):
            first.reorder(["x", "z", "y"])
        second.reorder(["x", "z", "y"])  # nothing keeps x and y together in second
        second.group("z", "y")
        assert list(second.vars) == ["x", "z", "y"] and second.groups == [("z", "y")]
        assert list(first.vars) == ["x", "y", "z"] and first.groups == [("x", "y")]


def test_a_pickled_manager_keeps_its_groups():
    with vorna.BDD() as bdd:
        bdd.declare("a", "b", "c", "d")
        bdd.group("b", "c")
        data = pickle.dumps(bdd)
    copy = pickle.loads(data)
    try:
        assert list(copy.vars) == ["a", "b", "c", "d"] and copy.groups == [("b", "c")]
    finally:
        copy.close()


# ---- automatic reordering ------------------------------------------------------------


def adder(bdd, n):
    """The sum bits of a + b, n bits each, every a above every b: in that
    order the carries' diagrams grow as 2^n."""
    a = [bdd.var("a%d" % i) for i in range(n)]
    b = [bdd.var("b%d" % i) for i in range(n)]
    carry, sums = bdd.false, []
    for i in range(n):
        sums.append(a[i] ^ b[i] ^ carry)
        carry = (a[i] & b[i]) | (carry & (a[i] ^ b[i]))
    return sums + [carry]


def check_adder(bdd, bits, n, rng):
    for _ in range(200):
        x, y = rng.randrange(2**n), rng.randrange(2**n)
        values = {"a%d" % i: bool(x >> i & 1) for i in range(n)}
        values.update({"b%d" % i: bool(y >> i & 1) for i in range(n)})
        got = sum(int(bdd.let(values, f) == bdd.true) << i for i, f in enumerate(bits))
        assert got == x + y


# n = 10: the carry's conjunction alone passes the session's first
# threshold for a sift, which the live nodes do not reach.
@pytest.mark.parametrize("reordering, n", [(False, 14), (True, 14), (True, 10)])
def test_an_adder_with_every_a_above_every_b_gets_small_with_automatic_reordering(reordering, n):
    with vorna.BDD() as bdd:
        bdd.declare(*("a%d" % i for i in range(n)), *("b%d" % i for i in range(n)))
        assert bdd.configure(reordering=reordering)["reordering"] is False  # off when a manager starts
        bits = adder(bdd, n)
        stats = bdd.statistics()
        if reordering:
            assert stats["sifts"] >= 1 and len(bdd) <= 2**n // 4
        else:
            assert stats["sifts"] == 0 and len(bdd) >= 2**n
        levels_agree(bdd)
        check_adder(bdd, bits, n, random.Random(n))
        assert bdd.configure(reordering=False)["reordering"] is reordering


def test_a_long_operation_whose_nodes_die_ends_with_automatic_reordering_on():
    # The relational product makes more nodes than the first threshold for
    # a sift, nearly all dead by the time the session stops the operation:
    # the collection leaves too few for a sift, and the run goes on.
    n = 16
    with vorna.BDD() as bdd:
        g, h = bdd.true, bdd.true
        bdd.declare(*("x%d" % i for i in range(n)), *("y%d" % i for i in range(n)))
        for i in range(n):
            if i < n // 2:
                g &= bdd.var("x%d" % i).equiv(bdd.var("y%d" % i))
            else:
                h &= bdd.var("x%d" % i).equiv(bdd.var("y%d" % i))
        bdd.configure(reordering=True)
        assert vorna.image(g, h, {}, ["x%d" % i for i in range(n)]) == bdd.true
        assert bdd.exist(["x%d" % i for i in range(n // 2)], g & h) == h
        levels_agree(bdd)


def test_automatic_reordering_keeps_groups_and_levels_agree_after_every_operation():
    n = 12
    with vorna.BDD() as bdd:
        names = [("a%d" % i) for i in range(n)] + [("b%d" % i) for i in range(n)]
        bdd.declare(*names)
        bdd.group("a0", "a1", "a2")
        bdd.configure(reordering=True, max_growth=1.5)
        a = [bdd.var("a%d" % i) for i in range(n)]
        b = [bdd.var("b%d" % i) for i in range(n)]
        carry, bits = bdd.false, []
        for i in range(n):
            bits.append(a[i] ^ b[i] ^ carry)
            carry = (a[i] & b[i]) | (carry & (a[i] ^ b[i]))
            levels_agree(bdd)
            start = bdd.level_of_var("a0")
            assert [bdd.level_of_var("a%d" % k) for k in range(3)] == [start, start + 1, start + 2]
        assert bdd.statistics()["sifts"] >= 1
        check_adder(bdd, bits + [carry], n, random.Random(1))


def test_sifting_settings_are_each_managers_own():
    with vorna.BDD() as first, vorna.BDD() as second:
        before = first.configure(reordering=True, max_growth=1.1, max_swaps=1000, max_sift_seconds=2.5,
                                 sift_converge=True)
        assert (before["max_growth"], before["max_swaps"], before["max_sift_seconds"], before["sift_converge"]) == \
            (1.2, 0, 0.0, True)
        now = first.configure()
        assert (now["reordering"], now["max_growth"], now["max_swaps"], now["max_sift_seconds"],
                now["sift_converge"]) == (True, 1.1, 1000, 2.5, True)
        other = second.configure()
        assert (other["reordering"], other["max_growth"], other["max_swaps"]) == (False, 1.2, 0)
        # All or nothing: a bad value leaves every setting as it was.
        with pytest.raises(ValueError, match="max_growth must be at least 1"):
            first.configure(max_swaps=5, max_growth=0.9)
        assert first.configure()["max_swaps"] == 1000
    with vorna.BDD() as fresh:
        assert fresh.configure()["reordering"] is False and fresh.configure()["max_growth"] == 1.2
