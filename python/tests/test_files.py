"""dump and load: diagram files read back into other managers, damaged
files, and pictures (DOT text, and SVG and PNG through Graphviz)."""

import copy
import pickle
import shutil
import struct
import zlib

import pytest
import vorna
from conftest import NAMES, build, formulas, holds, table, table_of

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


def test_a_picture_without_roots_draws_every_function_held(bdd, tmp_path):
    import re

    f = bdd.var("a") & bdd.var("b")
    g, h = ~f, bdd.var("c")
    gone = bdd.var("d")
    del gone
    bdd.dump(tmp_path / "all.dot")
    text = (tmp_path / "all.dot").read_text()
    assert set(re.findall(r'label="([^"]*)", shape=plaintext', text)) == {str(f), str(g), str(h)}
    assert text.count("shape=circle") == 3  # a, b and c; d is not held
    with pytest.raises(ValueError, match=r"no roots to draw, not \[\].*without roots, a picture draws every"):
        bdd.dump(tmp_path / "none.dot", [])
    assert not (tmp_path / "none.dot").exists()


@pytest.mark.parametrize("roots", [None, [], {}, ()], ids=repr)
@pytest.mark.parametrize("suffix", ["json", "p", "vbdd"])
def test_a_file_of_diagrams_needs_roots(bdd, tmp_path, suffix, roots):
    bdd.var("a")
    with pytest.raises(ValueError, match=r"^dump: a \w+ file needs roots, not "):
        bdd.dump(tmp_path / ("f." + suffix), roots)
    assert not (tmp_path / ("f." + suffix)).exists()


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


# ---- diagram files --------------------------------------------------------


@pytest.mark.parametrize("suffix", ["vbdd", "json", "p"])
@pytest.mark.parametrize("levels", [False, True])
def test_a_round_trip_into_a_manager_with_another_order(bdd, tmp_path, suffix, levels):
    fs = formulas(12, seed=53) + ["TRUE", "FALSE"]
    roots = {"f%d" % i: build(bdd, f) for i, f in enumerate(fs)}
    path = tmp_path / ("all." + suffix)
    bdd.dump(path, roots)
    bdd.close()
    # Other variables, the shared ones in another order, two of the file's missing.
    with vorna.BDD() as other:
        other.declare("z", "d", "b")
        got = other.load(path, levels=levels)
        assert list(got) == list(roots)
        if levels and suffix != "p":  # a pickle holds functions one by one, without the order they came in
            # The file's variables in the file's order, at the levels they took among themselves.
            assert list(other.vars)[0] == "z" and [n for n in other.vars if n != "z"] == list(NAMES)
        else:
            assert list(other.vars)[:3] == ["z", "d", "b"] and sorted(list(other.vars)[3:]) == ["a", "c"]
        for i, f in enumerate(fs):
            assert table_of(other, got["f%d" % i]) == table(lambda v, f=f: holds(f, v))
            assert other.support(got["f%d" % i]) <= set(NAMES)
        # Loaded again, the functions are the same ones.
        assert other.load(path, levels=levels) == got


@pytest.mark.parametrize("suffix", ["vbdd", "json", "p"])
def test_loading_into_the_same_manager_gives_the_same_functions(bdd, tmp_path, suffix):
    f = bdd.add_expr("a & ~b | (c ^ d)")
    bdd.dump(tmp_path / ("one." + suffix), {"f": f})
    bdd.dump(tmp_path / ("list." + suffix), [f, ~f, bdd.true])
    assert bdd.load(tmp_path / ("one." + suffix)) == {"f": f}
    as_list = bdd.load(str(tmp_path / ("list." + suffix)))
    assert as_list == ({"f0": f, "f1": ~f, "f2": bdd.true} if suffix == "vbdd" else [f, ~f, bdd.true])
    assert list(bdd.vars) == list(NAMES)


def test_root_names_are_any_str(bdd, tmp_path):
    names = ["\u00e9t\u00e9", "a b", "", "\u4e2d", "quote\"d"]
    roots = {name: bdd.var("a") ^ bdd.var(v) for name, v in zip(names, "abcdb")}
    for suffix in ("vbdd", "json"):
        bdd.dump(tmp_path / ("names." + suffix), roots)
        assert bdd.load(tmp_path / ("names." + suffix)) == roots
    with pytest.raises(ValueError, match="cannot be written as UTF-8"):
        bdd.dump(tmp_path / "bad.vbdd", {"\ud800": bdd.true})


def file_of(names, nodes, roots):
    """A diagram file as docs/file-format.md lays it out: names, nodes
    (variable, else << 1 | mark, then) and roots (name, node << 1 | mark)."""
    def number(x):
        out = b""
        while x >= 0x80:
            out += bytes([x & 0x7F | 0x80])
            x >>= 7
        return out + bytes([x])

    def text(s):
        return number(len(s)) + s

    body = number(len(names)) + b"".join(text(n) for n in names)
    body += number(len(nodes)) + b"".join(number(v) + number(lo) + number(hi) for v, lo, hi in nodes)
    body += number(len(roots)) + b"".join(text(name) + number(ref) for name, ref in roots)
    length = 17 + len(body) + 4
    data = b"VORNABDD\x01" + struct.pack("<Q", length) + body
    return data + struct.pack("<I", zlib.crc32(data))


def test_a_file_made_by_hand_is_read(bdd, tmp_path):
    #     a        node 2: variable a, else node 1, then the terminal (true)
    #    / \       node 1: variable b, else the terminal marked (false), then true
    #   b   1      roots: "or" node 2, "nb" node 1 marked, "\u00e9" the terminal marked
    #  / \
    # 0   1
    path = tmp_path / "hand.vbdd"
    path.write_bytes(file_of([b"a", b"b"], [(1, 1, 0), (0, 2, 0)], [(b"or", 4), (b"nb", 3), (b"\xc3\xa9", 1)]))
    got = bdd.load(path)
    a, b = bdd.var("a"), bdd.var("b")
    assert got == {"or": a | b, "nb": ~b, "\u00e9": bdd.false}


def damage(data):
    """(what was done, the damaged bytes, the offset the error names)."""
    length = len(data)
    flipped = bytearray(data)
    flipped[20] ^= 0x40
    return [
        ("empty", b"", 0),
        ("no magic number", b"VORNADD" + data[7:], 0),
        ("another version", data[:8] + b"\x02" + data[9:], 8),
        ("cut in the header", data[:12], 12),
        ("cut in the body", data[:length - 6], length - 6),
        ("a byte changed", bytes(flipped), length - 4),
        ("bytes after the file", data + b"\x00\x00", length),
    ]


def test_a_damaged_file_raises_and_changes_nothing(bdd, tmp_path):
    # p | q, over variables the manager lacks.
    data = file_of([b"p", b"q"], [(1, 1, 0), (0, 2, 0)], [(b"good", 4)])
    path = tmp_path / "good.vbdd"
    kept = bdd.add_expr("a | b")
    before = bdd.vars, bdd.statistics()["nodes"], bdd.statistics()["functions"]
    for what, damaged, offset in damage(data):
        path.write_bytes(damaged)
        with pytest.raises(ValueError, match=r"^load: '.*good\.vbdd': .* \(at byte %d\)$" % offset):
            bdd.load(path)
        assert (bdd.vars, bdd.statistics()["nodes"], bdd.statistics()["functions"]) == before, what
    assert table_of(bdd, kept) == table(lambda v: v["a"] or v["b"])
    path.write_bytes(data)
    assert bdd.load(path) == {"good": bdd.var("p") | bdd.var("q")} and list(bdd.vars) == list(NAMES) + ["p", "q"]


@pytest.mark.parametrize("names, roots, words", [
    ([b"a"], [(b"x", 2), (b"x", 3)], "two roots are named 'x'"),
    ([b"a\xff"], [(b"x", 2)], "a variable's name is not UTF-8"),
    ([b"a"], [(b"\xff", 2)], "a root's name is not UTF-8"),
], ids=["a name twice", "a variable's name", "a root's name"])
def test_files_python_cannot_name_raise_and_change_nothing(bdd, tmp_path, names, roots, words):
    path = tmp_path / "odd.vbdd"
    path.write_bytes(file_of(names, [(0, 1, 0)], roots))
    with pytest.raises(ValueError, match=words):
        bdd.load(path)
    assert list(bdd.vars) == list(NAMES)


# ---- pickles -------------------------------------------------------------------


def test_a_function_unpickles_into_a_new_manager_and_loads_into_the_manager_that_reads_it(bdd, tmp_path):
    bdd.reorder(["d", "a", "c", "b"])
    f = bdd.add_expr("a & ~b | d")
    data = pickle.dumps(f)
    g = pickle.loads(data)
    # The pickled manager comes back as a new one, with every variable in its order.
    assert g.bdd is not bdd and list(g.bdd.vars) == ["d", "a", "c", "b"]
    assert g == g.bdd.add_expr("a & ~b | d") and table_of(g.bdd, g) == table_of(bdd, f)
    g.bdd.close()
    path = tmp_path / "f.p"
    path.write_bytes(data)
    with vorna.BDD() as other:
        other.declare("b", "z")
        h = other.load(path)
        # The variables it lacked after its own; the order of the others stays.
        assert h.bdd is other and list(other.vars) == ["b", "z", "d", "a", "c"]
        assert table_of(other, h) == table_of(bdd, f)


def test_a_manager_pickles_with_its_functions(bdd):
    bdd.reorder(["d", "c", "b", "a"])
    f, g = bdd.add_expr("a -> b"), bdd.add_expr("c ^ d")
    data = pickle.dumps((bdd, [f, g, bdd.true]))
    bdd.close()
    other, (f2, g2, t) = pickle.loads(data)
    assert other is not bdd and list(other.vars) == ["d", "c", "b", "a"]
    assert f2.bdd is other and g2.bdd is other and t == other.true
    assert f2 == other.add_expr("a -> b") and g2 == other.add_expr("c ^ d")
    other.close()


def test_copies_of_functions_and_managers_are_themselves(bdd):
    f = bdd.var("a")
    assert copy.copy(f) is f and copy.deepcopy([bdd, f]) == [bdd, f] and copy.deepcopy(bdd) is bdd


# ---- notebooks -------------------------------------------------------------------


@graphviz
def test_a_function_shows_as_its_diagram(bdd):
    svg = bdd.add_expr("a & b")._repr_svg_()
    assert svg.lstrip().startswith("<?xml") and "<svg" in svg


def test_without_graphviz_a_function_shows_as_text(bdd, tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path))
    f = bdd.add_expr("a & b")
    assert f._repr_svg_() is None and repr(f).startswith("<vorna.Function")


def test_a_function_of_a_closed_manager_shows_as_text(bdd):
    f = bdd.add_expr("a & b")
    bdd.close()
    assert f._repr_svg_() is None and repr(f) == "<vorna.Function of a closed BDD manager>"
