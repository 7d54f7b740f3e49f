"""let in its three uses, renaming, substitution and restriction, alone and
mixed, against truth tables: let(d, f) under v is f under v with every
variable x of d given, all at once, the value of d[x] under v."""

import pytest
import vorna
from conftest import build, formulas, holds, table, table_of, value

# Maps of each kind; names, formulas and bools.  Renamings include swaps,
# cycles, maps onto variables f depends on and maps that are not injective.
MAPS = [
    {"a": "b"},
    {"a": "b", "b": "a"},
    {"a": "b", "b": "c", "c": "a"},
    {"a": "c", "b": "c"},
    {"c": "d", "d": "c", "a": "a"},
    {"a": ("&", "b", "c")},
    {"a": ("|", "a", "d"), "d": ("^", "a", "b")},
    {"b": ("~", "b"), "c": ("->", "a", "d"), "d": "FALSE"},
    {"a": True},
    {"a": False, "c": True},
    {"a": True, "b": False, "c": False, "d": True},
    {"a": "d", "b": ("&", "a", "c"), "c": False},
    # Mixes whose replacements read a restricted variable: restricting f
    # must leave the replacements' own variables free.
    {"a": "b", "b": True},
    {"a": ("|", "b", "c"), "b": False, "c": "b"},
    {},
]


def argument(bdd, replacement):
    """The value let takes: a name or a bool as it is, a formula built."""
    if isinstance(replacement, (str, bool)) and replacement not in ("TRUE", "FALSE"):
        return replacement
    return build(bdd, replacement)


def replaced(values, mapping):
    """The assignment f is read under: every mapped variable at once."""
    w = dict(values)
    for name, r in mapping.items():
        if isinstance(r, bool):
            w[name] = r
        elif isinstance(r, str) and r not in ("TRUE", "FALSE"):
            w[name] = values[r]
        else:
            w[name] = holds(r, values)
    return w


@pytest.mark.parametrize("mapping", MAPS, ids=str)
def test_let_against_truth_tables(bdd, mapping):
    definitions = {name: argument(bdd, r) for name, r in mapping.items()}
    for formula in formulas(12, seed=len(mapping)):
        f = build(bdd, formula)
        got = bdd.let(definitions, f)
        assert table_of(bdd, got) == table(lambda v: holds(formula, replaced(v, mapping)))


def test_a_swap_is_simultaneous(bdd):
    a, b = bdd.var("a"), bdd.var("b")
    f = a & ~b
    assert bdd.let({"a": "b", "b": "a"}, f) == b & ~a
    # One variable at a time would have given b & ~b, that is false.
    assert bdd.let({"a": b, "b": a}, f) == b & ~a


def test_restriction_leaves_a_function_of_the_others(bdd):
    f = bdd.add_expr("a & b | ~a & c")
    assert bdd.let({"a": True}, f) == bdd.var("b")
    assert bdd.let({"a": False}, f) == bdd.var("c")
    assert bdd.support(bdd.let({"a": True, "b": True}, f)) == set()


def test_let_keeps_the_function_it_is_given(bdd):
    f = bdd.add_expr("a ^ b")
    g = bdd.let({"a": "c"}, f)
    assert table_of(bdd, f) == table(lambda v: v["a"] != v["b"])
    assert value(bdd, g, {"a": False, "b": False, "c": True, "d": False})


def test_definitions_of_one_shape_take_each_calls_functions(bdd):
    # The manager resolves {'a': <function>} once; every call gives its own
    # function to the entry.
    f = bdd.add_expr("a & d | ~a & c")
    for formula in formulas(12, seed=99):
        g = build(bdd, formula)
        got = bdd.let({"a": g}, f)
        assert table_of(bdd, got) == table(lambda v: holds(("|", ("&", formula, "d"), ("&", ("~", formula), "c")), v))
    with vorna.BDD() as other:
        other.declare("a")
        with pytest.raises(ValueError, match="let: the function belongs to another BDD manager"):
            bdd.let({"a": other.var("a")}, f)
    # The entry refused that function, and goes on with the next call's.
    assert bdd.let({"a": bdd.var("b")}, f) == bdd.add_expr("b & d | ~b & c")
