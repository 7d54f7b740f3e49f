"""Many managers in one process, against the rules of docs/python.md
("Many managers"): views of one session, each with its own variables and
levels, sharing the order and the functions."""

import gc
import pickle

import pytest
import vorna
from conftest import table, table_of


@pytest.fixture
def two():
    """Two open managers, a b c d in one and c a in the other (which shares
    their order: a, then c)."""
    m1, m2 = vorna.BDD(), vorna.BDD()
    m1.declare("a", "b", "c", "d")
    m2.declare("c", "a")
    yield m1, m2
    m1.close()
    m2.close()


def test_functions_over_the_same_names_are_the_same_functions(two):
    m1, m2 = two
    f1, f2 = m1.add_expr("a & ~c"), m2.add_expr("~c & a")
    assert f1 == f2 and hash(f1) == hash(f2) and not (f1 != f2)
    assert len({f1, f2}) == 1
    assert f1 <= m2.var("a") and m2.var("c") > m2.false and not (f1 < f2)
    assert f1.bdd is m1 and f2.bdd is m2
    assert f1 in m1 and f1 not in m2 and f2 in m2


def test_levels_are_ranks_among_the_managers_own_variables(two):
    m1, m2 = two
    assert m1.vars == {"a": 0, "b": 1, "c": 2, "d": 3}
    assert m2.vars == {"a": 0, "c": 1}  # the shared order: a before c
    f = m2.add_expr("~a & c")
    assert (f.level, f.low.level, f.high, f.negated) == (0, 1, m2.true, True)  # ~(a | ~c)
    assert m2.succ(f)[0] == 0 and m2.succ(m2.true) == (2, None, None)
    assert (m2.var_at_level(1), m2.level_of_var("c"), m2.level_of_var("b")) == ("c", 1, None)
    assert m1.level_of_var("c") == 2 and m1.add_expr("c").level == 2
    assert m2.support(f, as_levels=True) == {0, 1} and m1.support(m2.copy(f, m1), as_levels=True) == {0, 2}
    # A name new to the session comes last, in every manager that declares it.
    assert m2.add_var("e") == 2 and m1.add_var("e") == 4


def test_a_name_no_open_manager_holds_takes_the_next_level():
    keep = vorna.BDD()
    keep.declare("k")
    first = vorna.BDD()
    first.declare("x", "y", "z")
    first.close()  # x, y and z stay in the session, held by no manager
    with vorna.BDD() as third:
        third.declare("z", "new", "x")
        assert third.vars == {"z": 0, "new": 1, "x": 2}
        assert keep.vars == {"k": 0}
        assert third.add_expr("z & ~x").var == "z"
    keep.close()


def test_reorder_in_one_manager_shows_in_the_others_that_share_the_variables(two):
    m1, m2 = two
    f1, f2 = m1.add_expr("a & b | c & d"), m2.add_expr("a ^ c")
    m1.reorder(["d", "c", "b", "a"])
    assert list(m1.vars) == ["d", "c", "b", "a"] and m2.vars == {"c": 0, "a": 1}
    assert f2.var == "c" and f2.level == 0
    assert f1 == m1.add_expr("a & b | c & d") and f2 == m2.add_expr("c ^ a")
    # A manager's reorder keeps the variables it lacks where they are.
    m2.reorder({"a": 0, "c": 1})
    assert list(m1.vars) == ["d", "a", "b", "c"]


# Operations that make a function take their operands from one manager.
MIXED = [
    "f1 & f2", "f1 | f2", "f2 ^ f1", "f1.implies(f2)", "f1.equiv(f2)",
    "m1.ite(f1, f2, f1)", "m1.let({'a': f2}, f1)", "m1.exist('a', f2)", "m1.image(f2, f1, {'a': 'b'})",
    "m2.restrict(f2, f1)", "m1.count(f2)", "m1.support(f2)", "m1.succ(f2)", "m1.to_expr(f2)", "m1.dump('x.vbdd', f2)",
]


@pytest.mark.parametrize("code", MIXED)
def test_operations_across_managers_raise(two, code, tmp_path, monkeypatch):
    m1, m2 = two
    monkeypatch.chdir(tmp_path)
    f1, f2 = m1.add_expr("a & b"), m2.add_expr("c")
    with pytest.raises(ValueError, match=r"(belongs to another BDD manager|belong to two BDD managers).*copy"):
        eval(code, {"m1": m1, "m2": m2, "f1": f1, "f2": f2})


def test_copy_gives_the_same_function_to_another_manager(two):
    m1, m2 = two
    f = m1.add_expr("(a | b) & ~d")
    g = m1.copy(f, m2)
    assert g == f and g.bdd is m2 and g in m2
    # The variables m2 lacked, declared at their places in the shared order.
    assert m2.vars == {"a": 0, "b": 1, "c": 2, "d": 3}
    assert m1.copy(f, m1) == f and m2.copy(g, m1).bdd is m1
    assert table_of(m2, g, ("a", "b", "c", "d")) == table(lambda v: (v["a"] or v["b"]) and not v["d"], ("a", "b", "c", "d"))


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


def test_closing_one_manager_leaves_the_others(two):
    m1, m2 = two
    f1, f2 = m1.add_expr("a & d"), m2.add_expr("a | c")
    m1.close()
    with pytest.raises(RuntimeError, match="&: the function's BDD manager is closed"):
        f1 & f1
    with pytest.raises(RuntimeError, match="the function's BDD manager is closed"):
        f1 == f2
    assert m2.count(f2) == 3 and m2.vars == {"a": 0, "c": 1}
    assert m2.statistics()["managers"] == 1 and m2.add_var("d") == 2


def test_the_last_manager_to_close_ends_the_session():
    first = vorna.BDD()
    first.declare("x", "y")
    f = first.add_expr("x -> y")
    first.close()
    assert first.closed and repr(f) == "<vorna.Function of a closed BDD manager>"
    with vorna.BDD() as second:
        # A new session: no variable of the old one is left.
        assert second.statistics()["variables"] == 0 and second.statistics()["managers"] == 1
        second.declare("y", "x")
        assert second.vars == {"y": 0, "x": 1}
        with pytest.raises(RuntimeError, match="closed"):
            second.copy(f, second)


def test_managers_made_one_after_another_each_have_their_own_order():
    # A test module that makes a manager per test: each sees its own declarations.
    for order in (["x", "y", "z"], ["z", "y", "x"], ["y", "x", "z"]):
        bdd = vorna.BDD()
        bdd.declare(*order)
        assert list(bdd.vars) == order and bdd.add_expr(" & ".join(order)).var == order[0]
        del bdd  # collected at once: the session ends with it


def test_the_options_apply_when_the_session_starts():
    with vorna.BDD(block_size=1009, growth=True) as first:
        with vorna.BDD() as second, vorna.BDD(block_size=1009) as third:
            assert second.statistics()["managers"] == 3 and third.configure()["block_size"] == 1009
        with pytest.raises(ValueError, match="opened with block_size=1009"):
            vorna.BDD(block_size=2003)
        assert first.statistics()["managers"] == 1
    with vorna.BDD(block_size=2003) as fresh:
        assert fresh.configure()["block_size"] == 2003


def test_settings_are_the_sessions(two):
    m1, m2 = two
    assert m1.configure(reordering=True)["reordering"] is False
    assert m2.configure()["reordering"] is True


def test_functions_unpickle_into_the_newest_open_manager(two):
    m1, m2 = two
    data = pickle.dumps(m1.add_expr("a & b"))
    g = pickle.loads(data)
    assert g.bdd is m2 and g == m1.add_expr("a & b") and "b" in m2.vars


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


def test_a_manager_collected_in_a_cycle_releases_its_variables(two):
    m1, m2 = two
    class Keeper(vorna.BDD):
        pass

    third = Keeper()
    third.declare("q")
    third.kept = [third.var("q")]
    del third
    gc.collect()
    assert m1.statistics()["managers"] == 2
    with vorna.BDD() as fourth:
        fourth.declare("p", "q")  # q is held by no open manager: it comes after p
        assert fourth.vars == {"p": 0, "q": 1}


# ---- Python code that closes a manager in the middle of a call ------------------------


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
    "m._load(m._saved([('f', f)]), 'f', True)", "m.reorder(['b', 'a'])", "m.declare('z', 'y')",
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
            m = vorna.BDD()
            m.declare("a", "b")
            f = m.add_expr("a | ~b")
            Closer(m)
            gc.set_threshold(1 + attempt % 3)
            try:
                eval(code, {"m": m, "f": f})
            except RuntimeError as e:
                assert "closed" in str(e) or "ended" in str(e)
            finally:
                gc.set_threshold(*thresholds)
                gc.collect()
                m.close()
    finally:
        gc.set_threshold(*thresholds)
