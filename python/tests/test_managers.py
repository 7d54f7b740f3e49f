"""Many managers in one process, against the rules of docs/python.md
("Many managers"): each manager has a session of its own, with its own
variables, order, node counts, settings and memory; copy rebuilds a
function in another manager, and the functions of two managers never mix."""

import gc
import os
import pickle
import weakref

import pytest
import vorna
from conftest import NAMES, build, formulas, holds, table, table_of


@pytest.fixture
def two():
    """Two open managers over the same names, in opposite orders."""
    m1, m2 = vorna.BDD(), vorna.BDD()
    m1.declare(*NAMES)
    m2.declare(*reversed(NAMES))
    yield m1, m2
    m1.close()
    m2.close()


def pairs(bdd, n):
    """x_i <-> y_i for every i: at most 3n + 1 nodes with each y beside its
    x, more than 2^n with every x above every y."""
    f = bdd.true
    for i in range(n):
        f &= bdd.var("x%d" % i).equiv(bdd.var("y%d" % i))
    return f


# ---- each manager its own session ---------------------------------------------------


def test_opposite_orders_give_each_manager_its_own_diagrams_counts_and_sifts():
    n = 8
    interleaved = [name for i in range(n) for name in ("x%d" % i, "y%d" % i)]
    apart = ["x%d" % i for i in range(n)] + ["y%d" % i for i in range(n)]
    with vorna.BDD() as small, vorna.BDD() as large:
        small.declare(*interleaved)
        large.declare(*reversed(apart))
        f, g = pairs(small, n), pairs(large, n)
        assert (list(small.vars), list(large.vars)) == (interleaved, apart[::-1])
        assert len(f) <= 3 * n + 1 < 2**n < len(g)
        assert len(small) == len(f) and len(large) == len(g)
        assert small.statistics()["nodes"] < large.statistics()["nodes"]
        # Sifting one manager changes its order and sizes alone.
        large.reorder()
        assert len(g) <= 3 * n + 1 and large.statistics()["sifts"] == 1
        assert list(small.vars) == interleaved and len(f) <= 3 * n + 1 and small.statistics()["sifts"] == 0
        names = tuple(interleaved)
        expected = table(lambda v: all(v["x%d" % i] == v["y%d" % i] for i in range(n)), names)
        assert table_of(small, f, names) == table_of(large, g, names) == expected


def test_levels_are_each_managers_own(two):
    m1, m2 = two
    assert m1.vars == {"a": 0, "b": 1, "c": 2, "d": 3} and m2.vars == {"d": 0, "c": 1, "b": 2, "a": 3}
    f1, f2 = m1.add_expr("~a & c"), m2.add_expr("~a & c")
    assert (f1.var, f1.level, f2.var, f2.level) == ("a", 0, "c", 1)
    assert m1.support(f1, as_levels=True) == {0, 2} and m2.support(f2, as_levels=True) == {1, 3}
    assert m1.succ(m1.true) == (4, None, None) and m2.var_at_level(0) == "d"
    # A name new to a manager takes the next level there, whatever the other has.
    assert m2.add_var("e") == 4 and "e" not in m1.vars and m1.add_var("e", 0) == 0
    assert m1.level_of_var("a") == 1 and m2.level_of_var("a") == 3


def test_a_manager_opened_after_another_closed_has_only_its_own_variables():
    first = vorna.BDD()
    first.declare("x", "y", "z")
    first.close()
    with vorna.BDD() as second:
        second.declare("z", "new", "x")
        assert second.vars == {"z": 0, "new": 1, "x": 2} and second.statistics()["variables"] == 3
        assert second.add_expr("z & ~x").var == "z"


def test_managers_made_one_after_another_each_have_their_own_order():
    # A test module that makes a manager per test: each sees its own declarations.
    for order in (["x", "y", "z"], ["z", "y", "x"], ["y", "x", "z"]):
        bdd = vorna.BDD()
        bdd.declare(*order)
        assert list(bdd.vars) == order and bdd.add_expr(" & ".join(order)).var == order[0]
        del bdd  # collected at once, and its session with it


def test_each_manager_has_its_own_options_and_settings():
    with vorna.BDD(block_size=1009, memory_limit=50_000_000) as first, vorna.BDD(growth=False) as second:
        assert (first.configure()["block_size"], first.configure()["max_memory"]) == (1009, 50_000_000)
        assert second.configure()["block_size"] == 16384 and second.configure()["max_memory"] != 50_000_000
        assert (first.configure()["growth"], second.configure()["growth"]) == (True, False)
        assert first.configure(reordering=True, max_growth=1.5)["reordering"] is False
        assert (second.configure()["reordering"], second.configure()["max_growth"]) == (False, 1.2)
        assert first.configure()["reordering"] is True


def test_closing_a_manager_ends_its_session_and_gives_its_memory_back():
    def resident():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    with vorna.BDD() as other:
        other.declare("a", "b")
        kept = other.add_expr("a ^ b")
        start = resident()
        big = vorna.BDD(memory_limit=600_000_000)
        n = 18
        big.declare(*("x%d" % i for i in range(n)), *("y%d" % i for i in range(n)))
        f = pairs(big, n)  # some 3 * 2^18 nodes, every x above every y
        grown = resident() - start
        assert grown > 30_000_000, grown
        big.close()
        # AddressSanitizer holds freed memory back (its quarantine), so the
        # process keeps it there.
        if "libasan" not in os.environ.get("LD_PRELOAD", ""):
            assert resident() - start < grown / 3, (resident() - start, grown)
        with pytest.raises(RuntimeError, match="closed"):
            len(f)
        assert table_of(other, kept, ("a", "b")) == table(lambda v: v["a"] != v["b"], ("a", "b"))


def test_closing_one_manager_leaves_the_others(two):
    m1, m2 = two
    f1, f2 = m1.add_expr("a & d"), m2.add_expr("a | c")
    m1.close()
    with pytest.raises(RuntimeError, match="&: the function's BDD manager is closed"):
        f1 & f1
    with pytest.raises(RuntimeError, match="the function's BDD manager is closed"):
        f1 == f2
    with pytest.raises(RuntimeError, match="closed"):
        m1.copy(f1, m2)
    assert m2.count(f2) == 3 and list(m2.vars) == ["d", "c", "b", "a"] and m2.add_var("e") == 4


# ---- functions of two managers never mix --------------------------------------------


# Operations that take functions of one manager only.
MIXED = [
    "f1 & f2", "f1 | f2", "f2 ^ f1", "f1.implies(f2)", "f1.equiv(f2)", "f1 <= f2", "f2 > f1",
    "m1.ite(f1, f2, f1)", "m1.apply('and', f1, f2)", "m1.apply('or', f2, f1)", "m1.apply('not', f2)",
    "m1.let({'a': f2}, f1)", "m1.let({'a': 'b'}, f2)", "m1.exist('a', f2)", "m1.image(f2, f1, {'a': 'b'})",
    "m2.restrict(f2, f1)", "m1.count(f2)", "m1.support(f2)", "m1.succ(f2)", "m1.to_expr(f2)",
    "m1.dump('x.vbdd', f2)", "m1.dump('x.json', [f1, f2])", "f2 in m1", "m1.find_or_add('a', f2, f2)",
    "vorna.image(f1, f2, {'b': 'a'}, ['a'])",
]


@pytest.mark.parametrize("code", MIXED)
def test_operations_across_managers_raise(two, code, tmp_path, monkeypatch):
    m1, m2 = two
    monkeypatch.chdir(tmp_path)
    f1, f2 = m1.add_expr("a & b"), m2.add_expr("c")
    with pytest.raises(ValueError, match=r"(belongs to another BDD manager|belong to two BDD managers|"
                                         r"functions of this BDD manager).*copy"):
        eval(code, {"m1": m1, "m2": m2, "f1": f1, "f2": f2, "vorna": vorna})
    assert not os.path.exists("x.vbdd") and not os.path.exists("x.json")


def test_functions_of_two_managers_are_never_equal(two):
    m1, m2 = two
    f1, f2 = m1.add_expr("a & ~c"), m2.add_expr("~c & a")
    assert f1 != f2 and not (f1 == f2) and m1.true != m2.true
    assert len({f1, f2, m2.copy(f2, m1)}) == 2  # a set may hold functions of both
    assert f1 in m1 and f2 in m2 and m1.copy(f1, m2) == f2


# ---- copy --------------------------------------------------------------------------


def test_copy_rebuilds_functions_in_another_order_and_back(two):
    m1, m2 = two
    for formula in formulas(40, depth=5, seed=23):
        f = build(m1, formula)
        g = m1.copy(f, m2)
        expected = table(lambda v: holds(formula, v))
        assert g.bdd is m2 and table_of(m2, g) == expected and table_of(m1, f) == expected
        assert m2.copy(g, m1) == f and vorna.copy_bdd(g, m1) == f
    assert m1.copy(m1.true, m2) == m2.true and m1.copy(m1.false, m2) == m2.false
    f = m1.add_expr("a | d")
    assert m1.copy(f, m1) == f and m1.copy(f, m1).bdd is m1


def test_copy_declares_the_variables_the_other_manager_lacks():
    with vorna.BDD() as source, vorna.BDD() as target:
        source.declare("p", "q", "r", "s")
        target.declare("s", "z")
        f = source.add_expr("(r | p) & ~s")  # the support in the source's order: p, r, s
        g = source.copy(f, target)
        # Those target lacked come after its own, in the source's order; q, outside the support, does not.
        assert list(target.vars) == ["s", "z", "p", "r"]
        names = ("p", "r", "s")
        assert table_of(target, g, names) == table(lambda v: (v["r"] or v["p"]) and not v["s"], names)
        vorna.copy_vars(source, target)
        assert list(target.vars) == ["s", "z", "p", "r", "q"]


def test_len_counts_the_nodes_of_the_functions_the_manager_holds(two):
    m1, m2 = two
    assert len(m1) == 0
    x = m1.var("a")
    assert len(m1) == 2  # a's node and the terminal
    f = x & m1.var("b")  # f's own node of a, and b's node: b's function itself is dropped
    assert len(m1) == 4 and len(m2) == 0
    g = m1.copy(f, m2)
    assert len(m2) == 3
    del f, g
    assert len(m1) == 2 and len(m2) == 0


# ---- pickles ------------------------------------------------------------------------


def test_unpickled_functions_come_back_in_a_new_manager_of_their_own(two, tmp_path):
    m1, m2 = two
    f, g = m2.add_expr("a & ~b"), m2.add_expr("c -> d")
    alone = pickle.loads(pickle.dumps(f))
    both = pickle.loads(pickle.dumps([f, g]))
    for u in [alone] + both:
        assert u.bdd is not m1 and u.bdd is not m2 and list(u.bdd.vars) == list(m2.vars)
    assert both[0].bdd is both[1].bdd and alone.bdd is not both[0].bdd
    assert table_of(alone.bdd, alone) == table(lambda v: v["a"] and not v["b"])
    assert table_of(both[1].bdd, both[1]) == table(lambda v: not v["c"] or v["d"])
    # load reads a pickle into its own manager.
    path = tmp_path / "f.p"
    m2.dump(path, [f, g])
    assert m1.load(path) == [m2.copy(f, m1), m2.copy(g, m1)]
    for u in [alone] + both:
        u.bdd.close()


# ---- closing, and Python code run in the middle of a call ----------------------------


def test_closing_a_manager_while_it_enumerates_raises_at_the_next_step(two):
    m1, m2 = two
    f = m1.add_expr("a | b | c")
    seen = []
    with pytest.raises(RuntimeError, match="closed"):
        for assignment in m1.pick_iter(f):
            seen.append(assignment)
            m1.close()
    assert len(seen) == 1
    # The other manager's enumeration is unharmed by it.
    assert len(list(m2.pick_iter(m2.add_expr("a ^ c")))) == 2


def test_a_manager_collected_in_a_cycle_ends_its_session(two):
    m1, m2 = two

    class Keeper(vorna.BDD):
        pass

    third = Keeper()
    third.declare("q")
    third.kept = [third.var("q")]
    gone = weakref.ref(third)
    del third
    gc.collect()
    assert gone() is None
    assert m1.count(m1.add_expr("a | b")) == 3 and list(m2.vars) == ["d", "c", "b", "a"]


def test_an_iterator_that_closes_the_manager_mid_call_raises(two):
    m1, _ = two
    f = m1.add_expr("a & b")

    def names():
        yield "a"
        m1.close()
        yield "b"

    with pytest.raises(RuntimeError, match="exist: the BDD manager is closed"):
        m1.exist(names(), f)


def test_a_str_subclass_is_looked_up_without_its_own_hash(two):
    m1, _ = two

    class Loud(str):
        def __hash__(self):
            m1.close()
            return str.__hash__(self)

        __eq__ = str.__eq__

    f = m1.add_expr("a & b")
    assert m1.exist(Loud("a"), f) == m1.var("b") and m1.exist([Loud("a"), Loud("b")], f) == m1.true
    m1.declare(Loud("e"))
    assert type(next(iter(m1.vars))) is str and not m1.closed


CALLS = [
    "m.succ(f)", "m.support(f)", "m.vars", "m.exist(['a'], f)", "m.let({'a': 'b'}, f)", "m.to_expr(f)",
    "m.count(f)", "list(m.pick_iter(f))", "m._json_nodes([f, ~f])", "m.statistics()", "f.support", "m.copy(f, m)",
    "m.copy(f, o)", "m._load(m._saved([('f', f)]), 'f', True)", "m.reorder(['b', 'a'])", "m.declare('z', 'y')",
    "m.groups", "m.apply('and', f, f)", "m.let({'a': f}, f)",
]


@pytest.mark.parametrize("code", CALLS)
def test_a_finalizer_that_closes_the_manager_mid_call_never_harms(code):
    # Garbage in a cycle whose finalizer closes the manager, and a collection
    # at nearly every allocation: each call either works or raises
    # RuntimeError, and never reads what the close released.
    class Closer:
        def __init__(self, m):
            self.m, self.me = m, self

        def __del__(self):
            self.m.close()

    thresholds = gc.get_threshold()
    try:
        for attempt in range(20):
            m, o = vorna.BDD(), vorna.BDD()
            m.declare("a", "b")
            f = m.add_expr("a | ~b")
            Closer(m)
            gc.set_threshold(1 + attempt % 3)
            try:
                eval(code, {"m": m, "o": o, "f": f})
            except RuntimeError as e:
                assert "closed" in str(e)
            finally:
                gc.set_threshold(*thresholds)
                gc.collect()
                m.close()
                o.close()
    finally:
        gc.set_threshold(*thresholds)
