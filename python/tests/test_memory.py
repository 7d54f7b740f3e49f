"""Memory: what Python refers to is kept through the session's collections
and sifts, what it drops is reclaimed, managers live as long as their
functions, and the memory limit is a MemoryError."""

import gc
import random
import weakref

import pytest
import vorna
from conftest import build, holds, random_formula, table, table_of

NAMES = tuple("v%d" % i for i in range(8))


def churn(bdd, rng, rounds):
    """Garbage: random functions, made and dropped at once."""
    for _ in range(rounds):
        build(bdd, random_formula(rng, 6, NAMES))


def test_functions_are_kept_through_collections_and_sifts():
    rng = random.Random(3)
    with vorna.BDD(block_size=1009) as bdd:
        bdd.declare(*NAMES)
        kept = []
        garbage = random.Random(4)
        for step in range(200):
            formula = random_formula(rng, 7, NAMES)
            f = build(bdd, formula)
            kept.append((f, hash(f), table(lambda v: holds(formula, v), NAMES)))
            churn(bdd, garbage, 2)
            if step % 50 == 49:
                bdd.collect_garbage()
                bdd.reorder()
        stats = bdd.statistics()
        assert stats["collections"] > 0 and stats["sifts"] == 4, stats
        index = {f: i for i, (f, _, _) in enumerate(kept)}
        rng = random.Random(3)
        for f, h, expected in kept:
            assert table_of(bdd, f, NAMES) == expected
            # The same function made again after the sifts: equal, with the same hash.
            again = build(bdd, random_formula(rng, 7, NAMES))
            assert again == f and hash(again) == h and kept[index[again]][0] == f


def test_dropped_functions_release_their_nodes():
    with vorna.BDD(block_size=1009, memory_limit=2 << 20) as bdd:
        bdd.declare(*NAMES)
        v = [bdd.var(n) for n in NAMES]
        big = bdd.false
        for i in range(len(v)):
            for j in range(i + 1, len(v)):
                big ^= v[i] & v[j] & ~v[(i + j) % len(v)]
        size = len(big)
        small = v[0] & ~v[1]
        del big
        bdd.collect_garbage()
        # Left: the nodes of small and the variables' own nodes, which the manager keeps.
        assert bdd.statistics()["nodes"] <= len(small) + len(NAMES) < size
        # The session collects by itself too, once its records fill (here
        # under its memory limit).
        collections = bdd.statistics()["collections"]
        garbage = random.Random(5)
        for _ in range(10000):
            churn(bdd, garbage, 1)
            if bdd.statistics()["collections"] > collections:
                break
        assert bdd.statistics()["collections"] > collections
        assert table_of(bdd, small, NAMES) == table(lambda x: x["v0"] and not x["v1"], NAMES)


def test_functions_keep_their_manager_alive():
    def make():
        manager = vorna.BDD()
        manager.declare("x", "y")
        return manager.var("x") & manager.var("y")

    f = make()
    assert f.bdd.count(f) == 1 and not f.bdd.closed
    g = f.bdd.exist("x", f)
    assert g == f.bdd.var("y")
    manager = weakref.ref(f.bdd)
    del f, g  # the last references: the manager goes, and its session with it
    assert manager() is None
    with vorna.BDD() as other:
        assert other.vars == {} and other.statistics()["variables"] == 0


class Keeper(vorna.BDD):
    """A manager that keeps things as attributes: a subclass has a __dict__."""


@pytest.mark.parametrize("through", ["the manager", "a function"])
def test_an_unreachable_manager_in_a_cycle_is_collected(through):
    first = Keeper()
    first.declare("x")
    # Only the cycle collector frees a cycle: a function refers to its manager.
    first.kept = first if through == "the manager" else [first.var("x") & first.true]
    gone = weakref.ref(first)
    del first
    with vorna.BDD() as second:
        second.declare("y")
        assert second.vars == {"y": 0}
        gc.collect()
        assert gone() is None and second.vars == {"y": 0}


def test_the_memory_limit_is_a_memory_error_and_the_session_goes_on():
    with vorna.BDD(memory_limit=6_000_000) as bdd:
        names = ["q%d" % i for i in range(64)]
        bdd.declare(*names)
        x = [bdd.var(n) for n in names]
        small = x[0] & x[1]
        with pytest.raises(MemoryError, match="memory limit"):
            f = bdd.true
            for i in range(32):  # x == y with every x above every y: 3 * 2^i nodes
                f &= x[i].equiv(x[32 + i])
        assert small == bdd.var("q0") & bdd.var("q1")
        assert bdd.count(small | x[2]) == 5


def test_statistics_count_what_happens(bdd):
    before = bdd.statistics()
    f = bdd.add_expr("a & b | (c ^ d)")
    after = bdd.statistics()
    assert after["op_cache_lookups"] > before["op_cache_lookups"]
    assert after["nodes"] > before["nodes"] and len(f) > 2
    assert after["variables"] == 4 and after["functions"] == before["functions"] + 1
    assert all(isinstance(v, (int, float)) and v >= 0 for v in after.values())


def test_tens_of_thousands_of_variables_each_with_its_level():
    # Far past the root table's first chunks (a handle per variable) and the
    # variable tables' first growths.
    n = 30000
    with vorna.BDD() as bdd:
        names = ["v%d" % i for i in range(n)]
        bdd.declare(*names[: n // 2])
        for name in names[n // 2:]:
            bdd.add_var(name)
        assert len(bdd.vars) == n
        for i in range(0, n, 997):
            assert bdd.level_of_var(names[i]) == i and bdd.var_at_level(i) == names[i]
        f = bdd.var(names[0]) & ~bdd.var(names[-1])
        assert bdd.count(f) == 1 and f.support == {names[0], names[-1]}
