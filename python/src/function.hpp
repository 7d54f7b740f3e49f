// function.hpp - the type vorna.Function: a plain CPython type whose number
// slots reach the C++ layer's operators directly (the cost of a cached x & y
// is the layer's own and one object from a free list), its attributes, and
// the methods that forward to the manager.
#ifndef VORNA_PYTHON_FUNCTION_HPP
#define VORNA_PYTHON_FUNCTION_HPP

#include <string>
#include <unordered_set>

#include "arguments.hpp"
#include "objects.hpp"
#include "session.hpp"
#include "walks.hpp"

namespace vorna_python {

// ---- lifetime -------------------------------------------------------------------

inline void functionDealloc(PyObject *self) {
    FunctionObject *f = asFunctionObject(self);
    // Untracking comes first, so that the cycle collector cannot visit the object while its fields
    // are being torn down.
    PyObject_GC_UnTrack(self);
    ManagerObject *owner = f->manager;
    // The owner is null when functionClear ran earlier; that call has unlinked the function
    // already. Unlinking comes before the handle is destroyed, so the manager no longer lists f by
    // then.
    if (owner != nullptr && owner->m->isOpen()) owner->m->unlink(f);
    // The object's memory comes from CPython's allocator or the free list, not from new, so no
    // destructor runs by itself. Without this explicit call the handle would keep its hold on the
    // diagram.
    f->bdd.~Bdd();
    PyTypeObject *type = Py_TYPE(self);
    // Up to kMax dead objects are chained through their next fields for reuse; past that the
    // memory goes back to CPython. The type was read above because self may not be touched after
    // PyObject_GC_Del.
    if (freeFunctions.size < FreeList::kMax) {
        f->next = freeFunctions.first;
        freeFunctions.first = f;
        ++freeFunctions.size;
    } else {
        PyObject_GC_Del(self);
    }
    Py_DECREF(type);
    Py_XDECREF(owner);  // last: the manager may go with it, and the session with the manager
}

inline int functionTraverse(PyObject *self, visitproc visit, void *arg) {
    // An instance of a heap type owns a reference to its type, which functionDealloc drops, so the
    // collector has to be told of it as well as of the manager.
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(reinterpret_cast<PyObject *>(asFunctionObject(self)->manager));
    return 0;
}

// The cycle collector breaks a cycle through a function (a manager
// subclass that keeps its functions as attributes, say): the function then
// counts as one of a closed manager.
inline int functionClear(PyObject *self) {
    FunctionObject *f = asFunctionObject(self);
    ManagerObject *owner = f->manager;
    // Already cleared: nothing is left to release, and a second call does no harm.
    if (owner == nullptr) return 0;
    if (owner->m->isOpen()) owner->m->unlink(f);
    f->bdd = vorna::Bdd();
    // The field is emptied before the reference is dropped, because Py_DECREF may destroy the
    // manager and run other code, which must not find a pointer to it here. functionDealloc later
    // sees the null and skips both the unlinking and the release.
    f->manager = nullptr;
    Py_DECREF(owner);
    return 0;
}

// ---- operators ------------------------------------------------------------------

[[noreturn]] inline void mixedManagers(FunctionObject *f, FunctionObject *g, const char *what) {
    (void)handle(f, what);
    (void)handle(g, what);
    raise(PyExc_ValueError, message(what, "the functions belong to two BDD managers, each with a session of its own "
                                          "(bdd.copy(u, other) gives a function to another manager)"));
}

// a op b for two functions of one open manager; NotImplemented for any
// other operand, so that Python reports the types.
template <class Op>
PyObject *binaryOperator(PyObject *a, PyObject *b, const char *what, Op op) noexcept {
    if (!isFunction(a) || !isFunction(b)) Py_RETURN_NOTIMPLEMENTED;
    FunctionObject *f = asFunctionObject(a), *g = asFunctionObject(b);
    return guarded([&]() -> PyObject * {
        ManagerObject *owner = f->manager;
        if (owner == nullptr || owner != g->manager || !owner->m->usable()) mixedManagers(f, g, what);
        return newFunction(owner, op(f->bdd, g->bdd));
    });
}

inline PyObject *functionAnd(PyObject *a, PyObject *b) {
    return binaryOperator(a, b, "&", [](const vorna::Bdd &f, const vorna::Bdd &g) { return f & g; });
}
inline PyObject *functionOr(PyObject *a, PyObject *b) {
    return binaryOperator(a, b, "|", [](const vorna::Bdd &f, const vorna::Bdd &g) { return f | g; });
}
inline PyObject *functionXor(PyObject *a, PyObject *b) {
    return binaryOperator(a, b, "^", [](const vorna::Bdd &f, const vorna::Bdd &g) { return f ^ g; });
}

inline PyObject *functionInvert(PyObject *self) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "~");
        return newFunction(f->manager, ~b);
    });
}

// implies and equiv: methods with one function argument.
template <class Op>
PyObject *binaryMethod(PyObject *self, PyObject *other, const char *what, Op op) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self), *g = functionArgument(other, what);
        if (f->manager == nullptr || f->manager != g->manager || !f->manager->m->usable()) mixedManagers(f, g, what);
        return newFunction(f->manager, op(f->bdd, g->bdd));
    });
}

inline PyObject *functionImplies(PyObject *self, PyObject *other) {
    return binaryMethod(self, other, "implies", [](const vorna::Bdd &f, const vorna::Bdd &g) { return f.implies(g); });
}
inline PyObject *functionEquiv(PyObject *self, PyObject *other) {
    // f ^ g is true exactly where the two differ, so its complement is true where they agree.
    return binaryMethod(self, other, "equiv", [](const vorna::Bdd &f, const vorna::Bdd &g) { return ~(f ^ g); });
}

// <= is implication, as for sets.  Functions of two managers are never
// equal (== is false, != true, so that sets and dicts may hold functions of
// several managers), and the other comparisons between them raise.
inline PyObject *functionCompare(PyObject *a, PyObject *b, int op) {
    if (!isFunction(a) || !isFunction(b)) Py_RETURN_NOTIMPLEMENTED;
    static const char *const names[] = {"<", "<=", "==", "!=", ">", ">="};
    const char *what = names[op];
    return guarded([&]() -> PyObject * {
        FunctionObject *u = asFunctionObject(a), *v = asFunctionObject(b);
        const vorna::Bdd &f = handle(u, what), &g = handle(v, what);
        if (u->manager != v->manager) {
            if (op != Py_EQ && op != Py_NE) mixedManagers(u, v, what);
            return PyBool_FromLong(op == Py_NE ? 1 : 0);
        }
        bool r = false;
        switch (op) {
            case Py_EQ: r = f == g; break;
            case Py_NE: r = f != g; break;
            case Py_LE: r = vorna::leq(f, g); break;
            case Py_LT: r = f != g && vorna::leq(f, g); break;
            case Py_GE: r = vorna::leq(g, f); break;
            default: r = f != g && vorna::leq(g, f); break;
        }
        return PyBool_FromLong(r ? 1 : 0);
    });
}

inline Py_hash_t functionHash(PyObject *self) {
    return guard<Py_hash_t>(-1, [&] {
        const auto h = static_cast<Py_hash_t>(handle(asFunctionObject(self), "hash").hash());
        // CPython reserves -1 from a hash slot for "an exception is set", so a real hash of -1
        // becomes -2. Equal functions still hash alike, as the change depends on the hash alone.
        return h == -1 ? -2 : h;
    });
}

inline int functionBool(PyObject *) {
    // Without a truth slot Python would judge by the length, a node count, which does not say
    // whether the function is false.
    PyErr_SetString(PyExc_TypeError,
                    "a vorna.Function has no truth value: compare it with bdd.true or bdd.false (f == bdd.false), "
                    "and combine functions with ~ & | rather than not, and, or");
    return -1;
}

inline Py_ssize_t functionLength(PyObject *self) {
    return guard<Py_ssize_t>(-1, [&] { return static_cast<Py_ssize_t>(handle(asFunctionObject(self), "len").node_count()); });
}

inline PyObject *functionInt(PyObject *self) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "int");
        return check(PyLong_FromLongLong(f->manager->m->nodeNumber(b)));
    });
}

inline PyObject *functionStr(PyObject *self) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "str");
        return check(PyUnicode_FromString(("@" + std::to_string(f->manager->m->nodeNumber(b))).c_str()));
    });
}

inline PyObject *functionRepr(PyObject *self) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        std::string text;
        if (f->manager == nullptr || !f->manager->m->isOpen()) {
            text = "<vorna.Function of a closed BDD manager>";
        } else if (!f->manager->m->usable()) {
            unusable(*f->manager->m, "repr", "the function's");
        } else if (f->bdd.is_one()) {
            text = "<vorna.Function TRUE>";
        } else if (f->bdd.is_zero()) {
            text = "<vorna.Function FALSE>";
        } else {
            text = "<vorna.Function of " + std::to_string(f->bdd.node_count()) + " nodes, top variable " +
                   quoted(f->manager->m->nameOf(f->manager->m->topOf(f->bdd))) + ">";
        }
        return check(PyUnicode_FromString(text.c_str()));
    });
}

// ---- attributes ---------------------------------------------------------------------

inline PyObject *functionVar(PyObject *self, void *) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "var");
        PyObject *name = b.is_constant() ? Py_None : f->manager->m->nameOf(f->manager->m->topOf(b));
        Py_INCREF(name);
        return name;
    });
}

inline PyObject *functionLevel(PyObject *self, void *) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "level");
        return check(PyLong_FromLong(Manager::levelOf(b)));
    });
}

// A child of the node the root's edge points to, as the node has it: the
// edge's own complement is not applied (negated says it), so a walk written
// for the common interface applies it once, itself.
inline vorna::Bdd nodeChild(const vorna::Bdd &b, bool high) { return high ? b.high() : b.low(); }

inline PyObject *cofactorAttribute(PyObject *self, bool high, const char *what) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, what);
        if (b.is_constant()) Py_RETURN_NONE;
        return newFunction(f->manager, nodeChild(b, high));
    });
}
inline PyObject *functionLow(PyObject *self, void *) { return cofactorAttribute(self, false, "low"); }
inline PyObject *functionHigh(PyObject *self, void *) { return cofactorAttribute(self, true, "high"); }

inline PyObject *functionNegated(PyObject *self, void *) {
    return guarded([&] { return PyBool_FromLong(handle(asFunctionObject(self), "negated").negated() ? 1 : 0); });
}

// The names (or levels) of the variables b depends on, as a set.  The
// names are held before any Python object is made (a finalizer it runs may
// close the manager).
inline PyObject *supportOf(Manager &m, const vorna::Bdd &b, bool asLevels) {
    const vorna::Cube support = b.support();
    std::vector<Ref> found;  // levels, or names
    if (asLevels) {
        for (int level : support.positions()) found.emplace_back(check(PyLong_FromLong(level)));
    } else {
        for (int id : support.ids()) {
            PyObject *name = m.nameOf(id);
            Py_INCREF(name);
            found.emplace_back(name);
        }
    }
    Ref out(check(PySet_New(nullptr)));
    for (const Ref &k : found) check(PySet_Add(out.get(), k.get()));
    return out.release();
}

inline PyObject *functionSupport(PyObject *self, void *) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "support");
        return supportOf(*f->manager->m, b, false);
    });
}

inline PyObject *functionDagSize(PyObject *self, void *) {
    return guarded([&] { return check(PyLong_FromLong(handle(asFunctionObject(self), "dag_size").node_count())); });
}

// u.ref: the Function objects of u's manager that are this function, u
// among them (Python's references to one object count once).
inline PyObject *functionRef(PyObject *self, void *) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        const vorna::Bdd &b = handle(f, "ref");
        return check(PyLong_FromSsize_t(f->manager->m->holding(b)));
    });
}

inline PyObject *functionManager(PyObject *self, void *) {
    PyObject *owner = reinterpret_cast<PyObject *>(asFunctionObject(self)->manager);
    // After functionClear there is no manager and the attribute is None. A closed manager is still
    // returned, since its state is not tested here.
    if (owner == nullptr) owner = Py_None;
    Py_INCREF(owner);
    return owner;
}

// ---- methods that the manager carries out -----------------------------------------

// manager.<method>(self, *args, **kwargs), the manager open.
inline PyObject *forward(PyObject *self, const char *method, PyObject *const *args, Py_ssize_t nargs,
                         PyObject *kwnames) {
    return guarded([&] {
        FunctionObject *f = asFunctionObject(self);
        (void)handle(f, method);
        const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
        std::vector<PyObject *> all;
        all.reserve(static_cast<std::size_t>(nargs + keywords + 2));
        all.push_back(reinterpret_cast<PyObject *>(f->manager));
        all.push_back(self);
        all.insert(all.end(), args, args + nargs + keywords);
        Ref name(check(PyUnicode_InternFromString(method)));
        return check(PyObject_VectorcallMethod(name.get(), all.data(), static_cast<std::size_t>(nargs) + 2, kwnames));
    });
}

#define VORNA_FORWARD(function, method)                                                                  \
    inline PyObject *function(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) { \
        return forward(self, method, args, nargs, kwnames);                                              \
    }
VORNA_FORWARD(functionCount, "_count_of")
VORNA_FORWARD(functionPick, "_pick_of")
VORNA_FORWARD(functionToExpr, "to_expr")
VORNA_FORWARD(functionReduce, "_reduce_function")
#undef VORNA_FORWARD

// _repr_svg_: the diagram, or None (so that a notebook shows the repr,
// which says so) for a function of a closed manager: Jupyter asks every
// object it shows, and an exception there would be a traceback.
inline PyObject *functionSvg(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    ManagerObject *owner = asFunctionObject(self)->manager;
    if (owner == nullptr || !owner->m->isOpen()) Py_RETURN_NONE;
    return forward(self, "_svg", args, nargs, kwnames);
}

inline PyObject *functionSelf(PyObject *self, PyObject *const *, Py_ssize_t) {
    // The arguments are ignored and the manager's state is not tested; the caller gets a new
    // reference to the same object.
    Py_INCREF(self);
    return self;
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_FUNCTION_HPP
