"""The sessions of docs/python.md, run as doctests (the documentation shows
what the package does), and what help() and editors read: docstrings,
signatures and the type stubs."""

import ast
import doctest
import inspect
import os

import vorna

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, "..", "..", "docs", "python.md")
STUBS = os.path.join(HERE, "..", "vorna", "__init__.pyi")


def test_docs_python_md(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the session writes crossing.dot
    failed, attempted = doctest.testfile(DOCS, module_relative=False, optionflags=doctest.ELLIPSIS)
    assert attempted > 20 and failed == 0
    assert (tmp_path / "crossing.dot").read_text().startswith("digraph")


def test_the_package_docstring():
    failed, attempted = doctest.testmod(vorna)
    assert attempted > 0 and failed == 0


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__init__", "__len__", "__contains__")}


def test_the_stubs_name_what_the_package_has():
    tree = ast.parse(open(STUBS).read())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    for name, runtime in (("BDD", vorna.BDD), ("Function", vorna.Function)):
        stubbed = public(n.name for n in classes[name].body if isinstance(n, ast.FunctionDef))
        dunder = {"__eq__", "__ne__", "__le__", "__lt__", "__ge__", "__gt__", "__hash__", "__and__", "__or__",
                  "__xor__", "__invert__", "__int__", "__bool__", "__len__", "__enter__", "__exit__"}
        assert public(dir(runtime)) - public(dir(object)) <= stubbed | dunder, name
        assert stubbed - dunder <= set(dir(runtime)), name
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    assert functions == set(vorna.__all__) - set(classes) and all(callable(getattr(vorna, n)) for n in functions)


def test_help_shows_signatures_and_docstrings():
    for owner in (vorna.BDD, vorna.Function):
        for name in public(dir(owner)) - public(dir(object)):
            attribute = getattr(owner, name)
            assert attribute.__doc__, "%s.%s has no docstring" % (owner.__name__, name)
            if callable(attribute) and name not in ("__init__", "__len__", "__contains__"):
                inspect.signature(attribute)  # the C methods say theirs in their first line
