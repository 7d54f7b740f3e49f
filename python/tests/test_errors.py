"""Every misuse raises a Python exception with a message, and the
interpreter goes on (nothing reaches the library's fatal paths)."""

import pytest
import vorna

# (what is done, exception, words of the message); `bdd` has a, b, c, d and
# `f` is a & b.
MISUSES = [
    # unknown names
    ("bdd.var('q')", ValueError, "var: unknown variable 'q'"),
    ("bdd.var('1')", ValueError, "unknown variable '1'"),
    ("bdd.exist(['a', 'q'], f)", ValueError, "exist: unknown variable 'q'"),
    ("bdd.forall('q', f)", ValueError, "forall: unknown variable 'q'"),
    ("bdd.let({'q': True}, f)", ValueError, "let: unknown variable 'q'"),
    ("bdd.let({'a': 'q'}, f)", ValueError, "let: unknown variable 'q'"),
    ("bdd.pick(f, care_vars=['a', 'b', 'q'])", ValueError, "unknown variables ['q']"),
    ("bdd.add_expr('a & q')", ValueError, "unknown variable 'q' at column 5"),
    # names that cannot be
    ("bdd.declare('1')", ValueError, "\"1\" is the name of the constant"),
    ("bdd.declare('a\\0b')", ValueError, "NUL"),
    # wrong types
    ("bdd.var(3)", TypeError, "var: a variable name must be a str, not int"),
    ("bdd.declare('x', None)", TypeError, "declare: a variable name must be a str, not NoneType"),
    ("bdd.exist(3, f)", TypeError, "exist: give the variables as a str or an iterable of str"),
    ("bdd.exist([3], f)", TypeError, "exist: a variable name must be a str, not int"),
    ("bdd.exist(['a'], 3)", TypeError, "incompatible function arguments"),
    ("bdd.let({'a': 1}, f)", TypeError, "the value for 'a' must be a variable name, a vorna.Function or a bool, not int"),
    ("bdd.let({1: True}, f)", TypeError, "let: a variable name must be a str, not int"),
    ("bdd.let([('a', True)], f)", TypeError, "incompatible function arguments"),
    ("f & 1", TypeError, "unsupported operand"),
    ("1 | f", TypeError, "unsupported operand"),
    ("f.implies(True)", TypeError, "incompatible function arguments"),
    ("bdd.count(f, nvars='4')", TypeError, "nvars must be an int or None, not str"),
    ("bdd.count(f, nvars=True)", TypeError, "nvars must be an int or None, not bool"),
    ("bdd.pick(f, care_vars=[1])", TypeError, "a variable name must be a str, not int"),
    ("bdd.add_expr(b'a')", TypeError, "add_expr: the expression must be a str, not bytes"),
    ("bool(f)", TypeError, "has no truth value"),
    ("f and f", TypeError, "has no truth value"),
    ("vorna.Function()", TypeError, "No constructor defined"),
    # values out of their range
    ("bdd.count(f, nvars=1)", ValueError, "nvars is 1, but the function depends on 2 variables"),
    ("bdd.pick(f, care_vars=['a'])", ValueError, "care_vars lacks ['b']"),
    ("bdd.true.low", ValueError, "low: a constant has no cofactors"),
    ("bdd.false.high", ValueError, "high: a constant has no cofactors"),
    # files
    ("bdd.dump('f.txt', f)", ValueError, "unknown file type 'txt'"),
    ("bdd.dump('f', f)", ValueError, "has no extension"),
    ("bdd.dump('f.dot', 3)", TypeError, "give the roots as a Function"),
    ("bdd.dump('f.dot', {1: f})", TypeError, "the names of the roots must be str"),
    ("bdd.dump('f.dot', [3])", TypeError, "expected a vorna.Function, not int"),
    ("bdd.load('f.png')", ValueError, "a .png file is a picture"),
    ("bdd.load('missing.vbdd')", FileNotFoundError, "missing.vbdd"),
    ("bdd.dump('f.vbdd', [3])", TypeError, "expected a vorna.Function, not int"),
    # image steps and the order
    ("bdd.image(f, f, {'a': 'q'})", ValueError, "image: unknown variable 'q'"),
    ("bdd.image(f, f, {'a': 'a'})", ValueError, "image: 'a' is given twice among the current and the next variables"),
    ("bdd.preimage(f, f, {'a': 'c', 'b': 'c'})", ValueError, "preimage: 'c' is given twice"),
    ("bdd.image(f, f, {'a': 3})", TypeError, "image: a variable name must be a str, not int"),
    ("bdd.image(f, f, [('a', 'c')])", TypeError, "incompatible function arguments"),
    ("bdd.restrict(f, True)", TypeError, "incompatible function arguments"),
    ("bdd.reorder(['a', 'b', 'c'])", ValueError, "reorder: the order lacks 'd' (give every variable once)"),
    ("bdd.reorder(['a', 'b', 'c', 'd', 'a'])", ValueError, "reorder: 'a' is given twice"),
    ("bdd.reorder(['a', 'b', 'c', 'q'])", ValueError, "reorder: unknown variable 'q'"),
    ("bdd.reorder(4)", TypeError, "reorder: give the variables as a str or an iterable of str"),
    ("f <= 1", TypeError, "not supported"),
    # a second manager while one is open
    ("vorna.BDD()", RuntimeError, "another BDD manager is open"),
]


@pytest.mark.parametrize("code, error, words", MISUSES, ids=[c for c, _, _ in MISUSES])
def test_misuse_raises(bdd, code, error, words):
    f = bdd.var("a") & bdd.var("b")
    with pytest.raises(error) as caught:
        eval(code, {"vorna": vorna, "bdd": bdd, "f": f})
    assert words in str(caught.value)
    # The session is unharmed.
    assert bdd.count(f | bdd.var("c")) == 5


# Uses of a closed manager and of its functions; `old` is the closed
# manager and `f` its function, `new` the manager opened after it and `g`
# a function of the new one.
CLOSED = [
    ("f & f", "&: the function's BDD manager is closed"),
    ("f & g", "&: the function's BDD manager is closed"),
    ("g | f", "|: the function's BDD manager is closed"),
    ("~f", "~: the function's BDD manager is closed"),
    ("f == g", "==: the function's BDD manager is closed"),
    ("hash(f)", "hash: the function's BDD manager is closed"),
    ("len(f)", "len: the function's BDD manager is closed"),
    ("f.low", "low: the function's BDD manager is closed"),
    ("new.exist('a', f)", "exist: the function's BDD manager is closed"),
    ("new.let({'a': f}, g)", "let: the function's BDD manager is closed"),
    ("new.ite(g, f, g)", "ite: the function's BDD manager is closed"),
    ("new.count(f)", "count: the function's BDD manager is closed"),
    ("new.dump('f.dot', {'f': f})", "dump: the function's BDD manager is closed"),
    ("new.dump('f.vbdd', [f])", "dump: the function's BDD manager is closed"),
    ("f <= g", "<=: the function's BDD manager is closed"),
    ("new.image(g, f, {'a': 'b'})", "image: the function's BDD manager is closed"),
    ("new.restrict(g, f)", "restrict: the function's BDD manager is closed"),
    ("old.reorder(['a', 'b'])", "reorder: the BDD manager is closed"),
    ("old.var('a')", "var: the BDD manager is closed"),
    ("old.true", "true: the BDD manager is closed"),
    ("old.declare('z')", "declare: the BDD manager is closed"),
    ("old.vars", "vars: the BDD manager is closed"),
    ("old.count(g)", "count: the BDD manager is closed"),
    ("old.statistics()", "statistics: the BDD manager is closed"),
]


@pytest.mark.parametrize("code, words", CLOSED, ids=[c for c, _ in CLOSED])
def test_closed_managers_and_their_functions_raise(code, words):
    old = vorna.BDD()
    old.declare("a", "b")
    f = old.var("a") | old.var("b")
    old.close()
    assert old.closed and repr(f) == "<vorna.Function of a closed BDD manager>"
    with vorna.BDD() as new:
        new.declare("a", "b")
        g = new.var("a")
        with pytest.raises(RuntimeError) as caught:
            eval(code, {"old": old, "new": new, "f": f, "g": g})
        assert words in str(caught.value)
        assert new.count(g & new.var("b")) == 1
    old.close()  # closing twice is harmless

