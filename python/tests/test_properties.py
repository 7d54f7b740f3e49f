"""Properties over random inputs, with Hypothesis (Debian's
python3-hypothesis; the file is skipped without it): expressions in any
spelling of either convention against truth tables, to_expr read back,
and random managers over the same names, each in its own order, that copy
and reorder, against truth
tables.  The example counts are kept modest, so that the suite stays fast."""

import random

import pytest
import vorna
from conftest import NAMES, build, holds, random_formula, table, table_of

pytest.importorskip("hypothesis")
from hypothesis import given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

# ---- random formulas in either convention's spelling --------------------------------

# Spellings of each operator in the two conventions; a text mixes them freely.
SPELLINGS = {"~": ("~", "!"), "&": ("&", "&&", "/\\"), "|": ("|", "||", "\\/"), "^": ("^", "#"),
             "->": ("->", "=>"), "<->": ("<->", "<=>")}
# Binding strength in add_expr's grammar.
STRENGTH = {"<->": 1, "->": 2, "|": 4, "^": 4, "&": 5}


def written(formula, choose, parenthesize_all):
    """The formula as text, each operator in a chosen spelling, with every
    parenthesis (parenthesize_all) or only those that both conventions need."""
    if isinstance(formula, str):
        return choose(("TRUE", "True")) if formula == "TRUE" else choose(("FALSE", "False")) if formula == "FALSE" else formula
    kind, *args = formula
    if kind == "~":
        inner = written(args[0], choose, parenthesize_all)
        return choose(SPELLINGS["~"]) + (inner if isinstance(args[0], str) or args[0][0] in ("~", "ite") else "(" + inner + ")")
    if kind == "ite":
        return "ite(%s)" % ", ".join(written(a, choose, parenthesize_all) for a in args)
    parts = []
    for side, a in enumerate(args):
        text = written(a, choose, parenthesize_all)
        if not isinstance(a, str) and a[0] in STRENGTH and (parenthesize_all or needs_parentheses(kind, a[0], side)):
            text = "(" + text + ")"
        parts.append(text)
    return (" %s " % choose(SPELLINGS[kind])).join(parts)


def needs_parentheses(parent, child, side):
    if STRENGTH[child] < STRENGTH[parent]:
        return True
    if STRENGTH[child] > STRENGTH[parent]:
        return False
    if {parent, child} == {"|", "^"} or parent == "->":
        return True  # never mixed, never chained: either would be ambiguous
    return side == 1  # left-grouping


formula_strategy = st.recursive(
    st.sampled_from(NAMES + ("TRUE", "FALSE")),
    lambda inner: st.one_of(
        st.tuples(st.just("~"), inner),
        st.tuples(st.sampled_from(sorted(STRENGTH)), inner, inner),
        st.tuples(st.just("ite"), inner, inner, inner),
    ),
    max_leaves=12,
)


@settings(max_examples=150, deadline=None)
@given(formula=formula_strategy, spelling=st.randoms(use_true_random=False), minimal=st.booleans())
def test_random_formulas_in_any_spelling_have_their_truth_tables(formula, spelling, minimal):
    text = written(formula, spelling.choice, parenthesize_all=not minimal)
    with vorna.BDD() as bdd:
        bdd.declare(*NAMES)
        assert table_of(bdd, bdd.add_expr(text)) == table(lambda v: holds(formula, v)), text


@settings(max_examples=60, deadline=None)
@given(formula=formula_strategy)
def test_to_expr_reads_back_the_same_function(formula):
    with vorna.BDD() as bdd:
        bdd.declare(*NAMES)
        f = build(bdd, formula)
        assert bdd.add_expr(bdd.to_expr(f)) == f


# ---- random managers, random functions: never a wrong result ------------------------


@settings(max_examples=25, deadline=None)
@given(seed=st.integers(0, 2**32 - 1))
def test_random_managers_agree_with_truth_tables(seed):
    rng = random.Random(seed)
    names = ("a", "b", "c", "d", "e")
    managers = []
    for _ in range(3):
        m = vorna.BDD()
        m.declare(*rng.sample(names, rng.randint(2, len(names))))
        managers.append(m)
    made = []  # (function, its manager, formula)
    for _ in range(30):
        step = rng.random()
        m = rng.choice(managers)
        own = tuple(m.vars)
        if step < 0.5:
            formula = random_formula(rng, 3, own)
            made.append((build(m, formula), m, formula))
        elif step < 0.7 and made:
            f, _, formula = rng.choice(made)
            made.append((f.bdd.copy(f, m), m, formula))
        elif step < 0.85:
            order = list(own)
            rng.shuffle(order)
            m.reorder(order)
        else:
            m.declare(rng.choice(names))
    for f, m, formula in made:
        own = tuple(m.vars)
        assert f.bdd is m and f.support <= set(own) and list(own) == sorted(own, key=m.level_of_var)
        assert table_of(m, f, names) == table(lambda v, formula=formula: holds(formula, v), names)
        assert f.level == (m.level_of_var(f.var) if f.var is not None else len(own))
    for (f, m, p), (g, n, q) in zip(made, made[1:]):
        same = table(lambda v: holds(p, v), names) == table(lambda v: holds(q, v), names)
        if m is not n:  # functions of two managers are never equal; g brought over is
            assert f != g
            g = n.copy(g, m)
        assert (f == g) == same and (not same or hash(f) == hash(g))
    for m in managers:
        m.close()
