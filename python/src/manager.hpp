// manager.hpp - the methods of the manager type (the base of vorna.BDD)
// that work on functions: quantification, substitution, if-then-else,
// cubes, image steps, copying between managers, and the variables and
// their levels.  Files and statistics are in files.hpp.
#ifndef VORNA_PYTHON_MANAGER_HPP
#define VORNA_PYTHON_MANAGER_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "function.hpp"
#include "objects.hpp"
#include "session.hpp"

namespace vorna_python {

using FastMethod = PyObject *(*)(PyObject *, PyObject *const *, Py_ssize_t, PyObject *);

// ---- arguments ----------------------------------------------------------------

// The elements of a list or tuple, or of any other iterable, kept alive.
class Items {
public:
    Items(PyObject *iterable, const char *what, const char *complaint) {
        if (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable)) {
            seq_ = Ref(check(PySequence_Fast(iterable, complaint)));
        } else {
            Ref iterator(PyObject_GetIter(iterable));
            if (iterator.get() == nullptr) {
                PyErr_Clear();
                raise(PyExc_TypeError, message(what, complaint));
            }
            seq_ = Ref(check(PySequence_List(iterator.get())));
        }
    }
    PyObject *const *begin() const { return PySequence_Fast_ITEMS(seq_.get()); }
    PyObject *const *end() const { return begin() + size(); }
    Py_ssize_t size() const { return PySequence_Fast_GET_SIZE(seq_.get()); }

private:
    Ref seq_;
};

// Variables given by name: one str, or an iterable of them.
inline std::vector<vorna::Bdd> variablesNamed(const Manager &m, PyObject *names, const char *what) {
    std::vector<vorna::Bdd> vars;
    if (PyUnicode_Check(names)) {
        vars.push_back(m.variable(names, what));
        return vars;
    }
    const Items items(names, what, "give the variables as a str or an iterable of str");
    vars.reserve(static_cast<std::size_t>(items.size()));
    for (PyObject *name : items) vars.push_back(m.variable(name, what));
    return vars;
}

// ---- quantification, if-then-else ------------------------------------------------

// use(cube) for the cube of the names (a str or an iterable of them),
// resolved once for names that are exact str in a list or tuple.  use
// reads the cube before it makes a Python object: a finalizer run then may
// close the manager, which empties its resolved entries.
template <class Use>
PyObject *withCube(Manager &m, PyObject *names, const char *what, Use use) {
    PyObject *const *items = nullptr;
    std::size_t n = 0;
    if (PyUnicode_CheckExact(names)) {
        items = &names;
        n = 1;
    } else if (PyList_CheckExact(names) || PyTuple_CheckExact(names)) {
        items = PySequence_Fast_ITEMS(names);
        n = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(names));
    }
    const bool cacheable = items != nullptr && Resolved<vorna::Cube>::cacheable(items, n);
    if (cacheable) {
        if (const vorna::Cube *cube = m.cubes.find(items, n)) return use(*cube);
    }
    const vorna::Cube cube(variablesNamed(m, names, what));
    if (cacheable) m.cubes.store(items, n, cube);
    return use(cube);
}

inline PyObject *quantify(PyObject *self, PyObject *names, PyObject *u, bool universal, const char *what) {
    const vorna::Bdd &f = operand(self, u, what);
    ManagerObject *owner = asManagerObject(self);
    return withCube(*owner->m, names, what, [&](const vorna::Cube &cube) {
        return newFunction(owner, universal ? f.forall(cube) : f.exists(cube));
    });
}

inline PyObject *managerExist(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<2> a("exist", {"names", "u"}, 2, args, nargs, kwnames);
        return quantify(self, a[0], a[1], false, "exist");
    });
}

inline PyObject *managerForall(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<2> a("forall", {"names", "u"}, 2, args, nargs, kwnames);
        return quantify(self, a[0], a[1], true, "forall");
    });
}

// _and_exist(names, u, v): exist(names, u & v) without building u & v.
inline PyObject *managerAndExist(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return guarded([&] {
        if (nargs != 3) raise(PyExc_TypeError, "_and_exist(names, u, v)");
        const vorna::Bdd &f = operand(self, args[1], "image"), &g = operand(self, args[2], "image");
        ManagerObject *owner = asManagerObject(self);
        return withCube(*owner->m, args[0], "image", [&](const vorna::Cube &cube) {
            return newFunction(owner, vorna::and_exists(f, g, cube));
        });
    });
}

// u.exist(*names), u.forall(*names).
inline PyObject *functionQuantify(PyObject *self, PyObject *const *args, Py_ssize_t nargs, bool universal,
                                  const char *what) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        (void)handle(f, what);
        Ref names(check(PyTuple_New(nargs)));
        for (Py_ssize_t i = 0; i < nargs; ++i) {
            Py_INCREF(args[i]);
            PyTuple_SET_ITEM(names.get(), i, args[i]);
        }
        return quantify(reinterpret_cast<PyObject *>(f->manager), names.get(), self, universal, what);
    });
}
inline PyObject *functionExist(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return functionQuantify(self, args, nargs, false, "exist");
}
inline PyObject *functionForall(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return functionQuantify(self, args, nargs, true, "forall");
}

inline PyObject *managerIte(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // Three functions of this manager, open: straight to the layer.
    ManagerObject *owner = asManagerObject(self);
    if (nargs == 3 && kwnames == nullptr && owner->m->usable() && isFunction(args[0]) && isFunction(args[1]) &&
        isFunction(args[2]) && asFunctionObject(args[0])->manager == owner &&
        asFunctionObject(args[1])->manager == owner && asFunctionObject(args[2])->manager == owner) {
        return guarded([&] {
            return newFunction(owner, vorna::ite(asFunctionObject(args[0])->bdd, asFunctionObject(args[1])->bdd,
                                                 asFunctionObject(args[2])->bdd));
        });
    }
    return guarded([&] {
        const Arguments<3> a("ite", {"g", "u", "v"}, 3, args, nargs, kwnames);
        const vorna::Bdd &g = operand(self, a[0], "ite"), &u = operand(self, a[1], "ite"), &v = operand(self, a[2], "ite");
        return newFunction(owner, vorna::ite(g, u, v));
    });
}

// ---- apply ---------------------------------------------------------------------------

namespace detail {

enum class Operator { kNot, kAnd, kOr, kXor, kImplies, kEquiv, kDiff, kExists, kForall, kIte };

struct OperatorName {
    const char *text;
    Operator op;
    int operands;
};

// apply's operators, by every name the common interface gives them.
inline constexpr OperatorName kOperators[] = {
    {"~", Operator::kNot, 1},         {"not", Operator::kNot, 1},      {"!", Operator::kNot, 1},
    {"and", Operator::kAnd, 2},       {"&", Operator::kAnd, 2},        {"&&", Operator::kAnd, 2},
    {"/\\", Operator::kAnd, 2},       {"or", Operator::kOr, 2},        {"|", Operator::kOr, 2},
    {"||", Operator::kOr, 2},         {"\\/", Operator::kOr, 2},       {"xor", Operator::kXor, 2},
    {"^", Operator::kXor, 2},         {"#", Operator::kXor, 2},        {"implies", Operator::kImplies, 2},
    {"=>", Operator::kImplies, 2},    {"->", Operator::kImplies, 2},   {"equiv", Operator::kEquiv, 2},
    {"<=>", Operator::kEquiv, 2},     {"<->", Operator::kEquiv, 2},    {"diff", Operator::kDiff, 2},
    {"-", Operator::kDiff, 2},        {"exists", Operator::kExists, 2}, {"\\E", Operator::kExists, 2},
    {"forall", Operator::kForall, 2}, {"\\A", Operator::kForall, 2},  {"ite", Operator::kIte, 3},
};

// The operator of a name, found by the str object first: a program passes
// the same constants again and again, and the slot holds its str, so that
// no other object takes its address meanwhile (exact str only: releasing
// one runs no Python code).
class OperatorNames {
public:
    const OperatorName *find(PyObject *name) {
        if (!PyUnicode_CheckExact(name)) return byText(name);
        Slot &s = slots_[(reinterpret_cast<std::uintptr_t>(name) >> 4) & (kSlots - 1)];
        if (s.name == name) return s.op;
        const OperatorName *op = byText(name);
        if (op != nullptr) {
            Py_INCREF(name);
            Py_XDECREF(s.name);
            s.name = name;
            s.op = op;
        }
        return op;
    }

private:
    static constexpr std::size_t kSlots = 32;
    struct Slot {
        PyObject *name = nullptr;
        const OperatorName *op = nullptr;
    };

    static const OperatorName *byText(PyObject *name) {
        Py_ssize_t n = 0;
        const char *text = PyUnicode_AsUTF8AndSize(name, &n);
        if (text == nullptr) {
            PyErr_Clear();
            return nullptr;
        }
        for (const OperatorName &o : kOperators)
            if (std::string_view(o.text) == std::string_view(text, static_cast<std::size_t>(n))) return &o;
        return nullptr;
    }

    std::array<Slot, kSlots> slots_{};
};

inline OperatorNames operatorNames;

inline vorna::Bdd binaryOf(Operator op, const vorna::Bdd &f, const vorna::Bdd &g) {
    switch (op) {
        case Operator::kAnd: return f & g;
        case Operator::kOr: return f | g;
        case Operator::kXor: return f ^ g;
        case Operator::kImplies: return f.implies(g);
        case Operator::kEquiv: return ~(f ^ g);
        default: return f - g;
    }
}

// apply's variables to quantify over, given as their conjunction.
inline vorna::Cube quantifiedOver(const vorna::Bdd &u) {
    try {
        return vorna::Cube::from_bdd(u);
    } catch (const std::invalid_argument &) {
        raise(PyExc_ValueError, message("apply", "the variables to quantify over are given as a "
                                                 "conjunction of variables (bdd.cube(names)), which "
                                                 "this function is not"));
    }
}

}  // namespace detail

// apply(op, u, v=None, w=None): the operator op on u (and v, and w for
// 'ite'); for 'exists' and 'forall', u is the conjunction of the variables
// and v the function.
inline PyObject *managerApply(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    using detail::Operator;
    ManagerObject *owner = asManagerObject(self);
    // A binary operator on two functions of this manager: as the operator
    // itself, with the name found by its object.
    if (nargs == 3 && kwnames == nullptr && isFunction(args[1]) && isFunction(args[2]) &&
        asFunctionObject(args[1])->manager == owner && asFunctionObject(args[2])->manager == owner &&
        owner->m->usable()) {
        const detail::OperatorName *op = detail::operatorNames.find(args[0]);
        if (op != nullptr && op->operands == 2 && op->op != Operator::kExists && op->op != Operator::kForall)
            return guarded([&] {
                return newFunction(owner, detail::binaryOf(op->op, asFunctionObject(args[1])->bdd,
                                                           asFunctionObject(args[2])->bdd));
            });
    }
    return guarded([&] {
        const Arguments<4> a("apply", {"op", "u", "v", "w"}, 2, args, nargs, kwnames);
        if (!PyUnicode_Check(a[0]))
            raise(PyExc_TypeError, message("apply", "the operator must be a str, not " + typeName(a[0])));
        const detail::OperatorName *op = detail::operatorNames.find(a[0]);
        if (op == nullptr) raise(PyExc_ValueError, message("apply", "unknown operator " + quoted(a[0])));
        const int given = 1 + (a.optional(2) != nullptr ? 1 : 0) + (a.optional(3) != nullptr ? 1 : 0);
        if (given != op->operands || (op->operands == 2 && a.optional(2) == nullptr))
            raise(PyExc_TypeError, message("apply", quoted(a[0]) + " takes " + std::to_string(op->operands) +
                                                        " operands, not " + std::to_string(given)));
        const vorna::Bdd &u = operand(self, a[1], "apply");
        switch (op->op) {
            case Operator::kNot: return newFunction(owner, ~u);
            case Operator::kIte: {
                const vorna::Bdd &v = operand(self, a[2], "apply"), &w = operand(self, a[3], "apply");
                return newFunction(owner, vorna::ite(u, v, w));
            }
            case Operator::kExists:
            case Operator::kForall: {
                const vorna::Bdd &v = operand(self, a[2], "apply");
                const vorna::Cube cube = detail::quantifiedOver(u);
                return newFunction(owner, op->op == Operator::kForall ? v.forall(cube) : v.exists(cube));
            }
            default: return newFunction(owner, detail::binaryOf(op->op, u, operand(self, a[2], "apply")));
        }
    });
}

// ---- let ---------------------------------------------------------------------------

inline Definitions definitionsOf(PyObject *self, PyObject *definitions) {
    const Manager &m = *asManagerObject(self)->m;
    Definitions d;
    PyObject *name = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(definitions, &pos, &name, &value)) {
        const vorna::Bdd &var = m.variable(name, "let");
        if (PyBool_Check(value)) {
            d.constants.push_back(vorna::Literal{var, value == Py_True});
        } else if (PyUnicode_Check(value)) {
            d.replacements.emplace_back(var, m.variable(value, "let"));
        } else if (isFunction(value)) {
            d.functions.push_back(d.replacements.size());
            d.replacements.emplace_back(var, operand(self, value, "let"));
            d.renaming = false;
        } else {
            raise(PyExc_TypeError, "let: the value for " + quoted(name) +
                                       " must be a variable name, a vorna.Function or a bool, not " + typeName(value));
        }
    }
    return d;
}

// let's result, every definition at once.  Restricting first keeps it
// simultaneous: the cofactor fixes the constants' variables in f alone,
// and the replacements substituted after it, which may read those
// variables too, read them unfixed, as the definition asks (restricting
// last would fix them inside the replacements as well).
inline vorna::Bdd substituted(const vorna::Bdd &f, const Definitions &d) {
    if (d.replacements.empty()) return d.constants.empty() ? f : vorna::cofactor(f, d.constants);
    if (d.constants.empty()) return d.renaming ? vorna::rename(f, d.replacements) : vorna::compose(f, d.replacements);
    const vorna::Bdd r = vorna::cofactor(f, d.constants);
    return d.renaming ? vorna::rename(r, d.replacements) : vorna::compose(r, d.replacements);
}

// The functions of a resolved entry's definitions, given for one call and
// let go of after it (the entry must not keep them).
class Plugged {
public:
    Plugged(Definitions &d, PyObject *self, PyObject *const *functions) : d_(d) {
        try {
            for (std::size_t k = 0; k < d_.functions.size(); ++k)
                d_.replacements[d_.functions[k]].second = operand(self, functions[k], "let");
        } catch (...) {
            unplug();
            throw;
        }
    }
    ~Plugged() { unplug(); }
    Plugged(const Plugged &) = delete;
    Plugged &operator=(const Plugged &) = delete;

private:
    void unplug() noexcept {
        for (std::size_t slot : d_.functions) d_.replacements[slot].second = vorna::Bdd();
    }

    Definitions &d_;
};

// let(definitions, u).  The definitions of a dict of few names are resolved
// once per manager: keyed by the names and by the values that are names or
// bools (exact str), a function value standing as its kind only, the
// function itself given to the entry for the call.  The result is made
// before any Python object is (a finalizer may run another let).
inline PyObject *let(PyObject *self, PyObject *definitions, PyObject *u) {
    const vorna::Bdd &f = operand(self, u, "let");
    if (!PyDict_Check(definitions))
        raise(PyExc_TypeError, message("let", "give the definitions as a dict, not " + typeName(definitions)));
    constexpr std::size_t kMax = Resolved<Definitions>::kMaxKey;
    std::array<PyObject *, kMax> key;             // filled up to n
    std::array<PyObject *, kMax / 2> functions;  // filled up to k
    std::size_t n = 0, k = 0;
    const Py_ssize_t size = PyDict_GET_SIZE(definitions);
    bool cacheable = static_cast<std::size_t>(size) * 2 <= kMax;
    if (cacheable) {
        PyObject *name = nullptr, *value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(definitions, &pos, &name, &value)) {
            key[n++] = name;
            if (isFunction(value)) {
                functions[k++] = value;
                value = reinterpret_cast<PyObject *>(functionType);
            }
            key[n++] = value;
        }
        cacheable = Resolved<Definitions>::cacheable(key.data(), n, reinterpret_cast<PyObject *>(functionType));
    }
    Manager &m = *asManagerObject(self)->m;
    if (Definitions *d = cacheable ? m.lets.find(key.data(), n) : nullptr) {
        if (d->functions.empty()) return newFunction(asManagerObject(self), substituted(f, *d));
        vorna::Bdd r;
        {
            const Plugged plugged(*d, self, functions.data());
            r = substituted(f, *d);
        }
        return newFunction(asManagerObject(self), std::move(r));
    }
    Definitions resolved = definitionsOf(self, definitions);
    vorna::Bdd r = substituted(f, resolved);
    if (cacheable) {
        for (std::size_t slot : resolved.functions) resolved.replacements[slot].second = vorna::Bdd();
        m.lets.store(key.data(), n, std::move(resolved));
    }
    return newFunction(asManagerObject(self), std::move(r));
}

inline PyObject *managerLet(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        if (nargs == 2 && kwnames == nullptr) return let(self, args[0], args[1]);
        const Arguments<2> a("let", {"definitions", "u"}, 2, args, nargs, kwnames);
        return let(self, a[0], a[1]);
    });
}

// u.let(**definitions).
inline PyObject *functionLet(PyObject *self, PyObject *args, PyObject *kwargs) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        (void)handle(f, "let");
        if (PyTuple_GET_SIZE(args) != 0)
            raise(PyExc_TypeError, "let: give the definitions as keywords, u.let(x=True, y='z'), or use bdd.let(dict, u)");
        Ref empty;
        if (kwargs == nullptr) kwargs = (empty = Ref(check(PyDict_New()))).get();
        return let(reinterpret_cast<PyObject *>(f->manager), kwargs, self);
    });
}

// ---- cubes, image steps, care sets ------------------------------------------------

// The conjunction of the literals: a dict {name: bool}, or an iterable of
// names, each true.
inline PyObject *managerCube(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<1> a("cube", {"dvars"}, 1, args, nargs, kwnames);
        const Manager &m = openManager(self, "cube");
        std::vector<vorna::Literal> literals;
        if (PyDict_Check(a[0])) {
            PyObject *name = nullptr, *value = nullptr;
            Py_ssize_t pos = 0;
            while (PyDict_Next(a[0], &pos, &name, &value))
                literals.push_back(vorna::Literal{m.variable(name, "cube"), boolArgument(value, "cube", "a literal's value")});
        } else {
            for (vorna::Bdd &v : variablesNamed(m, a[0], "cube")) literals.push_back(vorna::Literal{std::move(v), true});
        }
        vorna::Bdd conjunction = literals.empty() ? asManagerObject(self)->m->session().one() : vorna::cube(literals);
        return newFunction(asManagerObject(self), std::move(conjunction));
    });
}

// The current-state and the next-state variables of a dict {current: next}.
struct StatePairs {
    std::vector<vorna::Bdd> current, next;
};

inline StatePairs statePairsOf(const Manager &m, PyObject *pairs, const char *what) {
    if (!PyDict_Check(pairs)) raise(PyExc_TypeError, message(what, "give the pairs as a dict {current: next}, not " + typeName(pairs)));
    StatePairs p;
    std::unordered_set<int> seen;
    auto add = [&](PyObject *name, std::vector<vorna::Bdd> &into) {
        const int id = m.idOf(name, what);
        if (!seen.insert(id).second)
            raise(PyExc_ValueError, message(what, quoted(name) + " is given twice among the current and the next variables"));
        into.push_back(m.variable(id).bdd);
    };
    PyObject *current = nullptr, *next = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(pairs, &pos, &current, &next)) {
        add(current, p.current);
        add(next, p.next);
    }
    return p;
}

using StepOperation = vorna::Bdd (*)(const vorna::Bdd &, const vorna::Bdd &, const std::vector<vorna::Bdd> &,
                                     const std::vector<vorna::Bdd> &);

template <StepOperation step>
PyObject *managerStep(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, const char *what) {
    return guarded([&] {
        const Arguments<3> a(what, {"states", "relation", "pairs"}, 3, args, nargs, kwnames);
        const vorna::Bdd &s = operand(self, a[0], what), &r = operand(self, a[1], what);
        const StatePairs p = statePairsOf(*asManagerObject(self)->m, a[2], what);
        return newFunction(asManagerObject(self), step(s, r, p.current, p.next));
    });
}
inline PyObject *managerImage(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return managerStep<&vorna::rel_next>(self, args, nargs, kwnames, "image");
}
inline PyObject *managerPreimage(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return managerStep<&vorna::rel_prev>(self, args, nargs, kwnames, "preimage");
}

template <vorna::Bdd (*simplify)(const vorna::Bdd &, const vorna::Bdd &)>
PyObject *managerCare(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, const char *what) {
    return guarded([&] {
        const Arguments<2> a(what, {"u", "care"}, 2, args, nargs, kwnames);
        const vorna::Bdd &f = operand(self, a[0], what), &care = operand(self, a[1], what);
        return newFunction(asManagerObject(self), simplify(f, care));
    });
}
inline PyObject *managerConstrain(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return managerCare<&vorna::constrain>(self, args, nargs, kwnames, "constrain");
}
inline PyObject *managerRestrict(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return managerCare<&vorna::restrict>(self, args, nargs, kwnames, "restrict");
}

// ---- variables ----------------------------------------------------------------------

inline PyObject *managerDeclare(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return guarded([&] {
        (void)openManager(self, "declare").declare(args, nargs, "declare");
        Py_RETURN_NONE;
    });
}

// add_var(name, level=None): the variable's level.  With a level, a new
// variable goes to that level, the variables from there on one level
// down; a variable the manager has already must be at that level.
inline PyObject *managerAddVar(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<2> a("add_var", {"var", "level"}, 1, args, nargs, kwnames);
        Manager &m = openManager(self, "add_var");
        std::optional<long long> level;
        if (a.optional(1) != nullptr) {
            level = intArgument(a[1], "add_var", "level");
            if (*level < 0) raise(PyExc_ValueError, message("add_var", "a level cannot be negative"));
        }
        const int known = m.find(a[0], "add_var");
        if (known >= 0) {
            const int now = Manager::levelOf(m.variable(known).bdd);
            if (level && *level != now)
                raise(PyExc_ValueError, message("add_var", quoted(a[0]) + " is at level " + std::to_string(now) +
                                                               " already, not at " + std::to_string(*level)));
            return check(PyLong_FromLong(now));
        }
        if (level && *level > m.count())
            raise(PyExc_ValueError, message("add_var", "level " + std::to_string(*level) + " is past the end (the new variable can "
                                                       "take the levels 0 to " + std::to_string(m.count()) + ")"));
        int id = 0;
        if (level) {
            id = m.declareAt(a[0], static_cast<int>(*level), "add_var");
        } else {
            PyObject *const name[] = {a[0]};
            id = m.declare(name, 1, "add_var").front();
        }
        return check(PyLong_FromLong(Manager::levelOf(m.variable(id).bdd)));
    });
}

inline PyObject *managerVar(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<1> a("var", {"var"}, 1, args, nargs, kwnames);
        vorna::Bdd b = openManager(self, "var").variable(a[0], "var");
        return newFunction(asManagerObject(self), std::move(b));
    });
}

// {name: level}, in the order of the levels.
inline PyObject *managerVars(PyObject *self, void *) {
    return guarded([&] {
        Manager &m = openManager(self, "vars");
        Ref out(check(PyDict_New()));
        std::vector<Ref> names;  // held: a finalizer run below may close the manager
        for (int id : m.order()) {
            PyObject *name = m.nameOf(id);
            Py_INCREF(name);
            names.emplace_back(name);
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            Ref level(check(PyLong_FromSize_t(k)));
            check(PyDict_SetItem(out.get(), names[k].get(), level.get()));
        }
        return out.release();
    });
}

inline PyObject *managerLevelOfVar(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<1> a("level_of_var", {"var"}, 1, args, nargs, kwnames);
        Manager &m = openManager(self, "level_of_var");
        const int id = m.find(a[0], "level_of_var");
        if (id < 0) Py_RETURN_NONE;
        return check(PyLong_FromLong(Manager::levelOf(m.variable(id).bdd)));
    });
}

inline PyObject *managerVarAtLevel(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<1> a("var_at_level", {"level"}, 1, args, nargs, kwnames);
        Manager &m = openManager(self, "var_at_level");
        const long long level = intArgument(a[0], "var_at_level", "level");
        if (level < 0 || level >= m.count())
            raise(PyExc_ValueError, message("var_at_level", "no variable at level " + std::to_string(level) + " (the levels are 0 to " +
                                                                std::to_string(m.count() - 1) + ")"));
        PyObject *name = m.nameOf(m.idAt(static_cast<int>(level)));
        Py_INCREF(name);
        return name;
    });
}

// The ids of an order, by level: a dict {name: level} or a sequence of
// names.  A sequence gives every variable of the manager once, from level
// 0 down.  A dict is read by its levels, never by the order of its keys; it
// may name some of the variables only: those go to their levels, and the
// others fill the levels left, in the order they have now.
inline std::vector<int> orderOf(Manager &m, PyObject *order, const char *what) {
    const int n = m.count();
    std::vector<int> ids(static_cast<std::size_t>(n), -1);
    std::vector<char> given(static_cast<std::size_t>(n), 0);
    auto place = [&](PyObject *name, long long level) {
        const int id = m.idOf(name, what);
        if (given[static_cast<std::size_t>(id)] != 0) raise(PyExc_ValueError, message(what, quoted(name) + " is given twice"));
        given[static_cast<std::size_t>(id)] = 1;
        if (level < 0 || level >= n || ids[static_cast<std::size_t>(level)] >= 0)
            raise(PyExc_ValueError, message(what, "the levels must be distinct, from 0 to " + std::to_string(n - 1)));
        ids[static_cast<std::size_t>(level)] = id;
    };
    const bool partial = PyDict_Check(order);
    if (partial) {
        PyObject *name = nullptr, *level = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(order, &pos, &name, &level)) place(name, intArgument(level, what, "a level"));
    } else {
        const Items items(order, what, "give the order as a dict {name: level} or a sequence of names");
        long long level = 0;
        for (PyObject *name : items) place(name, level++);
    }
    const std::vector<int> now = m.order();
    if (partial) {
        std::size_t free = 0;
        for (int id : now) {
            if (given[static_cast<std::size_t>(id)] != 0) continue;
            while (ids[free] >= 0) ++free;
            ids[free] = id;
        }
        return ids;
    }
    std::string missing;
    for (int id : now)
        if (given[static_cast<std::size_t>(id)] == 0) missing += (missing.empty() ? "" : ", ") + quoted(m.nameOf(id));
    if (!missing.empty())
        raise(PyExc_ValueError, message(what, "the order lacks " + missing + " (a sequence gives every variable once; "
                                                                             "a dict {name: level} may name some)"));
    return ids;
}

// reorder(): sifting; reorder(order): that order.
inline PyObject *managerReorder(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<1> a("reorder", {"order"}, 0, args, nargs, kwnames);
        Manager &m = openManager(self, "reorder");
        if (a.optional(0) == nullptr) {
            m.sift();
        } else {
            m.setOrder(orderOf(m, a[0], "reorder"), "reorder");
        }
        Py_RETURN_NONE;
    });
}

// The manager's variables named, in this order, take the levels they
// occupy among themselves; the others keep theirs.
inline PyObject *managerAdoptOrder(PyObject *self, PyObject *names) {
    return guarded([&] {
        Manager &m = openManager(self, "load");
        const Items items(names, "load", "give the names as an iterable");
        std::vector<int> ids, levels;
        for (PyObject *name : items) {
            ids.push_back(m.idOf(name, "load"));
            levels.push_back(Manager::levelOf(m.variable(ids.back()).bdd));
        }
        std::sort(levels.begin(), levels.end());
        std::vector<int> order = m.order();
        for (std::size_t i = 0; i < ids.size(); ++i) order[static_cast<std::size_t>(levels[i])] = ids[i];
        m.setOrder(order, "load");
        Py_RETURN_NONE;
    });
}

// ---- groups ----------------------------------------------------------------------------

namespace detail {

inline std::string groupText(const Manager &m, const std::vector<int> &group) {
    std::string names;
    for (int id : group) names += (names.empty() ? "" : ", ") + quoted(m.nameOf(id));
    return "(" + names + ")";
}

// group's variables, checked (each once, in no group yet, at adjacent
// levels): their ids from the root down.
inline std::vector<int> groupMembers(Manager &m, PyObject *const *args, Py_ssize_t nargs) {
    std::vector<std::pair<int, int>> members;  // (level, id)
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        const int id = m.idOf(args[i], "group");
        for (const auto &member : members)
            if (member.second == id) raise(PyExc_ValueError, message("group", quoted(args[i]) + " is given twice"));
        const int g = m.groupOf(id);
        if (g >= 0)
            raise(PyExc_ValueError, message("group", quoted(args[i]) + " is in the group " +
                                                          groupText(m, m.groups()[static_cast<std::size_t>(g)]) +
                                                          " already (a variable is in one group at most)"));
        members.emplace_back(Manager::levelOf(m.variable(id).bdd), id);
    }
    std::sort(members.begin(), members.end());
    for (std::size_t i = 1; i < members.size(); ++i)
        if (members[i].first != members[i - 1].first + 1)
            raise(PyExc_ValueError,
                  message("group", "the variables must be at adjacent levels, and " + quoted(m.nameOf(members[i - 1].second)) +
                                       " is at level " + std::to_string(members[i - 1].first) + ", " +
                                       quoted(m.nameOf(members[i].second)) + " at level " +
                                       std::to_string(members[i].first) + " (reorder first)"));
    std::vector<int> ids;
    ids.reserve(members.size());
    for (const auto &member : members) ids.push_back(member.second);
    return ids;
}

}  // namespace detail

// group(*names): the variables, at adjacent levels, stay together from now
// on, in their present order: sifting moves them as one block and an order
// may not split them.
inline PyObject *managerGroup(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return guarded([&] {
        Manager &m = openManager(self, "group");
        const std::vector<int> ids = detail::groupMembers(m, args, nargs);
        if (ids.size() < 2) Py_RETURN_NONE;
        std::vector<vorna::Bdd> vars;
        vars.reserve(ids.size());
        for (int id : ids) vars.push_back(m.variable(id).bdd);
        m.session().group(vars);
        Py_RETURN_NONE;
    });
}

// The groups, each a tuple of its names from the root down.
inline PyObject *managerGroups(PyObject *self, void *) {
    return guarded([&] {
        Manager &m = openManager(self, "groups");
        std::vector<std::vector<Ref>> groups;  // held: a finalizer run below may close the manager
        for (const std::vector<int> &g : m.groups()) {
            groups.emplace_back();
            for (int id : g) {
                PyObject *name = m.nameOf(id);
                Py_INCREF(name);
                groups.back().emplace_back(name);
            }
        }
        Ref out(check(PyList_New(0)));
        for (std::vector<Ref> &g : groups) {
            Ref names(check(PyTuple_New(static_cast<Py_ssize_t>(g.size()))));
            for (std::size_t i = 0; i < g.size(); ++i) PyTuple_SET_ITEM(names.get(), static_cast<Py_ssize_t>(i), g[i].release());
            check(PyList_Append(out.get(), names.get()));
        }
        return out.release();
    });
}

// ---- functions and their structure --------------------------------------------------

inline PyObject *managerTrue(PyObject *self, void *) {
    return guarded([&] {
        (void)openManager(self, "true");
        return newFunction(asManagerObject(self), asManagerObject(self)->m->session().one());
    });
}
inline PyObject *managerFalse(PyObject *self, void *) {
    return guarded([&] {
        (void)openManager(self, "false");
        return newFunction(asManagerObject(self), asManagerObject(self)->m->session().zero());
    });
}

// (level, low, high) as u.level, u.low, u.high give them; (number of
// variables, None, None) for a constant.
inline PyObject *managerSucc(PyObject *self, PyObject *u) {
    return guarded([&] {
        const vorna::Bdd &b = operand(self, u, "succ");
        if (b.is_constant()) {
            Ref level(check(PyLong_FromLong(Manager::levelOf(b))));
            return check(PyTuple_Pack(3, level.get(), Py_None, Py_None));
        }
        // The node's children, as u.low and u.high give them, and the level,
        // read before any Python object is made.
        vorna::Bdd lowBdd = nodeChild(b, false), highBdd = nodeChild(b, true);
        const int rank = Manager::levelOf(b);
        Ref low(newFunction(asManagerObject(self), std::move(lowBdd)));
        Ref high(newFunction(asManagerObject(self), std::move(highBdd)));
        Ref level(check(PyLong_FromLong(rank)));
        return check(PyTuple_Pack(3, level.get(), low.get(), high.get()));
    });
}

inline PyObject *managerSupport(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<2> a("support", {"u", "as_levels"}, 1, args, nargs, kwnames);
        const vorna::Bdd &b = operand(self, a[0], "support");
        const bool asLevels = a[1] != nullptr && boolArgument(a[1], "support", "as_levels");
        return supportOf(*asManagerObject(self)->m, b, asLevels);
    });
}

// copy(u, other): the same function in the manager other, which declares
// the variables of u it lacks (in u's order, after its own), rebuilt there
// node by node.
inline PyObject *managerCopy(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return guarded([&] {
        const Arguments<2> a("copy", {"u", "other"}, 2, args, nargs, kwnames);
        vorna::Bdd b = operand(self, a[0], "copy");
        if (!isManager(a[1])) raise(PyExc_TypeError, message("copy", "expected a vorna.BDD, not " + typeName(a[1])));
        Manager &other = openManager(a[1], "copy");
        if (a[1] == self) return newFunction(asManagerObject(self), std::move(b));
        Manager &m = *asManagerObject(self)->m;
        Transfer transfer(m, other, "copy");
        vorna::Bdd copied = transfer(b);
        return newFunction(asManagerObject(a[1]), std::move(copied));
    });
}

// The function of @INT (int(u) gives the number).
inline PyObject *managerNode(PyObject *self, PyObject *id) {
    return guarded([&] {
        Manager &m = openManager(self, "add_expr");
        const long long n = intArgument(id, "add_expr", "a node's number");
        std::optional<vorna::Bdd> b = m.numbered(n);
        if (!b) raise(PyExc_ValueError, message("add_expr", "no function numbered " + std::to_string(n) + " is held by this manager"));
        return newFunction(asManagerObject(self), std::move(*b));
    });
}

// collect_garbage(): the nodes no function holds are freed now (the
// session frees them itself when it needs the room).
inline PyObject *managerCollectGarbage(PyObject *self, PyObject *) {
    return guarded([&] {
        openManager(self, "collect_garbage").session().collect();
        Py_RETURN_NONE;
    });
}

// _functions(): the distinct functions the manager's Function objects hold,
// in the order they were first made.  No number is given to them here
// (int(u) would keep its function until the manager prunes its numbers).
inline PyObject *managerFunctions(PyObject *self, PyObject *) {
    return guarded([&] {
        Manager &m = openManager(self, "dump");
        std::vector<vorna::Bdd> distinct;
        std::unordered_set<vorna::Bdd> seen;
        const std::vector<vorna::Bdd> held = m.held();
        for (auto it = held.rbegin(); it != held.rend(); ++it)  // the list is newest first
            if (seen.insert(*it).second) distinct.push_back(*it);
        Ref out(check(PyList_New(0)));
        for (vorna::Bdd &b : distinct) {
            Ref f(newFunction(asManagerObject(self), std::move(b)));
            check(PyList_Append(out.get(), f.get()));
        }
        return out.release();
    });
}

inline Py_ssize_t managerLength(PyObject *self) {
    return guard<Py_ssize_t>(-1, [&] {
        const std::vector<vorna::Bdd> held = openManager(self, "len").held();
        return held.empty() ? Py_ssize_t(0) : static_cast<Py_ssize_t>(vorna::node_count(held));
    });
}

// u in bdd: true for a function of the manager; a function of another
// manager raises ValueError, as the common interface does.
inline int managerContains(PyObject *self, PyObject *u) {
    return guard<int>(-1, [&] {
        (void)openManager(self, "in");
        FunctionObject *f = functionArgument(u, "in");
        if (f->manager == nullptr) (void)handle(f, "in");
        if (f->manager != asManagerObject(self))
            raise(PyExc_ValueError, message("in", "the function belongs to another BDD manager: a manager holds only "
                                                  "the functions made through it (bdd.copy(u, other) gives it to "
                                                  "another one)"));
        return 1;
    });
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_MANAGER_HPP
