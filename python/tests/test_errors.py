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
    ("bdd.declare('a\\0b')", ValueError, "declare: a variable name cannot contain the character NUL"),
    ("bdd.declare('')", ValueError, "declare: a variable name cannot be empty"),
    ("bdd.add_var('')", ValueError, "add_var: a variable name cannot be empty"),
    ("bdd.declare('\\ud800')", ValueError, "cannot be written as UTF-8"),
    ("bdd.add_var('a', 2)", ValueError, "add_var: 'a' is at level 0 already, not at 2"),
    ("bdd.add_var('q', 7)", ValueError, "level 7 is past the end (the new variable can take the levels 0 to 4)"),
    ("bdd.add_var('q', -1)", ValueError, "a level cannot be negative"),
    ("bdd.var_at_level(4)", ValueError, "no variable at level 4 (the levels are 0 to 3)"),
    ("bdd.var_at_level('0')", TypeError, "level must be an int, not str"),
    ("vorna.BDD(levels={'x': 0, 'y': 2})", ValueError, "the levels must be 0 to 1, each once"),
    ("vorna.BDD(levels=['x'])", TypeError, "give levels as a dict"),
    # wrong types
    ("bdd.var(3)", TypeError, "var: a variable name must be a str, not int"),
    ("bdd.declare('x', None)", TypeError, "declare: a variable name must be a str, not NoneType"),
    ("bdd.exist(3, f)", TypeError, "exist: give the variables as a str or an iterable of str"),
    ("bdd.exist([3], f)", TypeError, "exist: a variable name must be a str, not int"),
    ("bdd.exist(['a'], 3)", TypeError, "exist: expected a vorna.Function, not int"),
    ("bdd.exist(['a'])", TypeError, "exist() missing required argument 'u'"),
    ("bdd.exist(['a'], f, f)", TypeError, "exist() takes at most 2 arguments (3 given)"),
    ("bdd.exist(['a'], u=f, v=f)", TypeError, "exist() got an unexpected keyword argument 'v'"),
    ("bdd.exist(['a'], f, u=f)", TypeError, "exist() got multiple values for argument 'u'"),
    ("bdd.let({'a': 1}, f)", TypeError, "the value for 'a' must be a variable name, a vorna.Function or a bool, not int"),
    ("bdd.let({1: True}, f)", TypeError, "let: a variable name must be a str, not int"),
    ("bdd.let([('a', True)], f)", TypeError, "let: give the definitions as a dict, not list"),
    ("f.let(True)", TypeError, "give the definitions as keywords"),
    ("f & 1", TypeError, "unsupported operand"),
    ("1 | f", TypeError, "unsupported operand"),
    ("f.implies(True)", TypeError, "implies: expected a vorna.Function, not bool"),
    ("f < 1", TypeError, "not supported"),
    ("int(f) + f", TypeError, "unsupported operand"),
    ("3 in bdd", TypeError, "in: expected a vorna.Function, not int"),
    ("bdd.apply('nand', f, f)", ValueError, "apply: unknown operator 'nand'"),
    ("bdd.apply('and', f)", TypeError, "apply: 'and' takes 2 operands, not 1"),
    ("bdd.apply('not', f, f)", TypeError, "apply: 'not' takes 1 operands, not 2"),
    ("bdd.apply('ite', f, f)", TypeError, "apply: 'ite' takes 3 operands, not 2"),
    ("bdd.apply('exists', ~f, f)", ValueError, "given as a conjunction of variables"),
    ("bdd.apply(3, f)", TypeError, "apply: the operator must be a str, not int"),
    ("bdd.cube({'a': 1})", TypeError, "cube: a literal's value must be a bool, not int"),
    ("bdd.cube(3)", TypeError, "cube: give the variables as a str or an iterable of str"),
    ("bdd.support(f, as_levels=1)", TypeError, "as_levels must be a bool"),
    ("bdd.copy(f, 3)", TypeError, "copy: expected a vorna.BDD, not int"),
    ("bdd.configure(colour=1)", ValueError, "configure: unknown setting 'colour'"),
    ("bdd.configure(reordering=1)", TypeError, "reordering must be a bool, not int"),
    ("bdd.configure(max_memory=5)", ValueError, "max_memory is"),
    ("bdd.configure(garbage_collection=False)", ValueError, "garbage_collection is True and cannot change"),
    ("bdd.configure(max_growth=0.5)", ValueError, "configure: max_growth must be at least 1"),
    ("bdd.configure(max_growth='2')", TypeError, "configure: max_growth must be a number, not str"),
    ("bdd.configure(max_swaps=-1)", ValueError, "configure: max_swaps must be at least 0"),
    ("bdd.configure(max_swaps=1.5)", TypeError, "configure: max_swaps must be an int, not float"),
    ("bdd.configure(max_sift_seconds=-1)", ValueError, "configure: max_sift_seconds must be at least 0"),
    ("bdd.configure(sift_converge=1)", TypeError, "configure: sift_converge must be a bool, not int"),
    ("bdd.reorder({'a': 0, 'b': 1, 'c': 2, 'd': 4})", ValueError, "the levels must be distinct, from 0 to 3"),
    ("bdd.reorder({'a': 1, 'b': 1})", ValueError, "the levels must be distinct, from 0 to 3"),
    ("bdd.reorder({'a': -1})", ValueError, "the levels must be distinct, from 0 to 3"),
    ("bdd.reorder({'a': 0, 'b': 1, 'c': 2, 'd': '3'})", TypeError, "a level must be an int, not str"),
    ("bdd.count(f, nvars='4')", TypeError, "nvars must be an int or None, not str"),
    ("bdd.count(f, nvars=True)", TypeError, "nvars must be an int or None, not bool"),
    ("bdd.pick(f, care_vars=[1])", TypeError, "a variable name must be a str, not int"),
    ("bdd.add_expr(b'a')", TypeError, "add_expr: the expression must be a str, not bytes"),
    ("bool(f)", TypeError, "has no truth value"),
    ("f and f", TypeError, "has no truth value"),
    ("vorna.Function()", TypeError, "cannot create 'vorna.Function' instances"),
    # values out of their range
    ("bdd.count(f, nvars=1)", ValueError, "nvars is 1, but the function depends on 2 variables"),
    # files
    ("bdd.dump('f.txt', f)", ValueError, "unknown file type 'txt'"),
    ("bdd.dump('f', f)", ValueError, "has no extension"),
    ("bdd.dump('f.dot', 3)", TypeError, "give the roots as a Function"),
    ("bdd.dump('f.dot', {1: f})", TypeError, "the names of the roots must be str"),
    ("bdd.dump('f.dot', [3])", TypeError, "expected a vorna.Function, not int"),
    ("bdd.dump('f.json', [3])", TypeError, "expected a vorna.Function, not int"),
    ("bdd.dump('f.p', [3])", TypeError, "expected a vorna.Function, not int"),
    ("bdd.dump('f.json')", ValueError, "dump: a json file needs roots, not None"),
    ("bdd.load('f.json', levels=1)", TypeError, "levels must be a bool"),
    ("bdd.load('f.png')", ValueError, "a .png file is a picture"),
    ("bdd.load('missing.vbdd')", FileNotFoundError, "missing.vbdd"),
    ("bdd.dump('f.vbdd', [3])", TypeError, "expected a vorna.Function, not int"),
    # image steps and the order
    ("bdd.image(f, f, {'a': 'q'})", ValueError, "image: unknown variable 'q'"),
    ("bdd.image(f, f, {'a': 'a'})", ValueError, "image: 'a' is given twice among the current and the next variables"),
    ("bdd.preimage(f, f, {'a': 'c', 'b': 'c'})", ValueError, "preimage: 'c' is given twice"),
    ("bdd.image(f, f, {'a': 3})", TypeError, "image: a variable name must be a str, not int"),
    ("bdd.image(f, f, [('a', 'c')])", TypeError, "image: give the pairs as a dict {current: next}, not list"),
    ("bdd.restrict(f, True)", TypeError, "restrict: expected a vorna.Function, not bool"),
    ("bdd.reorder(['a', 'b', 'c'])", ValueError, "reorder: the order lacks 'd' (a sequence gives every variable once; "
                                                 "a dict {name: level} may name some)"),
    ("bdd.reorder(['a', 'b', 'c', 'd', 'a'])", ValueError, "reorder: 'a' is given twice"),
    ("bdd.reorder(['a', 'b', 'c', 'q'])", ValueError, "reorder: unknown variable 'q'"),
    ("bdd.reorder(4)", TypeError, "reorder: give the order as a dict {name: level} or a sequence of names"),
    ("bdd.reorder({'q': 0})", ValueError, "reorder: unknown variable 'q'"),
    # groups
    ("bdd.group('a', 'c')", ValueError, "group: the variables must be at adjacent levels, and 'a' is at level 0, 'c' at level 2 (reorder first)"),
    ("bdd.group('a', 'a')", ValueError, "group: 'a' is given twice"),
    ("bdd.group('a', 'q')", ValueError, "group: unknown variable 'q'"),
    ("bdd.group('a', 3)", TypeError, "group: a variable name must be a str, not int"),
    ("f <= 1", TypeError, "not supported"),
    # options
    ("vorna.BDD(block_size=1)", ValueError, "BDD: block_size must be at least 2"),
    ("vorna.BDD(block_size=2**40)", ValueError, "BDD: block_size is out of range"),
    ("vorna.BDD(growth=1)", TypeError, "BDD: growth must be a bool, not int"),
    ("vorna.BDD(memory_limit=-1)", ValueError, "BDD: memory_limit is out of range"),
    ("vorna.BDD(memory_limit=1000)", MemoryError, "more than the memory limit of 1000 bytes"),
    ("vorna.BDD(3)", TypeError, "give levels as a dict"),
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
    ("old.reorder()", "reorder: the BDD manager is closed"),
    ("old.group('a', 'b')", "group: the BDD manager is closed"),
    ("old.groups", "groups: the BDD manager is closed"),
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

