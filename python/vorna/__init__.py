"""Reduced ordered binary decision diagrams with complement edges.

    >>> import vorna
    >>> bdd = vorna.BDD()
    >>> bdd.declare('x', 'y', 'z')
    >>> f = bdd.add_expr('x & y | ~z')
    >>> bdd.count(f), bdd.to_expr(bdd.exist('z', f))
    (5, 'TRUE')

One BDD manager is open at a time.  Functions are vorna.Function objects
with the operators ~ & | ^ == != <= (implication) and hash; each keeps its
manager alive, and whatever Python still refers to is kept by the library.
See docs/python.md for every function.
"""

import itertools

from ._vorna import Function
from ._vorna import Manager as _Manager

__all__ = ["BDD", "Function"]


class BDD(_Manager):
    """The BDD manager: the library's one session, with variables by name.

    BDD(*, block_size, ite_cache_size, memory_limit=0, growth=True): the
    sizes the session starts with (it grows as the diagrams grow), and the
    bytes it may hold (0: four fifths of physical memory).  Opening a second
    manager while one is open raises RuntimeError; close() ends the session,
    and so does the collection of a manager that nothing refers to.
    """

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        if self.closed:
            return "<vorna.BDD, closed>"
        return "<vorna.BDD with %d variables, %d nodes>" % (len(self.vars), self.statistics()["nodes"])

    def count(self, f, nvars=None):
        """The number of satisfying assignments, exact, as an int: over the
        variables f depends on, or over nvars variables (at least those)."""
        digits, k = self._count(f)
        n = _int_of_decimal(digits)
        if nvars is None:
            return n
        if isinstance(nvars, bool) or not isinstance(nvars, int):
            raise TypeError("count: nvars must be an int or None, not %s" % type(nvars).__name__)
        if nvars < k:
            raise ValueError("count: nvars is %d, but the function depends on %d variables" % (nvars, k))
        return n << (nvars - k)

    def pick(self, f, care_vars=None):
        """One satisfying assignment as a dict {name: bool}, or None for
        false; over the support, or over care_vars (which must contain it)."""
        return next(self.pick_iter(f, care_vars), None)

    def pick_iter(self, f, care_vars=None):
        """Every satisfying assignment as a dict {name: bool}, one at a time:
        over the support, or over care_vars (which must contain it)."""
        care = self._care_vars(f, care_vars, "pick_iter")
        return self._assignments(f, care)

    def add_expr(self, text):
        """The function of an expression (the syntax is in docs/python.md):
        ~ & ^ | -> <-> ( ), TRUE, FALSE, variable names, and the quantifiers
        exists x, y: ... and forall x, y: ...  A malformed text raises
        SyntaxError at its position; an unknown name raises ValueError."""
        from . import _expr  # imported on first use: a program that parses nothing does not pay for re

        return _expr.parse(self, text)

    def dump(self, filename, roots, filetype=None):
        """Writes the functions, a Function, a list or a dict {name: Function},
        to a file whose type is filetype or the file's extension: 'vbdd'
        (the diagrams, which load reads back), 'dot', 'svg', 'png' or 'pdf'
        (pictures, through Graphviz's dot program)."""
        from . import _files

        _files.dump(self, filename, roots, filetype)

    def load(self, filename):
        """The functions of a diagram file written by dump, as a dict
        {name: Function}; the file's variables are found by name, and those
        the manager lacks are declared.  A damaged file raises ValueError
        (with the byte offset) and changes nothing."""
        from . import _files

        return _files.load(self, filename)

    # ---- helpers ---------------------------------------------------------

    def _care_vars(self, f, care_vars, what):
        support = self.support(f)
        if care_vars is None:
            return [name for name in self.vars if name in support]
        care = {care_vars} if isinstance(care_vars, str) else set(care_vars)
        for name in care:
            if not isinstance(name, str):
                raise TypeError("%s: a variable name must be a str, not %s" % (what, type(name).__name__))
        unknown = care.difference(self.vars)
        if unknown:
            raise ValueError("%s: unknown variables %s in care_vars" % (what, sorted(unknown)))
        missing = support - care
        if missing:
            raise ValueError("%s: care_vars lacks %s, on which the function depends" % (what, sorted(missing)))
        return [name for name in self.vars if name in care]

    def _assignments(self, f, care):
        # A walk of the paths to true, else side first; a variable that a
        # path does not test takes both values.  The stack holds functions,
        # so the session may collect and move between two assignments.
        false, true = self.false, self.true
        stack = [(f, {})]
        while stack:
            u, fixed = stack.pop()
            if u == false:
                continue
            if u == true:
                free = [name for name in care if name not in fixed]
                for values in itertools.product((False, True), repeat=len(free)):
                    assignment = dict(fixed)
                    assignment.update(zip(free, values))
                    yield {name: assignment[name] for name in care}
                continue
            name = u.var
            stack.append((u.high, {**fixed, name: True}))
            stack.append((u.low, {**fixed, name: False}))


def _int_of_decimal(digits):
    # int() of a long str is quadratic and, since Python 3.11, limited in
    # length (sys.get_int_max_str_digits): convert halves and join them.
    if len(digits) <= 2000:
        return int(digits)
    half = len(digits) // 2
    return _int_of_decimal(digits[:-half]) * 10**half + _int_of_decimal(digits[-half:])
