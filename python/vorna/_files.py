"""BDD.dump and BDD.load: diagram files (vbdd, JSON, pickle), and pictures
through Graphviz."""

import os

_DIAGRAMS = ("vbdd", "json", "pickle")
_PICTURES = ("svg", "png", "pdf")
_TYPES = _DIAGRAMS + ("dot",) + _PICTURES
_EXTENSIONS = {"p": "pickle", "pkl": "pickle", "pickle": "pickle", "gv": "dot"}


def _roots(bdd, roots, filetype):
    """The roots as given, and as [(name, function)]: a Function (named f),
    a list or tuple (named f0, f1, ...) or a dict {name: Function}.  A
    picture without roots (None) draws every function the manager holds,
    each named as str(u); a file of diagrams needs roots."""
    from ._vorna import Function

    picture = filetype in ("dot",) + _PICTURES
    if roots is None and picture:
        functions = bdd._functions()
        return functions, [(str(f), f) for f in functions]
    if roots is None or (isinstance(roots, (dict, list, tuple)) and not roots):
        raise ValueError("dump: %s, not %r: a Function, a list of them or a dict {name: Function}%s"
                         % ("no roots to draw" if picture else "a %s file needs roots" % filetype, roots,
                            " (without roots, a picture draws every function the manager holds)" if picture else ""))
    if isinstance(roots, Function):
        return roots, [("f", roots)]
    if isinstance(roots, dict):
        for name in roots:
            if not isinstance(name, str):
                raise TypeError("dump: the names of the roots must be str, not %s" % type(name).__name__)
        return roots, list(roots.items())
    if isinstance(roots, (list, tuple)):
        return roots, [("f%d" % i, f) for i, f in enumerate(roots)]
    raise TypeError("dump: give the roots as a Function, a list of them or a dict {name: Function}, not %s"
                    % type(roots).__name__)


def _filetype(filename, filetype, what):
    if filetype is None:
        extension = os.path.splitext(os.fsdecode(filename))[1].lstrip(".").lower()
        if not extension:
            raise ValueError("%s: %r has no extension; give filetype (one of %s)" % (what, filename, ", ".join(_TYPES)))
        filetype = _EXTENSIONS.get(extension, extension)
    if filetype not in _TYPES:
        raise ValueError("%s: unknown file type %r; the types are %s" % (what, filetype, ", ".join(_TYPES)))
    return filetype


def _dot_program(filetype):
    import shutil

    dot = shutil.which("dot")
    if dot is None:
        raise RuntimeError("dump: a .%s picture needs Graphviz's dot program, which is not on PATH "
                           "(apt-get install graphviz); a .dot file needs nothing" % filetype)
    return dot


def _draw(text, filetype, filename=None):
    """The picture of DOT text, drawn by Graphviz: written to filename, or
    returned as bytes."""
    import subprocess

    command = [_dot_program(filetype), "-T" + filetype] + (["-o", filename] if filename is not None else [])
    done = subprocess.run(command, input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise RuntimeError("dump: Graphviz's dot failed (exit status %d): %s"
                           % (done.returncode, done.stderr.decode(errors="replace").strip()))
    return done.stdout


def dump(bdd, filename, roots, filetype=None):
    filename = os.fspath(filename)
    filetype = _filetype(filename, filetype, "dump")
    roots, named = _roots(bdd, roots, filetype)
    if filetype == "vbdd":
        data = bdd._saved(named)
        with open(filename, "wb") as out:
            out.write(data)
    elif filetype == "json":
        from . import _json

        _json.dump(bdd, filename, roots, named)
    elif filetype == "pickle":
        import pickle

        bdd._saved(named)  # every root checked before the file is made
        with open(filename, "wb") as out:
            pickle.dump(roots if not isinstance(roots, tuple) else list(roots), out)
    else:
        text = bdd._dot(named)
        if filetype == "dot":
            with open(filename, "w", encoding="utf-8") as out:
                out.write(text)
        else:
            _draw(text, filetype, filename)


def load(bdd, filename, levels=True):
    filename = os.fspath(filename)
    filetype = _filetype(filename, None, "load") if os.path.splitext(os.fsdecode(filename))[1] else None
    if filetype in ("dot",) + _PICTURES:
        raise ValueError("load: a .%s file is a picture, which cannot be read back" % filetype)
    if not isinstance(levels, bool):
        raise TypeError("load: levels must be a bool, not %s" % type(levels).__name__)
    with open(filename, "rb") as source:
        data = source.read()
    name = os.fsdecode(filename)
    # The file's first bytes say what it is, whatever its name.
    if data.startswith(b"VORNABDD"):
        return bdd._load(data, name, levels)
    if data.startswith(b"\x80"):
        return _unpickle(bdd, data, name)
    if data.lstrip()[:1] == b"{":
        from . import _json

        return _json.load(bdd, data, name, levels)
    if filetype == "json":
        from . import _json

        return _json.load(bdd, data, name, levels)
    return bdd._load(data, name, levels)  # which says what is wrong with it


def _unpickle(bdd, data, name):
    import pickle

    from . import _unpickling_into

    _unpickling_into.append(bdd)
    try:
        return pickle.loads(data)
    except (pickle.UnpicklingError, EOFError, AttributeError, ImportError) as e:
        raise ValueError("load: %r: not a pickle of vorna functions (%s)" % (name, e)) from None
    finally:
        _unpickling_into.pop()


def svg(bdd, u):
    """The picture of u as SVG text, for notebooks; None without Graphviz
    (the notebook then shows the text repr)."""
    import shutil

    if shutil.which("dot") is None:
        return None
    return _draw(bdd._dot([("f", u)]), "svg").decode("utf-8", errors="replace")
