"""The names and shapes of the common Python BDD interface: the manager's
methods and properties, apply's operators, the function's attributes, and a
program written for that interface with only its import changed."""

import warnings

import pytest
import vorna
from conftest import NAMES, assignments, table, table_of

# apply(op, u, v, w) against Python's own operators: (names, arity, meaning).
OPERATORS = [
    (("~", "not", "!"), 1, lambda p, q, r: not p),
    (("and", "&", "&&", "/\\"), 2, lambda p, q, r: p and q),
    (("or", "|", "||", "\\/"), 2, lambda p, q, r: p or q),
    (("xor", "^", "#"), 2, lambda p, q, r: p != q),
    (("implies", "=>", "->"), 2, lambda p, q, r: (not p) or q),
    (("equiv", "<=>", "<->"), 2, lambda p, q, r: p == q),
    (("diff", "-"), 2, lambda p, q, r: p and not q),
    (("ite",), 3, lambda p, q, r: q if p else r),
]


@pytest.mark.parametrize("names, arity, meaning", OPERATORS, ids=[n[0] for n, _, _ in OPERATORS])
def test_apply_knows_every_operator_name(bdd, names, arity, meaning):
    u, v, w = bdd.add_expr("a | b"), bdd.add_expr("b ^ c"), bdd.var("d")
    expected = table(lambda x: meaning(x["a"] or x["b"], x["b"] != x["c"], x["d"]))
    for name in names:
        assert table_of(bdd, bdd.apply(name, *(u, v, w)[:arity])) == expected, name


def test_apply_quantifies_over_a_cube(bdd):
    f = bdd.add_expr("a & b | c")
    cube = bdd.cube(["a", "c"])
    for name, universal in (("exists", False), ("\\E", False), ("forall", True), ("\\A", True)):
        assert bdd.apply(name, cube, f) == bdd.quantify(f, ["a", "c"], forall=universal)
    assert bdd.quantify(f, {"c"}) == bdd.exist(["c"], f) == f.exist("c") == bdd.add_expr("a & b | TRUE")
    assert bdd.quantify(f, ("c",), forall=True) == bdd.forall("c", f) == f.forall("c") == bdd.add_expr("a & b")


def test_variables_levels_and_constants():
    bdd = vorna.BDD({"y": 1, "x": 0, "z": 2})
    assert bdd.vars == bdd.var_levels == {"x": 0, "y": 1, "z": 2}
    assert bdd.add_var("w") == 3 and bdd.add_var("x") == 0 and bdd.add_var("x", 0) == 0
    assert bdd.add_var("v", 1) == 1  # inserted: the others from level 1 on go one down
    assert list(bdd.vars) == ["x", "v", "y", "z", "w"]
    assert (bdd.level_of_var("z"), bdd.level_of_var("nothing"), bdd.var_at_level(4)) == (3, None, "w")
    assert bdd.true == ~bdd.false and bdd.true.var is None and bdd.false.level == 5
    assert bdd.cube({"x": True, "y": False}) == bdd.add_expr("x & ~y") and bdd.cube({}) == bdd.true
    bdd.close()


def test_function_attributes(bdd):
    f = bdd.add_expr("a & (b | ~c)")
    assert (f.var, f.level, f.low, f.high) == ("a", 0, bdd.false, bdd.add_expr("b | ~c"))
    assert f.support == {"a", "b", "c"} and f.dag_size == len(f) == 4
    assert f.bdd is bdd and f in bdd
    assert f.count() == bdd.count(f) == 3 and f.count(nvars=5) == 12
    assert f.pick() in ({"a": True, "b": True, "c": False}, {"a": True, "b": True, "c": True},
                        {"a": True, "b": False, "c": False})
    assert f.to_expr() == bdd.to_expr(f)
    assert f.let(a=True) == bdd.add_expr("b | ~c") == f.let(a=bdd.true) and f.let(b="a") == bdd.add_expr("a & (a | ~c)")
    assert f.let() == f
    assert (f.implies(bdd.var("a")), f.equiv(f)) == (bdd.true, bdd.true)


def test_len_and_containment_of_the_manager(bdd):
    assert len(bdd) == 0
    f = bdd.add_expr("a & b")
    assert len(bdd) == len(f) == 3 and f in bdd
    with vorna.BDD() as other:
        other.declare("a", "b")
        assert bdd.copy(f, other) in other
        with pytest.raises(ValueError, match="in: the function belongs to another BDD manager"):
            f in other


def test_configure_returns_the_settings_before(bdd):
    before = bdd.configure(reordering=True)
    assert before["reordering"] is False and before["garbage_collection"] is True
    assert bdd.configure(reordering=False)["reordering"] is True
    assert bdd.configure(max_memory=before["max_memory"])["max_memory"] == before["max_memory"]
    with pytest.warns(RuntimeWarning, match="max_cache_hard tunes CUDD's tables"):
        bdd.configure(max_cache_hard=2**20)
    assert set(bdd.configure()) == {"reordering", "garbage_collection", "max_memory", "block_size",
                                    "growth", "max_growth", "max_swaps", "max_sift_seconds", "sift_converge"}


def test_statistics_have_the_common_keys(bdd):
    f = bdd.add_expr("a ^ b ^ c")
    s = bdd.statistics()
    assert s["n_vars"] == 4 and s["n_nodes"] == s["nodes"] >= len(f) and s["peak_nodes"] >= s["n_nodes"]
    assert s["mem"] > 0 and s["n_reorderings"] == 0 and s["functions"] == 1
    bdd.reorder(["d", "c", "b", "a"])
    s = bdd.statistics()
    assert s["n_reorderings"] == 1 and s["reordering_time"] > 0


# The names of the C library's time: (key, its value from the other statistics).
DEPRECATED_STATISTICS = [
    ("generations", lambda s: s["collections"]),
    ("generation_seconds", lambda s: s["collection_seconds"]),
    ("moves", lambda s: 0),
    ("move_seconds", lambda s: 0),
    ("nodes_fortified", lambda s: 0),
    ("node_blocks", lambda s: 1),
    ("unique_table_size", lambda s: 0),
    ("unique_table_added", lambda s: s["nodes_made"]),
    ("unique_table_compares", lambda s: 0),
    ("find_or_add_calls", lambda s: 0),
    ("ite_cache_size", lambda s: 0),
    ("ite_cache_lookups", lambda s: 0),
    ("ite_cache_hits", lambda s: 0),
    ("ite_cache_overwrites", lambda s: 0),
    ("roots", lambda s: 3),  # a & b (twice), ~(a & b), c
]


def test_names_of_the_c_librarys_time_are_deprecated(bdd):
    with pytest.warns(DeprecationWarning, match="BDD: ite_cache_size is ignored"):
        vorna.BDD(ite_cache_size=1009).close()
    with pytest.warns(DeprecationWarning, match="configure: ite_cache_size is deprecated and ignored"):
        bdd.configure(ite_cache_size=5)
    kept = [bdd.add_expr("a & b"), bdd.add_expr("b & a"), bdd.add_expr("~(a & b)"), bdd.var("c")]
    bdd.collect_garbage()
    s = bdd.statistics()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        current = {key: s[key] for key in s if key not in dict(DEPRECATED_STATISTICS) and key != "managers"}
    assert current["collections"] == 1 and current["functions"] == len(kept)
    for key, value in DEPRECATED_STATISTICS:
        with pytest.warns(DeprecationWarning, match="statistics: '%s' is deprecated" % key):
            assert s[key] == value(current), key
        with pytest.warns(DeprecationWarning):
            assert s.get(key) == value(current), key
    with pytest.warns(DeprecationWarning, match="'managers' is deprecated"):
        open_now = s["managers"]
    with vorna.BDD() as other, pytest.warns(DeprecationWarning):
        assert other.statistics()["managers"] == open_now + 1


def test_incref_and_decref_are_checks_only(bdd):
    f = bdd.var("a")
    bdd.incref(f)
    bdd.decref(f)
    bdd.decref(f)
    assert f == bdd.var("a")
    with pytest.raises(TypeError):
        bdd.incref(3)


def test_the_module_functions_beside_the_class(bdd):
    f = bdd.add_expr("a & ~b | c")
    vorna.reorder(bdd, {"c": 0})
    assert list(bdd.vars) == ["c", "a", "b", "d"]
    vorna.reorder(bdd)  # sifting
    assert table_of(bdd, f) == table(lambda v: v["a"] and not v["b"] or v["c"])
    with vorna.BDD() as other:
        other.declare("z", "b")
        vorna.copy_vars(bdd, other)
        # The variables other lacks, after its own, in bdd's order.
        assert list(other.vars) == ["z", "b"] + [n for n in bdd.vars if n != "b"]
        g = vorna.copy_bdd(f, other)
        assert g.bdd is other and table_of(other, g) == table(lambda v: v["a"] and not v["b"] or v["c"])
    assert vorna.copy_bdd(f, bdd) == f
    with pytest.raises(TypeError, match="copy_vars: expected two vorna.BDD managers"):
        vorna.copy_vars(bdd, None)


# find_or_add(var, low, high) is ite(var, high, low): (var, low, high, meaning).
NODES = [
    ("a", "b", "c", lambda v: v["c"] if v["a"] else v["b"]),
    ("b", "~c", "c", lambda v: v["c"] if v["b"] else not v["c"]),
    ("a", "FALSE", "~d", lambda v: v["a"] and not v["d"]),
    ("c", "d", "d", lambda v: v["d"]),  # equal children: no node
]


def test_find_or_add_makes_the_node(bdd):
    for var, low, high, meaning in NODES:
        u = bdd.find_or_add(var, bdd.add_expr(low), bdd.add_expr(high))
        assert table_of(bdd, u) == table(meaning), (var, low, high)
    for var, low, high, error, words in [
        ("c", "a", "d", ValueError, "'c' is at level 2 and must lie above both children, which are at levels 0 and 3"),
        ("d", "TRUE", "d", ValueError, "must lie above both children"),
        ("e", "a", "b", ValueError, "unknown variable 'e'"),
    ]:
        with pytest.raises(error, match=words):
            bdd.find_or_add(var, bdd.add_expr(low), bdd.add_expr(high))
    with pytest.raises(TypeError, match="find_or_add: expected a vorna.Function, not int"):
        bdd.find_or_add("a", 0, bdd.true)


def test_ref_counts_the_function_objects_of_a_function(bdd):
    f = bdd.add_expr("a & b")
    same = f
    assert f.ref == 1 and same.ref == 1  # one object, two Python references
    g = bdd.var("b") & bdd.var("a")
    assert f.ref == g.ref == 2 and (~f).ref == 1 and bdd.true.ref == 1
    with vorna.BDD() as other:
        other.declare("a", "b")
        h = bdd.copy(f, other)
        assert (f.ref, h.ref) == (2, 1)  # each manager counts its own
    del g
    assert f.ref == 1


def test_collect_garbage_frees_what_no_function_holds(bdd):
    kept = bdd.add_expr("a & b | c & d")
    for i in range(200):
        bdd.add_expr("(a ^ b) & (c | d) | ~a & d") if i % 2 else bdd.add_expr("a | (b ^ (c & d))")
    before = bdd.statistics()["n_nodes"]
    bdd.collect_garbage()
    # Left: the nodes of kept, and the variables' own nodes, which the manager keeps.
    assert bdd.statistics()["n_nodes"] <= len(kept) + len(bdd.vars) < before
    bdd.assert_consistent()
    assert table_of(bdd, kept) == table(lambda v: v["a"] and v["b"] or v["c"] and v["d"])


def test_assert_consistent_walks_every_function_held(bdd):
    fs = [bdd.add_expr(e) for e in ("a & ~b", "~(c ^ d) | a", "TRUE", "FALSE", "b -> d")]
    bdd.assert_consistent()
    bdd.reorder(["d", "b", "c", "a"])
    bdd.assert_consistent()
    assert len(fs) == 5


def test_add_int_is_the_function_of_a_number(bdd):
    f = bdd.add_expr("a | ~d")
    assert bdd._add_int(int(f)) == f and bdd._add_int(-int(f)) == ~f and bdd._add_int(1) == bdd.true
    with pytest.raises(ValueError, match="^_add_int: no function numbered 123456789"):
        bdd._add_int(123456789)


def test_pick_iter_over_care_vars_that_leave_out_the_support(bdd):
    f = bdd.add_expr("a & ~b")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        got = list(bdd.pick_iter(f, care_vars=["c"]))
    assert got == [{"a": True, "b": False, "c": False}, {"a": True, "b": False, "c": True}]
    assert bdd.pick(f, care_vars=set()) == {"a": True, "b": False}


# A program written for the common interface (a fixed point: the states a
# counter reaches), with only the import line changed.
PROGRAM = r'''
from vorna import BDD

bdd = BDD()
bdd.declare('x0', 'x0p', 'x1', 'x1p')
# a 2-bit counter: x' = x + 1, and the primed variables renamed back
trans = bdd.add_expr(r"(x0p <=> ~x0) /\ (x1p <=> (x1 # x0))")
init = bdd.add_expr(r"~x0 /\ ~x1")
prime = {'x0': 'x0p', 'x1': 'x1p'}
unprime = {v: k for k, v in prime.items()}
reached, frontier = init, init
while frontier != bdd.false:
    next_ = bdd.exist(['x0', 'x1'], frontier & trans)
    next_ = bdd.let(unprime, next_)
    frontier = next_ & ~reached
    reached = reached | next_
count = bdd.count(reached, nvars=2)
solutions = list(bdd.pick_iter(reached, care_vars=['x0', 'x1']))
expr = bdd.to_expr(bdd.add_expr(r"\E x1: x0 \/ x1"))
u = bdd.add_expr(r'x0 /\ x1')
level, low, high = bdd.succ(u)
'''


def test_a_program_of_the_common_interface_runs():
    names = {}
    exec(PROGRAM, names)
    assert names["count"] == 4 and len(names["solutions"]) == 4
    assert names["expr"] == "TRUE" and names["level"] == 0 and names["low"] == names["bdd"].false
    names["bdd"].close()


def test_the_support_as_levels_and_succ_agree(bdd):
    for a in assignments(NAMES[:3]):
        cube = bdd.cube(a)
        assert bdd.support(cube, as_levels=True) == {0, 1, 2} and bdd.succ(cube)[0] == 0
