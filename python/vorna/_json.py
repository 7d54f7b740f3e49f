"""The JSON layout of diagrams that Python's BDD packages write and read.

One JSON object, one entry per line:

    {
    "level_of_var": {"x": 0, "y": 1},
    "roots": [4, -3, -1],
    "2": [1, "F", "T"],
    "3": [0, "F", 2],
    "4": [0, -2, "T"]
    }

"level_of_var" gives every variable of the manager and its level; "roots"
the dumped functions, a list or a dict {name: id}; every other entry a
node, "K": [level, low, high], children before parents, K a positive id
other than 1.  Id 1 is the terminal: a root or child 1 is true, -1 false,
and "T" and "F" name them too; any other id is a node's K, negative for
the negation of that node's function.  A node stands for ite(variable at
level, high, low).  The writer gives the constants as roots 1 and -1 and as
children "T" and "F", and keeps high uncomplemented, as the other packages
do; the reader takes every one of these forms, a complemented high, and
nodes in any order.

Files written by vorna before it took this layout numbered the nodes from
1 and gave the constants only as "T" and "F"; a file with a node "1" is
read that way.
"""

import json


def dump(bdd, filename, roots, named):
    lines, refs, level_of_var = bdd._json_nodes([f for _, f in named])
    if isinstance(roots, dict):
        roots_text = "{" + ", ".join("%s: %s" % (json.dumps(name), ref) for (name, _), ref in zip(named, refs)) + "}"
    else:
        roots_text = "[" + ", ".join(refs) + "]"
    with open(filename, "w", encoding="utf-8") as out:
        out.write('{\n"level_of_var": %s,\n"roots": %s' % (json.dumps(level_of_var), roots_text))
        if lines:
            out.write(",\n")
            out.write(lines)
        out.write("\n}\n")


class _Malformed(Exception):
    pass


def _pairs(pairs):
    # A key given twice would be lost in a dict: a root's name, or a node.
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise _Malformed("the key %s appears twice" % json.dumps(key))
        seen[key] = value
    return seen


def load(bdd, data, name, levels):
    try:
        document = json.loads(data.decode("utf-8"), object_pairs_hook=_pairs)
        names, nodes, roots = _read(document)
        order, triples, refs = _topological(names, nodes, roots)
    except _Malformed as e:
        raise ValueError("load: %r: %s" % (name, e)) from None
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise ValueError("load: %r: not a JSON file of diagrams (%s)" % (name, e)) from None
    bdd.declare(*names)
    if levels:
        bdd._adopt_order(names)
    functions = bdd._build(names, triples, [r for _, r in refs])
    if isinstance(roots, dict):
        return {key: f for (key, _), f in zip(refs, functions)}
    return functions


def _int(value, what):
    if isinstance(value, bool) or not isinstance(value, int):
        raise _Malformed("%s must be an integer, not %s" % (what, json.dumps(value)))
    return value


def _read(document):
    """The variables in the order of their levels, the nodes {K: (level,
    low, high)} and the roots as given."""
    if not isinstance(document, dict):
        raise _Malformed("the file is no JSON object")
    for key in ("level_of_var", "roots"):
        if key not in document:
            raise _Malformed('the entry "%s" is missing' % key)
    level_of_var = document["level_of_var"]
    if not isinstance(level_of_var, dict):
        raise _Malformed('"level_of_var" must be an object {name: level}')
    for var, level in level_of_var.items():
        _int(level, "the level of %s" % json.dumps(var))
        if var == "" or "\0" in var or var == "1":
            raise _Malformed("%s cannot be a variable's name" % json.dumps(var))
    if len(set(level_of_var.values())) != len(level_of_var):
        raise _Malformed("two variables have one level")
    names = sorted(level_of_var, key=level_of_var.get)
    nodes = {}
    for key, value in document.items():
        if key in ("level_of_var", "roots"):
            continue
        if not (key.isascii() and key.isdigit()) or key != str(int(key)) or int(key) == 0:
            raise _Malformed("the entry %s is neither a node (a positive number) nor a known entry" % json.dumps(key))
        if not isinstance(value, list) or len(value) != 3:
            raise _Malformed("node %s must be [level, low, high]" % key)
        nodes[int(key)] = (_int(value[0], "the level of node %s" % key), value[1], value[2])
    roots = document["roots"]
    if not isinstance(roots, (list, dict)):
        raise _Malformed('"roots" must be a list or an object {name: id}')
    return names, (nodes, level_of_var), roots


def _topological(names, nodes_and_levels, roots):
    """The nodes the roots reach, children first, as _build's triples
    (variable, low, high) with references 2 * index + complement (index 0
    the constant true), and the roots as (name, reference)."""
    nodes, level_of_var = nodes_and_levels
    variable_at = {level_of_var[n]: i for i, n in enumerate(names)}
    # Id 1 is the terminal, unless the file numbers its nodes from 1 (vorna's earlier files).
    terminal_id = None if 1 in nodes else 1
    index = {}  # K -> position in triples, from 1
    triples = []

    def constant(value):
        """0 for true, 1 for false, None for a node's id."""
        if value == "T" or (type(value) is int and value == terminal_id):
            return 0
        if value == "F" or (type(value) is int and terminal_id is not None and value == -terminal_id):
            return 1
        return None

    def node_of(value, where):
        """The node an id names, checked."""
        k = _int(value, where)
        if abs(k) not in nodes:
            raise _Malformed("%s names node %d, which the file does not have" % (where, abs(k)))
        return abs(k)

    def ref(value):
        c = constant(value)
        return c if c is not None else 2 * index[abs(value)] + (value < 0)

    def visit(start):
        stack = [(start, False)]
        on_path = set()
        while stack:
            k, expanded = stack.pop()
            if k in index:
                continue
            level, low, high = nodes[k]
            children = [c for c in (low, high) if constant(c) is None]
            if not expanded:
                if k in on_path:
                    raise _Malformed("node %d lies below itself" % k)
                on_path.add(k)
                stack.append((k, True))
                for child in reversed(children):
                    stack.append((node_of(child, "node %d" % k), False))
                continue
            on_path.discard(k)
            if level not in variable_at:
                raise _Malformed("node %d is at level %d, where \"level_of_var\" has no variable" % (k, level))
            for child in children:
                if nodes[abs(child)][0] <= level:
                    raise _Malformed("node %d does not lie above its child %d" % (k, abs(child)))
            triples.append((variable_at[level], ref(low), ref(high)))
            index[k] = len(triples)

    items = list(roots.items()) if isinstance(roots, dict) else list(enumerate(roots))
    refs = []
    for key, value in items:
        if constant(value) is None:
            visit(node_of(value, "root %s" % json.dumps(key)))
        refs.append((key, ref(value)))
    return names, triples, refs
