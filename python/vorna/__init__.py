"""Reduced ordered binary decision diagrams with complement edges.

    >>> import vorna
    >>> bdd = vorna.BDD()
    >>> bdd.declare('x', 'y', 'z')
    >>> f = bdd.add_expr(r'x /\\ y \\/ ~z')
    >>> bdd.count(f), bdd.to_expr(bdd.exist('z', f))
    (5, 'TRUE')

The interface is the common one of Python's BDD packages: a manager BDD()
with declare, add_expr, let, exist, pick_iter, dump and load, and functions
with the operators ~ & | ^ == != <= (implication) and a hash.  Each manager
has a session of its own (its variables, order, memory limit, settings and
statistics); copy gives a function to another manager.  Each function keeps
its manager alive, and whatever Python still refers to is kept by the
session.  See docs/python.md for every function.
"""

import itertools

from ._vorna import BDD, Function

__all__ = ["BDD", "Function", "reorder", "copy_vars", "copy_bdd", "image", "preimage"]
__version__ = "1.0.0"

# configure: the settings of CUDD's tables that tune speed alone, which the
# session sizes itself, and its bound on the variables one sift moves; they
# are accepted and ignored, with a warning.
_TUNING = {name: "tunes CUDD's tables, which vorna does not have"
           for name in ("max_cache_soft", "max_cache_hard", "min_hit", "loose_up_to")}
_TUNING["max_vars"] = "bounds how many variables a sift of CUDD's moves; vorna's sifting moves every one"
# The session's settings that configure changes (the others it reads).
_SETTABLE = ("reordering", "max_growth", "max_swaps", "max_sift_seconds", "sift_converge")
# configure: names of the C library's time that the session has no setting for.
_DEPRECATED_SETTINGS = {"ite_cache_size": "it sized a table of the C library; the session sizes its operation "
                                          "cache itself"}

# statistics(): names of the C library's time, kept with a store meaning or
# as 0; reading one warns.
_DEPRECATED_STATISTICS = {
    "generations": "read 'collections' (the same number)",
    "generation_seconds": "read 'collection_seconds' (the same number)",
    "moves": "a session never moves its nodes to another block (always 0)",
    "move_seconds": "a session never moves its nodes to another block (always 0)",
    "nodes_fortified": "no node is fortified: handles keep their functions (always 0)",
    "node_blocks": "the records are one block that grows in place (always 1); read 'node_records'",
    "unique_table_size": "the session keeps a unique table per variable, sized by itself (always 0); "
                         "read 'node_bytes'",
    "unique_table_added": "read 'nodes_made' (the same number)",
    "unique_table_compares": "the session does not count them (always 0)",
    "find_or_add_calls": "the session does not count them (always 0)",
    "ite_cache_size": "the session has no C library cache (always 0); read 'op_cache_size'",
    "ite_cache_lookups": "the session has no C library cache (always 0); read 'op_cache_lookups'",
    "ite_cache_hits": "the session has no C library cache (always 0); read 'op_cache_hits'",
    "ite_cache_overwrites": "the session has no C library cache (always 0)",
    "roots": "the C++ layer no longer counts roots; this is the distinct functions of the manager's Function "
             "objects",
    "managers": "managers are independent, each with a session of its own; this is the open managers of the "
                "process",
}


class _Statistics(dict):
    """statistics()'s dict: reading a name of the C library's time (see
    _DEPRECATED_STATISTICS) warns with DeprecationWarning."""

    __slots__ = ()

    def __getitem__(self, key):
        if key in _DEPRECATED_STATISTICS:
            _deprecated_statistic(key)
        return dict.__getitem__(self, key)

    def get(self, key, default=None):
        if key in _DEPRECATED_STATISTICS:
            _deprecated_statistic(key)
        return dict.get(self, key, default)


def _deprecated_statistic(key):
    import warnings

    warnings.warn("statistics: %r is deprecated: %s" % (key, _DEPRECATED_STATISTICS[key]), DeprecationWarning,
                  stacklevel=3)


class _Methods:
    """The methods of vorna.BDD written in Python; vorna.BDD is the
    extension's type itself (its own methods are called without a Python
    subclass's lookups in between), and these are set on it below."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        if self.closed:
            return "<vorna.BDD, closed>"
        return "<vorna.BDD with %d variables, %d functions>" % (len(self.vars), self.statistics()["functions"])

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    def __reduce__(self):
        # The variables in their order, the groups and the reordering
        # setting: a manager that unpickles is a new one with these
        # variables, and the functions pickled with it (each function
        # pickles its manager, which pickle writes once) come back into it.
        if self.closed:
            raise RuntimeError("pickle: the BDD manager is closed")
        return (_restore_manager, (tuple(self.vars), self._settings()["reordering"], tuple(self.groups)))

    # ---- variables ---------------------------------------------------------

    def _declare_levels(self, levels):
        if not isinstance(levels, dict):
            raise TypeError("BDD: give levels as a dict {name: level}, not %s" % type(levels).__name__)
        names = sorted(levels, key=lambda name: _level_value(levels[name]))
        if sorted(_level_value(levels[name]) for name in names) != list(range(len(names))):
            raise ValueError("BDD: the levels must be 0 to %d, each once" % (len(names) - 1))
        self.declare(*names)
        self.reorder(names)

    # ---- operations --------------------------------------------------------

    def find_or_add(self, var, low, high):
        """The node of the variable named var with these children:
        ite(var, high, low), var above both (ValueError otherwise)."""
        level = self.level_of_var(var)
        if level is None:
            raise ValueError("find_or_add: unknown variable %r (declare it first)" % (var,))
        for child in (low, high):
            if _function("find_or_add", child).bdd is not self:
                raise ValueError("find_or_add: the children must be functions of this BDD manager (bdd.copy(u, "
                                 "other) gives a function to another manager)")
        if not level < min(low.level, high.level):
            raise ValueError("find_or_add: %r is at level %d and must lie above both children, which are at "
                             "levels %d and %d" % (var, level, low.level, high.level))
        return self.ite(self.var(var), high, low)

    def quantify(self, u, qvars, forall=False):
        """exist(qvars, u), or forall(qvars, u) when forall is true."""
        return self.forall(qvars, u) if forall else self.exist(qvars, u)

    # ---- counts and assignments -------------------------------------------

    def count(self, u, nvars=None):
        """The number of satisfying assignments, exact, as an int: over the
        variables u depends on, or over nvars variables (at least those)."""
        if nvars is not None and (isinstance(nvars, bool) or not isinstance(nvars, int)):
            raise TypeError("count: nvars must be an int or None, not %s" % type(nvars).__name__)
        digits, over, k = self._count_digits(u)  # the count over `over` variables, k of them the support
        if nvars is None:
            nvars = k
        elif nvars < k:
            raise ValueError("count: nvars is %d, but the function depends on %d variables" % (nvars, k))
        n = _int_of_decimal(digits)
        return n << (nvars - over) if nvars >= over else n >> (over - nvars)

    def pick(self, u, care_vars=None):
        """One satisfying assignment as a dict {name: bool}, or None for
        false; over the support and care_vars (pick_iter's first)."""
        care = self._care_vars(u, care_vars, "pick")
        path = self._pick_path(u)  # the variables of the first path, the else side first
        if path is None:
            return None
        return {name: path.get(name, False) for name in care}

    def pick_iter(self, u, care_vars=None):
        """Every satisfying assignment as a dict {name: bool}, one at a time,
        over the variables u depends on and those of care_vars."""
        care = self._care_vars(u, care_vars, "pick_iter")
        return self._assignments(u, care)

    def _count_of(self, u, nvars=None):
        return self.count(u, nvars)

    def _pick_of(self, u, care_vars=None):
        return self.pick(u, care_vars)

    # ---- expressions -------------------------------------------------------

    def add_expr(self, expr):
        """The function of an expression (docs/python.md has the syntax):
        ~ ! & && /\\\\ | || \\\\/ ^ # -> => <-> <=> - =, TRUE, FALSE, ite(f, g, h),
        names, @INT, the quantifiers \\\\E x, y: e, \\\\A x: e, exists, forall and
        the renaming \\\\S x / y: e.  A text that Python's precedence and the
        TLA+-like one would read as two functions raises SyntaxError and asks
        for parentheses; so does a malformed one, at its position; an unknown
        name raises ValueError."""
        from . import _expr  # imported on first use: a program that parses nothing does not pay for re

        return _expr.parse(self, expr)

    # ---- files -------------------------------------------------------------

    def dump(self, filename, roots=None, filetype=None):
        """Writes roots (a Function, a list of them or a dict {name:
        Function}) to a file whose type is filetype or the file's
        extension: 'json' (the common JSON layout), 'vbdd' (vorna's own),
        'pickle' ('.p'), or a picture through Graphviz: 'dot', 'svg', 'png',
        'pdf'.  A picture without roots draws every function the manager
        holds; the other files need roots (ValueError for None, [] or
        {})."""
        from . import _files

        _files.dump(self, filename, roots, filetype)

    def load(self, filename, levels=True):
        """The functions of a file written by dump: a list or a dict, as they
        were dumped (a vbdd file: a dict by name).  The file's variables are
        found by name and those the manager lacks are declared; with levels,
        the file's variables take the file's order among themselves.  A
        damaged file raises ValueError and changes nothing."""
        from . import _files

        return _files.load(self, filename, levels)

    # ---- settings ----------------------------------------------------------

    def configure(self, **settings):
        """Changes settings and returns them all as they were, as a dict;
        they are the manager's session's.  reordering (bool, off at first)
        switches automatic reordering: the session sifts when its diagrams
        have grown, at any operation.  max_growth (at least 1), max_swaps
        (0: no bound), max_sift_seconds (0: no bound) and sift_converge
        (sift again while a pass gains; on at first) bound every sift,
        reorder()'s too.  max_memory (the memory limit), block_size,
        growth and garbage_collection can be read, not changed; CUDD's
        table settings (max_cache_hard, ...) are ignored with a warning,
        and ite_cache_size with a DeprecationWarning."""
        before = self._settings()
        for key, value in settings.items():
            if key in _SETTABLE:
                continue
            if key in _TUNING or key in _DEPRECATED_SETTINGS:
                import warnings

                if key in _TUNING:
                    warnings.warn("configure: %s %s; ignored" % (key, _TUNING[key]), RuntimeWarning, stacklevel=2)
                else:
                    warnings.warn("configure: %s is deprecated and ignored: %s" % (key, _DEPRECATED_SETTINGS[key]),
                                  DeprecationWarning, stacklevel=2)
            elif key in before:
                if value != before[key]:
                    raise ValueError("configure: %s is %r and cannot change while the session is open%s"
                                     % (key, before[key], _HOW_TO_SET.get(key, "")))
            else:
                raise ValueError("configure: unknown setting %r; the settings are %s"
                                 % (key, ", ".join(sorted(before))))
        try:
            for key, value in settings.items():
                if key in _SETTABLE:
                    self._set_setting(key, value)
        except BaseException:
            for key in _SETTABLE:  # all or nothing
                self._set_setting(key, before[key])
            raise
        return before

    def statistics(self):
        """The session's counters, as a dict (docs/python.md lists them);
        the names of the C library's time are kept, and reading one warns
        with DeprecationWarning."""
        return _Statistics(self._statistics())

    def assert_consistent(self):
        """Checks, by walking every function the manager holds node by node,
        that the diagrams are what the package promises: ordered (each
        node's variable above its children's) and reduced (two different
        children), then edges never complemented, every variable one of the
        manager's at a level of its own, and len(bdd) the number of nodes
        found.  Raises AssertionError naming the first fault."""
        levels = self.vars
        if sorted(levels.values()) != list(range(len(levels))):
            raise AssertionError("assert_consistent: the levels are not 0 to %d" % (len(levels) - 1))
        for name, level in levels.items():
            if self.var_at_level(level) != name or self.level_of_var(name) != level:
                raise AssertionError("assert_consistent: %r and level %d do not name each other" % (name, level))
        nodes = set()  # the regular functions, one per node
        stack = [~f if f.negated else f for f in self._functions()]
        while stack:
            u = stack.pop()
            if u in nodes:
                continue
            nodes.add(u)
            if u.var is None:
                continue
            if u.var not in levels:
                raise AssertionError("assert_consistent: a node's variable %r is not the manager's" % (u.var,))
            low, high = u.low, u.high
            where = "the node of %r at level %d" % (u.var, u.level)
            if not u.level < min(low.level, high.level):
                raise AssertionError("assert_consistent: %s lies below a child" % where)
            if low == high:
                raise AssertionError("assert_consistent: %s has two equal children" % where)
            if high.negated:
                raise AssertionError("assert_consistent: %s has a complemented then edge" % where)
            stack.extend(~c if c.negated else c for c in (low, high))
        if len(nodes) != len(self):
            raise AssertionError("assert_consistent: the functions reach %d nodes, and len(bdd) is %d"
                                 % (len(nodes), len(self)))

    def _add_int(self, i):
        """The function numbered i, int(u), as @i in add_expr."""
        try:
            return self._node(i)
        except ValueError as e:
            raise ValueError(str(e).replace("add_expr:", "_add_int:", 1)) from None

    def incref(self, u):
        """Nothing to do: functions keep their diagrams for as long as Python
        refers to them (u is checked)."""
        self.support(u)

    def decref(self, u):
        """Nothing to do: a function lets go of its diagram when Python drops
        it (u is checked)."""
        self.support(u)

    # ---- notebooks and pickles ------------------------------------------------

    def _svg(self, u):
        from . import _files

        return _files.svg(self, u)

    def _reduce_function(self, u):
        return (_restore_function, (self._saved([("f", u)]), self))

    # ---- helpers -----------------------------------------------------------

    def _care_vars(self, u, care_vars, what):
        names = self.support(u)
        if care_vars is not None:
            care = {care_vars} if isinstance(care_vars, str) else set(care_vars)
            for name in care:
                if not isinstance(name, str):
                    raise TypeError("%s: a variable name must be a str, not %s" % (what, type(name).__name__))
            unknown = [name for name in care if self.level_of_var(name) is None]
            if unknown:
                raise ValueError("%s: unknown variables %s in care_vars" % (what, sorted(unknown)))
            names |= care
        return sorted(names, key=self.level_of_var)

    def _assignments(self, u, care):
        # A walk of the paths to true, else side first; a variable that a
        # path does not test takes both values.  The stack holds functions,
        # so the session may collect and move between two assignments, and
        # a manager closed meanwhile raises at the next step.  A path is a
        # linked list (name, value, rest), shared by the paths it starts.
        false, true = self.false, self.true
        stack = [(u, None)]
        while stack:
            v, path = stack.pop()
            if v == false:
                continue
            if v == true:
                fixed = {}
                while path is not None:
                    name, value, path = path
                    fixed[name] = value
                free = [name for name in care if name not in fixed]
                for values in itertools.product((False, True), repeat=len(free)):
                    fixed.update(zip(free, values))
                    yield {name: fixed[name] for name in care}
                continue
            name, low, high = v.var, v.low, v.high
            if v.negated:  # low and high are the node's children, without the edge's complement
                low, high = ~low, ~high
            stack.append((high, (name, True, path)))
            stack.append((low, (name, False, path)))


for _name, _value in list(vars(_Methods).items()):
    if callable(_value) and _name not in ("__init_subclass__", "__subclasshook__"):
        _value.__qualname__ = "BDD." + _name
        setattr(BDD, _name, _value)
del _name, _value

_HOW_TO_SET = {
    "max_memory": " (give memory_limit= to BDD())",
    "block_size": " (give block_size= to BDD())",
    "growth": " (give growth= to BDD())",
}


def _level_value(level):
    if isinstance(level, bool) or not isinstance(level, int):
        raise TypeError("BDD: a level must be an int, not %s" % type(level).__name__)
    return level


def _function(what, u):
    if not isinstance(u, Function):
        raise TypeError("%s: expected a vorna.Function, not %s" % (what, type(u).__name__))
    return u


def _int_of_decimal(digits):
    # int() of a long str is quadratic and, since Python 3.11, limited in
    # length (sys.get_int_max_str_digits): convert halves and join them.
    if len(digits) <= 2000:
        return int(digits)
    half = len(digits) // 2
    return _int_of_decimal(digits[:-half]) * 10**half + _int_of_decimal(digits[-half:])


# ---- module functions of the common interface ------------------------------------


def reorder(bdd, order=None):
    """bdd.reorder(order): sifting without an order, else that order."""
    bdd.reorder(order)


def copy_vars(source, target):
    """Declares in the manager target the variables of the manager source
    that it lacks, in source's order."""
    if not isinstance(source, BDD) or not isinstance(target, BDD):
        raise TypeError("copy_vars: expected two vorna.BDD managers, not %s and %s"
                        % (type(source).__name__, type(target).__name__))
    target.declare(*source.vars)


def copy_bdd(u, target):
    """u as a function of the manager target (bdd.copy(u, target)), which
    declares the variables of u it lacks."""
    return _function("copy_bdd", u).bdd.copy(u, target)


def image(trans, source, rename, qvars, forall=False):
    """The states reached from source through the relation trans: the
    variables qvars quantified out of trans & source (exist, or forall
    when forall is true), then renamed by rename, a dict {name: name}
    (the next-state variables to the present ones)."""
    bdd = _manager_of("image", trans, source)
    if forall:  # forall distributes over &
        u = bdd.forall(qvars, trans) & bdd.forall(qvars, source)
    else:
        u = bdd._and_exist(qvars, trans, source)
    return bdd.let(_renaming("image", rename), u)


def preimage(trans, target, rename, qvars, forall=False):
    """The states that reach target through the relation trans: target
    renamed by rename, a dict {name: name} (the present-state variables to
    the next ones), then the variables qvars quantified out of its
    conjunction with trans (exist, or forall when forall is true)."""
    bdd = _manager_of("preimage", trans, target)
    u = bdd.let(_renaming("preimage", rename), target)
    if forall:
        return bdd.forall(qvars, trans) & bdd.forall(qvars, u)
    return bdd._and_exist(qvars, trans, u)


def _manager_of(what, u, v):
    if _function(what, u).bdd is None:
        raise RuntimeError("%s: the function's BDD manager is closed" % what)
    if _function(what, v).bdd is not u.bdd:
        raise ValueError("%s: the functions belong to two BDD managers (bdd.copy(u, other) gives a function to "
                         "another manager)" % what)
    return u.bdd


def _renaming(what, rename):
    if not isinstance(rename, dict):
        raise TypeError("%s: give rename as a dict {name: name}, not %s" % (what, type(rename).__name__))
    for name, other in rename.items():
        if not isinstance(other, str):
            raise TypeError("%s: rename maps names to names, and %r maps to %s" % (what, name, type(other).__name__))
    return rename


# ---- pickles ------------------------------------------------------------------

# While BDD.load reads a pickle, the manager its functions come back into.
_unpickling_into = []


def _restore_function(data, manager=None):
    """A pickled function: in the manager that BDD.load reads into, else in
    the manager pickled with it (a new one, made once per pickle), else
    (a pickle of an earlier version, which holds no manager) in a new one."""
    if _unpickling_into:
        manager = _unpickling_into[-1]
    elif manager is None:
        manager = BDD()
    return manager._load(data, "<pickle>", False)["f"]


def _restore_manager(names, reordering, groups=()):
    """A pickled manager: a new one with these variables in this order, the
    groups and the reordering setting; while BDD.load reads a pickle, the
    manager it reads into, which declares the variables it lacks."""
    if _unpickling_into:
        manager = _unpickling_into[-1]
        manager.declare(*names)
        return manager
    manager = BDD()
    manager.declare(*names)
    for group in groups:
        manager.group(*group)
    manager._set_setting("reordering", reordering)
    return manager
