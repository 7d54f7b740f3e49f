"""The JSON layout of the common interface: files written by hand as the
other packages write them, read against truth tables; files vorna writes,
read back by an evaluator of the layout written here from its rules alone;
malformed files."""

import json

import pytest
import vorna
from conftest import NAMES, assignments, build, formulas, holds, table, table_of


def evaluate(document, ref, values):
    """The value of the function a root or child id names, read off the
    file: id 1 is the terminal (true), -K the negation of node K, "T" and
    "F" the constants; node K is ite(variable at its level, high, low)."""
    name_at = {level: name for name, level in document["level_of_var"].items()}
    negated = False
    while ref not in ("T", "F", 1, -1):
        negated ^= ref < 0
        level, low, high = document[str(abs(ref))]
        ref = high if values[name_at[level]] else low
    return (ref in ("T", 1)) != negated


def test_the_writer_keeps_the_layout_of_the_other_packages(bdd, tmp_path):
    #     a        node 3: level 0, low node 2, high true
    #    / \       node 2: level 1, low false, high true
    #   b   T      id 1 is the terminal: the roots true and false are 1 and -1
    #  / \
    # F   T
    a, b = bdd.var("a"), bdd.var("b")
    path = tmp_path / "f.json"
    bdd.dump(path, {"or": a | b, "nb": ~b, "t": bdd.true, "f": bdd.false})
    assert path.read_text().splitlines() == [
        '{', '"level_of_var": {"a": 0, "b": 1, "c": 2, "d": 3},', '"roots": {"or": 3, "nb": -2, "t": 1, "f": -1},',
        '"2": [1, "F", "T"],', '"3": [0, 2, "T"]', '}']


def test_what_vorna_writes_means_the_functions_by_the_layouts_rules(bdd, tmp_path):
    fs = formulas(30, seed=71) + ["TRUE", "FALSE", ("~", "a")]
    path = tmp_path / "all.json"
    bdd.dump(path, [build(bdd, f) for f in fs])
    document = json.loads(path.read_text())
    seen = set()
    for key, (level, low, high) in ((k, v) for k, v in document.items() if k not in ("level_of_var", "roots")):
        k = int(key)
        assert k >= 2 and high != "F" and (not isinstance(high, int) or high > 1)  # high regular
        for child in (low, high):
            assert child in ("T", "F") or (isinstance(child, int) and abs(child) in seen)  # children first
        seen.add(k)
    assert all(isinstance(r, int) for r in document["roots"])
    for f, ref in zip(fs, document["roots"]):
        for values in assignments():
            assert evaluate(document, ref, values) == holds(f, values), f


# Files as the other packages write them, each with its functions as
# predicates of an assignment.  x is at level 0 and y at level 1 unless the
# file says otherwise.
XY = {"x": 0, "y": 1}
FILES = [
    ("constants as 1 and -1", {"level_of_var": XY, "roots": [1, -1]}, [lambda v: True, lambda v: False]),
    ("constants as T and F", {"level_of_var": XY, "roots": ["T", "F"]}, [lambda v: True, lambda v: False]),
    ("complemented roots and children",
     # node 2: y; node 3: x ? ~y : true
     {"level_of_var": XY, "roots": [3, -3, -2], "2": [1, "F", "T"], "3": [0, "T", -2]},
     [lambda v: not (v["x"] and v["y"]), lambda v: v["x"] and v["y"], lambda v: not v["y"]]),
    ("constant children as 1 and -1",
     # node 2: y; node 4: x ? y : false, node 5: x ? true : ~y
     {"level_of_var": XY, "roots": [4, 5], "2": [1, -1, 1], "4": [0, -1, 2], "5": [0, -2, 1]},
     [lambda v: v["x"] and v["y"], lambda v: v["x"] or not v["y"]]),
    ("a complemented high, the nodes in any order",
     # node 9: x ? ~(node 7) : node 7 = x ^ y, node 7: y
     {"level_of_var": XY, "roots": [9, -9], "9": [0, 7, -7], "7": [1, "F", "T"]},
     [lambda v: v["x"] != v["y"], lambda v: v["x"] == v["y"]]),
    ("dict roots, another order of levels",
     # y above x: node 2: x; node 3: y ? true : x
     {"level_of_var": {"y": 0, "x": 1}, "roots": {"or": 3, "nor": -3, "t": 1}, "2": [1, "F", "T"],
      "3": [0, 2, "T"]},
     {"or": lambda v: v["x"] or v["y"], "nor": lambda v: not (v["x"] or v["y"]), "t": lambda v: True}),
    ("vorna's earlier files, numbered from 1",
     {"level_of_var": XY, "roots": {"or": 2, "ny": -1, "f": "F"}, "1": [1, "F", "T"], "2": [0, 1, "T"]},
     {"or": lambda v: v["x"] or v["y"], "ny": lambda v: not v["y"], "f": lambda v: False}),
]


@pytest.mark.parametrize("document, expected", [c[1:] for c in FILES], ids=[c[0] for c in FILES])
def test_files_of_the_other_packages_load_as_their_functions(tmp_path, document, expected):
    path = tmp_path / "other.json"
    path.write_text(json.dumps(document))
    with vorna.BDD() as bdd:
        bdd.declare("y", "x")  # the manager's order is not the file's
        got = bdd.load(path, levels=False)
        assert type(got) is type(expected)
        pairs = got.items() if isinstance(got, dict) else enumerate(got)
        predicates = expected if isinstance(got, dict) else dict(enumerate(expected))
        assert len(got) == len(expected)
        for key, f in pairs:
            assert table_of(bdd, f, ("x", "y")) == table(predicates[key], ("x", "y")), key
        # Written again by vorna and read back: the same functions.
        bdd.dump(tmp_path / "again.json", got)
        assert bdd.load(tmp_path / "again.json") == got


MALFORMED = [
    ("[1, 2]", "the file is no JSON object"),
    ('{"roots": []}', 'the entry "level_of_var" is missing'),
    ('{"level_of_var": {}}', 'the entry "roots" is missing'),
    ('{"level_of_var": {"x": "0"}, "roots": []}', 'the level of "x" must be an integer'),
    ('{"level_of_var": {"x": 0, "y": 0}, "roots": []}', "two variables have one level"),
    ('{"level_of_var": {"": 0}, "roots": []}', '"" cannot be a variable\'s name'),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F", "T"], "2": [0, "T", "F"]}', 'the key "2" appears twice'),
    ('{"level_of_var": {"x": 0}, "roots": {"f": 2, "f": 2}, "2": [0, "F", "T"]}', 'the key "f" appears twice'),
    ('{"level_of_var": {"x": 0}, "roots": [3], "2": [0, "F", "T"]}', "root 0 names node 3, which the file does not have"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F", -4]}', "node 2 names node 4, which the file does not have"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F"]}', "node 2 must be [level, low, high]"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [1, "F", "T"]}', "node 2 is at level 1, where"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F", 2]}', "node 2 lies below itself"),
    ('{"level_of_var": {"x": 0, "y": 1}, "roots": [2], "2": [1, "F", 3], "3": [0, "F", "T"]}',
     "node 2 does not lie above its child 3"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F", "T"], "x": 1}', 'the entry "x" is neither a node'),
    ('{"level_of_var": {"x": 0}, "roots": [2], "02": [0, "F", "T"]}', 'the entry "02" is neither a node'),
    ('{"level_of_var": {"x": 0}, "roots": 2}', '"roots" must be a list or an object'),
    ('{"level_of_var": {"x": 0}, "roots": [true]}', "root 0 must be an integer"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F", "X"]}', "node 2 must be an integer"),
    ('{"level_of_var": {"x": 0}, "roots": [2], "2": [0, "F", "T"]', "not a JSON file of diagrams"),
]


@pytest.mark.parametrize("text, words", MALFORMED, ids=[w for _, w in MALFORMED])
def test_a_malformed_json_file_raises_and_changes_nothing(bdd, tmp_path, text, words):
    path = tmp_path / "bad.json"
    path.write_text(text)
    with pytest.raises(ValueError) as caught:
        bdd.load(path)
    assert str(caught.value).startswith("load: %r: " % str(path)) and words in str(caught.value)
    assert list(bdd.vars) == list(NAMES)
