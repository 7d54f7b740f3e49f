"""The sessions of docs/python.md, run as doctests: the documentation shows
what the package does."""

import doctest
import os

import vorna

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "python.md")


def test_docs_python_md(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the session writes crossing.dot
    failed, attempted = doctest.testfile(DOCS, module_relative=False, optionflags=doctest.ELLIPSIS)
    assert attempted > 20 and failed == 0
    assert (tmp_path / "crossing.dot").read_text().startswith("digraph")


def test_the_package_docstring():
    failed, attempted = doctest.testmod(vorna)
    assert attempted > 0 and failed == 0
