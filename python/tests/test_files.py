"""dump to pictures: DOT text, and SVG and PNG through Graphviz."""

import shutil

import pytest

graphviz = pytest.mark.skipif(shutil.which("dot") is None, reason="Graphviz's dot is not installed")


def test_dot_names_the_roots_and_draws_shared_nodes_once(bdd, tmp_path):
    a, b = bdd.var("a"), bdd.var("b")
    path = tmp_path / "two.dot"
    bdd.dump(path, {"conj": a & b, "xor": a ^ b})
    text = path.read_text()
    assert text.startswith("digraph") and text.rstrip().endswith("}")
    assert 'label="conj"' in text and 'label="xor"' in text
    # a & b and a ^ b share b's node: nodes a, a, b and the terminal.
    assert text.count("shape=circle") == 3 and text.count("shape=box") == 1


def test_roots_as_one_function_or_a_list(bdd, tmp_path):
    bdd.dump(str(tmp_path / "one.dot"), bdd.var("c"))
    assert 'label="f"' in (tmp_path / "one.dot").read_text()
    bdd.dump(tmp_path / "list.gv", [bdd.var("a"), bdd.var("b")], filetype="dot")
    text = (tmp_path / "list.gv").read_text()
    assert 'label="f0"' in text and 'label="f1"' in text


@graphviz
def test_pictures_through_graphviz(bdd, tmp_path):
    f = bdd.add_expr("a & b | c")
    bdd.dump(tmp_path / "f.svg", f)
    bdd.dump(tmp_path / "f.png", f)
    assert "<svg" in (tmp_path / "f.svg").read_text()
    assert (tmp_path / "f.png").read_bytes().startswith(b"\x89PNG\r\n\x1a\n")


def test_pictures_without_graphviz_say_what_is_missing(bdd, tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path))  # no dot here
    with pytest.raises(RuntimeError, match=r"needs Graphviz's dot program.*\.dot file needs nothing"):
        bdd.dump(tmp_path / "f.svg", bdd.var("a"))
    assert not (tmp_path / "f.svg").exists()
    bdd.dump(tmp_path / "f.dot", bdd.var("a"))
    assert (tmp_path / "f.dot").exists()
