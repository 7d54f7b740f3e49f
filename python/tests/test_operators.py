"""Operators, quantifiers and the function objects' own attributes, against
truth tables."""

import pytest
import vorna
from conftest import NAMES, build, formulas, holds, subsets, table, table_of


@pytest.mark.parametrize("formula", formulas(60), ids=str)
def test_random_formulas_have_their_truth_tables(bdd, formula):
    f = build(bdd, formula)
    assert table_of(bdd, f) == table(lambda v: holds(formula, v))
    assert f.negated == (not holds(formula, dict.fromkeys(NAMES, True)))


def copy_node_by_node(u, target, done):
    """u rebuilt in the manager target from its nodes, as a program written
    for the common interface copies: each node is ite(var, high, low) of its
    children, negated when the edge to it is."""
    if u.var is None:
        return target.true if u == u.bdd.true else target.false
    key = int(u) if not u.negated else -int(u)  # the node, whichever edge reaches it
    if key not in done:
        low, high = copy_node_by_node(u.low, target, done), copy_node_by_node(u.high, target, done)
        done[key] = target.ite(target.var(u.var), high, low)
    return ~done[key] if u.negated else done[key]


def test_walks_written_for_the_common_interface_see_the_functions(bdd):
    # Each node of a function in turn, in a manager of the opposite order:
    # the copy is built from low, high and negated alone.
    fs = [(f, build(bdd, f)) for f in formulas(40, seed=5)]
    fs += [(("~", "a"), ~bdd.var("a")), (("~", ("&", "a", "b")), ~(bdd.var("a") & bdd.var("b")))]
    with vorna.BDD({name: len(NAMES) - 1 - i for i, name in enumerate(NAMES)}) as other:
        done = {}
        for formula, f in fs:
            copy = copy_node_by_node(f, other, done)
            assert table_of(other, copy) == table(lambda v: holds(formula, v)), formula


def test_equal_functions_are_equal_and_hash_alike(bdd):
    # Pairs of formulas for the same function, built by different operators.
    a, b, c = bdd.var("a"), bdd.var("b"), bdd.var("c")
    pairs = [
        (a & (b | c), (a & b) | (a & c)),
        (~(a & b), ~a | ~b),
        (a ^ b ^ c, bdd.ite(a, ~(b ^ c), b ^ c)),
        (a.implies(b), ~a | b),
        (a.equiv(b), ~(a ^ b)),
        (bdd.true, a | ~a),
        (bdd.false, a & ~a),
    ]
    for f, g in pairs:
        assert f == g and not (f != g)
        assert hash(f) == hash(g)
    assert len({f for f, _ in pairs} | {g for _, g in pairs}) == len(pairs)
    assert a != b and hash(a) != hash(b)


def test_comparisons_are_implication_as_for_sets(bdd):
    # f <= g when every assignment of f satisfies g, as a set is a subset.
    fs = formulas(14, depth=3, seed=23) + ["TRUE", "FALSE", "a", ("&", "a", "b"), ("|", "a", "c")]
    built = [(build(bdd, f), table(lambda v, f=f: holds(f, v))) for f in fs]
    for f, tf in built:
        for g, tg in built:
            leq, geq = tf & ~tg == 0, tg & ~tf == 0
            assert ((f <= g), (f >= g), (f < g), (f > g)) == (leq, geq, leq and tf != tg, geq and tf != tg)


@pytest.mark.parametrize("quantified", subsets(), ids=lambda s: ",".join(sorted(s)) or "none")
def test_exist_and_forall_over_every_subset(bdd, quantified):
    def over(values, combine):
        # Every assignment of the quantified names, the others as given.
        results = []
        for bits in range(1 << len(quantified)):
            w = dict(values)
            w.update({name: bool(bits >> i & 1) for i, name in enumerate(sorted(quantified))})
            results.append(holds(formula, w))
        return combine(results)

    for formula in formulas(8, seed=len(quantified)):
        f = build(bdd, formula)
        assert table_of(bdd, bdd.exist(quantified, f)) == table(lambda v: over(v, any))
        assert table_of(bdd, bdd.forall(quantified, f)) == table(lambda v: over(v, all))


def test_one_name_may_be_a_str(bdd):
    f = bdd.var("a") & bdd.var("b")
    assert bdd.exist("a", f) == bdd.var("b")
    assert bdd.forall("a", f) == bdd.false


def test_attributes_of_a_function(bdd):
    a, b = bdd.var("a"), bdd.var("b")
    f = a & ~b
    #   ~ a        a & ~b is the complemented edge to the node of ~a | b
    #    / \       (then edges are never complemented): its else child is
    #   1   b      true, its then child b; low and high are those children,
    #              and negated says that the edge to them is complemented
    assert (f.var, f.level, f.negated) == ("a", 0, True)
    assert (f.low, f.high) == ((~f).low, (~f).high) == (bdd.true, b)
    assert (f.high.var, f.high.level) == ("b", 1)
    assert (a.low, a.high, (~a).low, (~a).high, (~a).negated) == (bdd.false, bdd.true, bdd.false, bdd.true, True)
    assert len(f) == f.dag_size == 3  # a, b and the terminal
    assert (bdd.true.var, bdd.true.level, len(bdd.true)) == (None, len(NAMES), 1)
    assert bdd.true.low is None and bdd.false.high is None
    # A root is complemented exactly when its function is false with every
    # variable true.
    assert (f.high.negated, (~f).negated, bdd.false.negated, bdd.true.negated) == (False, False, True, False)
    assert bdd.succ(f) == bdd.succ(~f) == (0, bdd.true, b) and bdd.succ(bdd.true) == (len(NAMES), None, None)
    assert f.bdd is bdd and f in bdd
    assert list(bdd.vars) == list(NAMES)
    assert bdd.support(f) == f.support == {"a", "b"} and bdd.support(bdd.true) == set()
    assert bdd.support(f, as_levels=True) == {0, 1}


def test_functions_are_immutable_values(bdd):
    import copy

    f = bdd.var("a") | bdd.var("c")
    assert copy.copy(f) is f and copy.deepcopy(f) is f
    g = f
    g &= bdd.var("b")  # a new function; f is unchanged
    assert f == bdd.var("a") | bdd.var("c") and g != f
    assert "top variable 'a'" in repr(f) and repr(bdd.false) == "<vorna.Function FALSE>"
