"""BDD.dump and BDD.load: diagram files, and pictures through Graphviz."""

import os

_DIAGRAMS = "vbdd"
_PICTURES = ("svg", "png", "pdf")
_TYPES = (_DIAGRAMS, "dot") + _PICTURES


def _named_roots(roots):
    """[(name, function)] from a Function, a dict {name: Function} or a list."""
    from ._vorna import Function

    if isinstance(roots, Function):
        return [("f", roots)]
    if isinstance(roots, dict):
        for name in roots:
            if not isinstance(name, str):
                raise TypeError("dump: the names of the roots must be str, not %s" % type(name).__name__)
        return list(roots.items())
    if isinstance(roots, (list, tuple)):
        return [("f%d" % i, f) for i, f in enumerate(roots)]
    raise TypeError("dump: give the roots as a Function, a list of them or a dict {name: Function}, not %s"
                    % type(roots).__name__)


def _filetype(filename, filetype, what):
    if filetype is None:
        filetype = _extension(filename)
        if not filetype:
            raise ValueError("%s: %r has no extension; give filetype (one of %s)" % (what, filename, ", ".join(_TYPES)))
    if filetype not in _TYPES:
        raise ValueError("%s: unknown file type %r; the types are %s" % (what, filetype, ", ".join(_TYPES)))
    return filetype


def _extension(filename):
    return os.path.splitext(os.fsdecode(filename))[1].lstrip(".").lower()


def _picture(text, filename, filetype):
    # Imported here: a program that never draws does not pay for them.
    import shutil
    import subprocess

    dot = shutil.which("dot")
    if dot is None:
        raise RuntimeError("dump: a .%s picture needs Graphviz's dot program, which is not on PATH "
                           "(apt-get install graphviz); a .dot file needs nothing" % filetype)
    done = subprocess.run([dot, "-T" + filetype, "-o", filename], input=text.encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise RuntimeError("dump: Graphviz's dot failed (exit status %d): %s"
                           % (done.returncode, done.stderr.decode(errors="replace").strip()))


def dump(bdd, filename, roots, filetype=None):
    filename = os.fspath(filename)
    filetype = _filetype(filename, filetype, "dump")
    roots = _named_roots(roots)
    if filetype == _DIAGRAMS:
        data = bdd._saved(roots)
        with open(filename, "wb") as out:
            out.write(data)
        return
    text = bdd._dot(roots)
    if filetype == "dot":
        with open(filename, "w", encoding="utf-8") as out:
            out.write(text)
    else:
        _picture(text, filename, filetype)


def load(bdd, filename):
    filename = os.fspath(filename)
    # Any name but a picture's: the file's magic number says what it is.
    filetype = _extension(filename)
    if filetype in _TYPES and filetype != _DIAGRAMS:
        raise ValueError("load: a .%s file is a picture, which cannot be read back" % filetype)
    with open(filename, "rb") as source:
        data = source.read()
    return bdd._load(data, os.fsdecode(filename))
