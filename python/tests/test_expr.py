"""add_expr's syntax in both conventions, accepted, ambiguous and rejected,
random formulas against truth tables, and to_expr read back."""

import pytest
import vorna
from conftest import NAMES, build, formulas, table, table_of

A, B, C, D = (lambda v, n=n: v[n] for n in NAMES)

ACCEPTED = [
    ("a", A),
    ("TRUE", lambda v: True),
    ("FALSE", lambda v: False),
    ("True | False", lambda v: True),
    ("~a", lambda v: not v["a"]),
    ("!a", lambda v: not v["a"]),
    ("~!a", A),
    ("a & b", lambda v: v["a"] and v["b"]),
    ("a && b", lambda v: v["a"] and v["b"]),
    (r"a /\ b", lambda v: v["a"] and v["b"]),
    ("a | b", lambda v: v["a"] or v["b"]),
    ("a || b", lambda v: v["a"] or v["b"]),
    (r"a \/ b", lambda v: v["a"] or v["b"]),
    ("a ^ b", lambda v: v["a"] != v["b"]),
    ("a # b", lambda v: v["a"] != v["b"]),
    ("a -> b", lambda v: not v["a"] or v["b"]),
    ("a => b", lambda v: not v["a"] or v["b"]),
    ("a <-> b", lambda v: v["a"] == v["b"]),
    ("a <=> b", lambda v: v["a"] == v["b"]),
    ("a - b", lambda v: v["a"] and not v["b"]),
    ("a = b", lambda v: v["a"] == v["b"]),
    ("ite(a, b, c)", lambda v: v["b"] if v["a"] else v["c"]),
    # Binding strength where both conventions agree: ~ over = over & over
    # | and ^ over - over -> over <->.
    ("~a & b", lambda v: (not v["a"]) and v["b"]),
    ("a | b & c", lambda v: v["a"] or (v["b"] and v["c"])),
    ("a ^ b & c", lambda v: v["a"] != (v["b"] and v["c"])),
    ("a & b ^ c & d", lambda v: (v["a"] and v["b"]) != (v["c"] and v["d"])),
    ("a -> b | c", lambda v: not v["a"] or v["b"] or v["c"]),
    ("a <-> b -> c", lambda v: v["a"] == ((not v["b"]) or v["c"])),
    ("a -> b <-> c", lambda v: ((not v["a"]) or v["b"]) == v["c"]),
    ("a ^ b -> c | d", lambda v: not (v["a"] != v["b"]) or v["c"] or v["d"]),
    ("a - b | c", lambda v: v["a"] and not (v["b"] or v["c"])),
    ("a - b - c", lambda v: v["a"] and not v["b"] and not v["c"]),
    ("a -> b - c", lambda v: not v["a"] or (v["b"] and not v["c"])),
    ("a = b & c", lambda v: (v["a"] == v["b"]) and v["c"]),
    ("~a = b", lambda v: (not v["a"]) == v["b"]),
    # Chains of one operator; <-> is associative, so a chain of it is no ambiguity.
    ("a ^ b # c", lambda v: (v["a"] != v["b"]) != v["c"]),
    (r"a | b || c \/ d", lambda v: v["a"] or v["b"] or v["c"] or v["d"]),
    ("a <-> b <=> c", lambda v: (v["a"] == v["b"]) == v["c"]),
    ("(a -> b) -> c", lambda v: not (not v["a"] or v["b"]) or v["c"]),
    ("a -> (b -> c)", lambda v: not v["a"] or not v["b"] or v["c"]),
    ("(a | b) ^ c", lambda v: (v["a"] or v["b"]) != v["c"]),
    ("a | (b ^ c)", lambda v: v["a"] or (v["b"] != v["c"])),
    ("~(a & b)", lambda v: not (v["a"] and v["b"])),
    ("((((a))))", A),
    ("ite(a, b | c, ~d) & d", lambda v: (v["b"] or v["c"]) and v["a"] and v["d"]),
    ("~ite(a, b, c)", lambda v: not (v["b"] if v["a"] else v["c"])),
    ("ite(ite(a, b, c), d, FALSE)", lambda v: v["d"] and (v["b"] if v["a"] else v["c"])),
    # Quantifiers, in both spellings, reach to the right as far as they can.
    ("exists a: a & b", B),
    (r"\E a: a /\ b", B),
    ("forall a: a | b", B),
    (r"\A a: a \/ b", B),
    (r"\E a, b: a & b & c", C),
    ("c & exists a: a & b", lambda v: v["c"] and v["b"]),
    (r"(\E a: a) & b", B),
    (r"~\E a: a & b", lambda v: not v["b"]),
    (r"\A a: \E b: a ^ b", lambda v: True),
    (r"\E b: \A a: a ^ b", lambda v: False),
    (r"a -> \E b: b -> c", lambda v: True),
    # Renaming: \S x / y: e is e with y replaced by x.
    (r"\S c / a: a & b", lambda v: v["c"] and v["b"]),
    (r"\S b / a, a / b: a & ~b", lambda v: v["b"] and not v["a"]),
    # Names, space and comments.
    ("\"a\" & \t\n b", lambda v: v["a"] and v["b"]),
    ("a&b|c", lambda v: (v["a"] and v["b"]) or v["c"]),
    ("a \\* a comment & b\n & c", lambda v: v["a"] and v["c"]),
    ("(* a\n comment *) a (**) & b", lambda v: v["a"] and v["b"]),
]


@pytest.mark.parametrize("text, meaning", ACCEPTED, ids=[t for t, _ in ACCEPTED])
def test_accepted(bdd, text, meaning):
    assert table_of(bdd, bdd.add_expr(text)) == table(meaning)


# Texts the two conventions read as two different functions: (text, column
# of the complaint, words of it).
AMBIGUOUS = [
    ("a | b ^ c", 7, "'^' after '|' without parentheses"),
    ("a ^ b | c", 7, "'|' after '^' without parentheses"),
    (r"a \/ b # c", 8, "'#' after '\\/'"),
    ("a || b ^ c", 8, "'^' after '||'"),
    ("a & b | c ^ d", 11, "one convention binds ^ more tightly than |, the other less"),
    ("a | b | c ^ d", 11, "add parentheses"),
    ("a -> b -> c", 8, "'->' after '->' without parentheses"),
    ("a => b -> c", 8, "one convention reads a -> b -> c as (a -> b) -> c, the other as a -> (b -> c)"),
    (r"\E a: b | c ^ d", 13, "'^' after '|'"),
    ("~(a | b ^ c)", 9, "'^' after '|'"),
    ("ite(a, b | c ^ d, a)", 14, "'^' after '|'"),
]


@pytest.mark.parametrize("text, column, words", AMBIGUOUS, ids=[t for t, _, _ in AMBIGUOUS])
def test_ambiguous_texts_ask_for_parentheses(bdd, text, column, words):
    with pytest.raises(SyntaxError) as caught:
        bdd.add_expr(text)
    assert words in caught.value.msg and "parentheses" in caught.value.msg
    assert caught.value.offset == column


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
    ("a <- b", 3, "unexpected character '<'"),
    ("a - > b", 5, "unexpected character '>'"),
    ("a & 1", 5, "unexpected character '1'"),
    ("a ~ b", 3, "found '~'"),
    ("a == b", 4, "found '='"),
    ("exists : a", 8, "expected a variable name after 'exists'"),
    (r"\E : a", 4, "expected a variable name after '\\E'"),
    ("exists a b", 10, "expected ',' or ':'"),
    ("exists a,: a", 10, "expected a variable name"),
    ("forall a:", 10, "found the end"),
    ("exists TRUE: a", 8, "found 'TRUE'"),
    (r"\S a b: a", 6, "expected '/'"),
    (r"\S a / : a", 8, "expected a variable name after '/'"),
    (r"\S a / b, c / b: a", 15, "'b' is renamed twice"),
    ("\"a", 1, "a quoted name is never closed"),
    ("\"a\\x\"", 3, "a backslash in a quoted name escapes only"),
    ("a &\n  ~)", 4, "found ')'"),
    ("TRUE FALSE", 6, "found 'FALSE'"),
    ("ite(a, b)", 9, "ite takes three operands, ite(f, g, h), not 2"),
    ("ite(a, b, c, d)", 12, "ite takes three operands"),
    ("ite(a, b, c", 1, "'ite(' is never closed"),
    ("a, b", 2, "',' outside of ite(f, g, h)"),
    ("(* a", 1, "a comment '(*' is never closed"),
    ("@", 1, "unexpected character '@'"),
]


@pytest.mark.parametrize("text, column, words", REJECTED, ids=[t for t, _, _ in REJECTED])
def test_rejected(bdd, text, column, words):
    with pytest.raises(SyntaxError) as caught:
        bdd.add_expr(text)
    assert words in caught.value.msg
    assert caught.value.offset == column
    assert caught.value.lineno == text.count("\n") + 1  # each complaint is about the last line


def test_unknown_names_nodes_and_wrong_types(bdd):
    with pytest.raises(ValueError, match=r"unknown variable 'q' at column 5"):
        bdd.add_expr("a & q")
    with pytest.raises(ValueError, match=r"unknown variable 'z'"):
        bdd.add_expr(r"\E z: a")
    with pytest.raises(ValueError, match=r"unknown variable 'z'"):
        bdd.add_expr(r"\S z / a: a")
    with pytest.raises(ValueError, match=r"no function numbered 999999 is held by this manager at column 5"):
        bdd.add_expr("a & @999999")
    with pytest.raises(TypeError, match="must be a str"):
        bdd.add_expr(3)


def test_nodes_by_number(bdd):
    f = bdd.add_expr("a & ~b | c")
    assert str(f) == "@%d" % int(f) and int(~f) == -int(f)
    assert bdd.add_expr(str(f)) == f and bdd.add_expr("@%d" % -int(f)) == ~f
    assert bdd.add_expr("@1") == bdd.true and bdd.add_expr("@-1") == bdd.false
    assert bdd.add_expr("%s & d" % f) == f & bdd.var("d")
    # A number names one function for as long as it is held, and never another.
    number = int(f)
    g = bdd.add_expr("a & ~b | c")
    assert int(g) == number
    del f, g
    for _ in range(3000):  # enough numbered functions for the manager to let go of unreferenced ones
        int(bdd.add_expr("a ^ b") & bdd.var("c") | bdd.var("d"))
        int(bdd.var("a") & bdd.var("b"))
    h = bdd.add_expr("a | b")
    assert int(h) != number


def test_ite_and_the_keywords_as_names():
    with vorna.BDD() as bdd:
        bdd.declare("ite", "x", "True", "exists")
        ite, x = bdd.var("ite"), bdd.var("x")
        assert bdd.add_expr("ite & x") == ite & x
        assert bdd.add_expr("ite(ite, x, ~x)") == ite.equiv(x)
        assert bdd.add_expr('"True" | "exists"') == bdd.var("True") | bdd.var("exists")
        f = ite & ~bdd.var("True") | bdd.var("exists")
        assert bdd.add_expr(bdd.to_expr(f)) == f


@pytest.mark.parametrize("formula", formulas(40, seed=9), ids=str)
def test_to_expr_reads_back(bdd, formula):
    f = build(bdd, formula)
    text = bdd.to_expr(f)
    assert bdd.add_expr(text) == f and f.to_expr() == text


def test_to_expr_never_mixes_xor_and_or():
    # x ^ (y | z) and x | (y ^ z) need their parentheses in one convention or the other.
    with vorna.BDD() as bdd:
        bdd.declare("x", "y", "z")
        x, y, z = (bdd.var(n) for n in "xyz")
        for f in (x ^ (y | z), x | (y ^ z), (x | y) ^ z, x ^ y ^ z, x | y | z):
            assert bdd.add_expr(bdd.to_expr(f)) == f
        assert bdd.to_expr(x ^ (y | z)) == "x ^ (y | z)"
        assert bdd.to_expr(x | (y ^ z)) == "x | (y ^ z)"


def test_to_expr_quotes_names_the_grammar_does_not_take_bare():
    names = ["x", "exists", "TRUE", "a b", 'say "hi"', "back\\slash", "1x", "s[2].n'", "ü", "ite", "False"]
    with vorna.BDD() as bdd:
        bdd.declare(*names)
        vs = [bdd.var(n) for n in names]
        f = bdd.false
        for i, v in enumerate(vs):
            f = (f ^ v) if i % 2 else (f | ~v)
        text = bdd.to_expr(f)
        assert bdd.add_expr(text) == f
        assert "s[2].n'" in text and '"exists"' in text and '"say \\"hi\\""' in text and '"ite"' in text


def test_a_million_levels_of_nesting_read_without_recursion():
    # The parser keeps its own stacks: nesting is bounded by memory alone.
    with vorna.BDD() as bdd:
        bdd.declare("v0", "v1")
        depth = 10**6
        assert bdd.add_expr("~" * depth + "v0") == bdd.var("v0")
        assert bdd.add_expr("(" * depth + "v0" + ")" * depth + " & v1") == bdd.var("v0") & bdd.var("v1")


def test_deep_to_expr_reads_back():
    with vorna.BDD() as bdd:
        names = ["v%d" % i for i in range(3000)]
        bdd.declare(*names)
        f = bdd.true
        for i, name in enumerate(reversed(names)):
            f = (bdd.var(name) & f) if i % 2 else (bdd.var(name) | f)
        text = bdd.to_expr(f)
        assert text.count("(") > 1000
        assert bdd.add_expr(text) == f



# Terms of a long chain, each over two variables of its own: (text, value).
TERMS = [
    (lambda x, y: x, lambda v, x, y: v[x]),
    (lambda x, y: "~" + x, lambda v, x, y: not v[x]),
    (lambda x, y: "(%s | ~%s)" % (x, y), lambda v, x, y: v[x] or not v[y]),
    (lambda x, y: "~(%s & %s)" % (x, y), lambda v, x, y: not (v[x] and v[y])),
    (lambda x, y: "(%s ^ %s)" % (x, y), lambda v, x, y: v[x] != v[y]),
]
# Each operator: how its chain combines the terms' values, and the value of
# a term that leaves the chain to the others (None: any).
CHAINS = {"&": (all, True), "|": (any, False), "^": (lambda values: sum(values) % 2 == 1, None)}


@pytest.mark.parametrize("op", list(CHAINS))
def test_long_flat_chains_in_any_order_of_levels(op):
    import itertools
    import random

    from conftest import value

    combine, neutral = CHAINS[op]
    rng = random.Random(ord(op))
    names = ["v%d" % i for i in range(400)]
    with vorna.BDD() as bdd:
        bdd.declare(*names)
        terms, base = [], {}
        for x, y in zip(names[::2], names[1::2]):
            text, meaning = rng.choice(TERMS)
            term = (lambda v, meaning=meaning, x=x, y=y: meaning(v, x, y))
            terms.append((text(x, y), term))
            # The term's variables at values that give it the neutral value,
            # so that flipping one of them can change the chain's.
            options = [dict(zip((x, y), bits)) for bits in itertools.product((False, True), repeat=2)]
            base.update(rng.choice([o for o in options if neutral is None or term(o) == neutral]))
        rng.shuffle(terms)
        f = bdd.add_expr((" %s " % op).join(text for text, _ in terms))
        points = [base] + [{**base, name: not base[name]} for name in names]
        points += [{name: rng.random() < 0.5 for name in names} for _ in range(20)]
        for point in points:
            assert value(bdd, f, point) == combine([term(point) for _, term in terms])
