"""add_expr's syntax, accepted and rejected, and to_expr read back."""

import pytest
import vorna
from conftest import build, formulas, table, table_of

ACCEPTED = [
    ("a", lambda v: v["a"]),
    ("TRUE", lambda v: True),
    ("FALSE", lambda v: False),
    ("~a", lambda v: not v["a"]),
    ("~~a", lambda v: v["a"]),
    ("a & b", lambda v: v["a"] and v["b"]),
    ("a | b", lambda v: v["a"] or v["b"]),
    ("a ^ b", lambda v: v["a"] != v["b"]),
    ("a -> b", lambda v: not v["a"] or v["b"]),
    ("a <-> b", lambda v: v["a"] == v["b"]),
    # Binding strength: ~ over & over ^ over | over -> over <->.
    ("~a & b", lambda v: (not v["a"]) and v["b"]),
    ("a | b & c", lambda v: v["a"] or (v["b"] and v["c"])),
    ("a ^ b & c", lambda v: v["a"] != (v["b"] and v["c"])),
    ("a | b ^ c", lambda v: v["a"] or (v["b"] != v["c"])),
    ("a -> b | c", lambda v: not v["a"] or v["b"] or v["c"]),
    ("a <-> b -> c", lambda v: v["a"] == ((not v["b"]) or v["c"])),
    ("a -> b <-> c", lambda v: ((not v["a"]) or v["b"]) == v["c"]),
    # -> groups to the right, the others to the left.
    ("a -> b -> c", lambda v: not v["a"] or not v["b"] or v["c"]),
    ("(a -> b) -> c", lambda v: not (not v["a"] or v["b"]) or v["c"]),
    ("a <-> b <-> c", lambda v: (v["a"] == v["b"]) == v["c"]),
    ("(a | b) & c", lambda v: (v["a"] or v["b"]) and v["c"]),
    ("~(a & b)", lambda v: not (v["a"] and v["b"])),
    ("((((a))))", lambda v: v["a"]),
    # Quantifiers reach to the right as far as they can.
    ("exists a: a & b", lambda v: v["b"]),
    ("forall a: a | b", lambda v: v["b"]),
    ("exists a, b: a & b & c", lambda v: v["c"]),
    ("c & exists a: a & b", lambda v: v["c"] and v["b"]),
    ("(exists a: a) & b", lambda v: v["b"]),
    ("~exists a: a & b", lambda v: not v["b"]),
    ("forall a: exists b: a ^ b", lambda v: True),
    ("exists b: forall a: a ^ b", lambda v: False),
    ("\"a\" & \t\n b", lambda v: v["a"] and v["b"]),
    ("a&b|c", lambda v: (v["a"] and v["b"]) or v["c"]),
]


@pytest.mark.parametrize("text, meaning", ACCEPTED, ids=[t for t, _ in ACCEPTED])
def test_accepted(bdd, text, meaning):
    assert table_of(bdd, bdd.add_expr(text)) == table(meaning)


# (text, column of the complaint, words of it).
REJECTED = [
    ("", 1, "expected a variable"),
    ("   ", 4, "found the end of the expression"),
    ("a &", 4, "expected a variable"),
    ("a b", 3, "expected an operator, ')' or the end, found the name 'b'"),
    ("& a", 1, "found '&'"),
    ("(a", 1, "'(' is never closed"),
    ("a)", 2, "')' without a matching '('"),
    ("()", 2, "found ')'"),
    ("a && b", 4, "found '&'"),
    ("a <- b", 3, "unexpected character '<'"),
    ("a - > b", 3, "unexpected character '-'"),
    ("a & 1", 5, "unexpected character '1'"),
    ("!a", 1, "unexpected character '!'"),
    ("a ~ b", 3, "found '~'"),
    ("exists : a", 8, "expected a variable name after 'exists'"),
    ("exists a b", 10, "expected ',' or ':'"),
    ("exists a,: a", 10, "expected a variable name"),
    ("forall a:", 10, "found the end"),
    ("exists TRUE: a", 8, "found 'TRUE'"),
    ("\"a", 1, "a quoted name is never closed"),
    ("\"a\\x\"", 3, "a backslash in a quoted name escapes only"),
    ("a &\n  ~)", 4, "found ')'"),
    ("TRUE FALSE", 6, "found 'FALSE'"),
]


@pytest.mark.parametrize("text, column, words", REJECTED, ids=[t for t, _, _ in REJECTED])
def test_rejected(bdd, text, column, words):
    with pytest.raises(SyntaxError) as caught:
        bdd.add_expr(text)
    assert words in caught.value.msg
    assert caught.value.offset == column
    assert caught.value.lineno == text.count("\n") + 1  # each complaint is about the last line


def test_unknown_names_and_wrong_types(bdd):
    with pytest.raises(ValueError, match=r"unknown variable 'q' at column 5"):
        bdd.add_expr("a & q")
    with pytest.raises(ValueError, match=r"unknown variable 'z'"):
        bdd.add_expr("exists z: a")
    with pytest.raises(TypeError, match="must be a str"):
        bdd.add_expr(3)


@pytest.mark.parametrize("formula", formulas(40, seed=9), ids=str)
def test_to_expr_reads_back(bdd, formula):
    f = build(bdd, formula)
    text = bdd.to_expr(f)
    assert bdd.add_expr(text) == f


def test_to_expr_quotes_names_the_grammar_does_not_take_bare():
    names = ["x", "exists", "TRUE", "a b", 'say "hi"', "back\\slash", "1x", "s[2].n'", "ü"]
    with vorna.BDD() as bdd:
        bdd.declare(*names)
        vs = [bdd.var(n) for n in names]
        f = bdd.false
        for i, v in enumerate(vs):
            f = (f ^ v) if i % 2 else (f | ~v)
        text = bdd.to_expr(f)
        assert bdd.add_expr(text) == f
        assert "s[2].n'" in text and '"exists"' in text and '"say \\"hi\\""' in text


def test_deep_expressions_read_back():
    # Nested several thousand levels deep: the parser keeps its own stacks.
    with vorna.BDD() as bdd:
        names = ["v%d" % i for i in range(3000)]
        bdd.declare(*names)
        f = bdd.true
        for i, name in enumerate(reversed(names)):
            f = (bdd.var(name) & f) if i % 2 else (bdd.var(name) | f)
        text = bdd.to_expr(f)
        assert text.count("(") > 1000
        assert bdd.add_expr(text) == f
        assert bdd.add_expr("~" * 5001 + "v0") == ~bdd.var("v0")
