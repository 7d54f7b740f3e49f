// objects.hpp - the objects of the extension module: a manager, which owns
// a session of its own, and the functions made through it.
//
// Every manager (ManagerObject, the base of vorna.BDD) owns one
// vorna::Session: its own variables, order, memory limit, settings and
// statistics.  A manager's levels are its session's positions.  Two
// managers share nothing: a function of one is no function of the other
// (copy rebuilds it there), and closing one ends its session and gives its
// memory back.
//
// A function (FunctionObject) holds a vorna::Bdd of its manager's session
// and a strong reference to the manager; the manager keeps a list of its
// live functions (for len(bdd), and to release them all when it closes).
// Python's reference counts are the handles' reference counts: a dropped
// function releases its node at once.
//
// The binding reads diagrams through the layer's public node view only
// (negated, low, high, node_id, level, var_name): a variable is known by
// the node id of its own node, which the manager holds for as long as it
// is open, so the id names the variable through every change of order.
#ifndef VORNA_PYTHON_OBJECTS_HPP
#define VORNA_PYTHON_OBJECTS_HPP

#include "errors.hpp"
#include "resolved.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorna.hpp"

namespace vorna_python {

struct ManagerObject;
struct FunctionObject;

// The two types, made at import.
inline PyTypeObject *functionType = nullptr;
inline PyTypeObject *managerType = nullptr;

// Managers open in the process (the deprecated statistic "managers").
inline long openManagers = 0;

// let's definitions by kind: the variables fixed to a bool, and the
// variables replaced by a variable (a name) or by a function.
struct Definitions {
    std::vector<vorna::Literal> constants;
    std::vector<std::pair<vorna::Bdd, vorna::Bdd>> replacements;
    std::vector<std::size_t> functions;  // the replacements whose values are functions, in the dict's order
    bool renaming = true;                // every replacement is a name
};

// ===========================================================================
// A manager
// ===========================================================================

class Manager {
public:
    struct Variable {
        Ref name;        // the Python str
        vorna::Bdd bdd;  // the variable's function, which keeps its node (and node id)
    };

    // ---- life ---------------------------------------------------------------

    // Open: the session lives.  Usable: open, and no operation of the
    // session is stopped at a safe point (Python's signal handlers run
    // there, and may not use the manager meanwhile).
    bool isOpen() const { return session_ != nullptr; }
    bool usable() const { return session_ != nullptr && !stopped_; }
    bool stopped() const { return stopped_; }
    bool initialised() const { return initialised_; }
    // Starts the session; std::invalid_argument and memory_limit_error
    // from the layer for options it refuses.
    void open(const vorna::Options &options);
    // Every function of the manager lets go of its diagram (and counts as
    // one of a closed manager from now on), and the session ends.
    void close() noexcept;
    vorna::Session &session() { return *session_; }  // open
    const vorna::Session &session() const { return *session_; }
    const vorna::Options &options() const { return options_; }

    // ---- variables ----------------------------------------------------------

    // The id (0, 1, ... in the order of declaration, which is the session's
    // numbering of its variables) of the variable of that name; TypeError
    // for a name that is no str, ValueError for an unknown one.
    int idOf(PyObject *name, const char *what) const;
    // The same, or -1 for an unknown name.
    int find(PyObject *name, const char *what) const;
    const Variable &variable(int id) const { return vars_[static_cast<std::size_t>(id)]; }
    const vorna::Bdd &variable(PyObject *name, const char *what) const { return variable(idOf(name, what)).bdd; }
    int count() const { return static_cast<int>(vars_.size()); }
    // Declares the names that are new (each at the next level) and
    // returns the ids of all of them.
    std::vector<int> declare(PyObject *const *names, Py_ssize_t n, const char *what);
    // Declares a new name at a level (the variables from there on one level
    // down); ValueError when that would split a group (the variable is then
    // declared at the next level).
    int declareAt(PyObject *name, int level, const char *what);

    // The id of the variable at the root of a function that is no
    // constant, and of the variable at a level.
    int topOf(const vorna::Bdd &b) const { return idOfNode(b.top_variable().node_id()); }
    int idAt(int level) const { return idOfNode(session_->var_at(level).node_id()); }
    PyObject *nameOf(int id) const { return variable(id).name.get(); }
    // The level of a function's root variable; the number of variables for a constant.
    static int levelOf(const vorna::Bdd &b) { return b.level(); }
    // The ids by level.
    std::vector<int> order() const;
    // Puts the variables in this order (ids by level, every one once);
    // ValueError, naming `what`, for an order that splits a group.
    void setOrder(const std::vector<int> &ids, const char *what);
    // Sifts, with the bounds of configure.
    void sift();

    // Groups that sifting and orders keep together, as ids from the root down.
    std::vector<std::vector<int>> groups() const;
    // The group of a variable in groups(), or -1.
    int groupOf(int id) const;

    // Orders given (set_order) and their time, for the statistics.
    long orders = 0;
    double orderSeconds = 0;

    // ---- functions ----------------------------------------------------------

    void link(FunctionObject *f) noexcept;
    void unlink(FunctionObject *f) noexcept;
    std::vector<vorna::Bdd> held() const;
    // The manager's Function objects that hold this function.
    Py_ssize_t holding(const vorna::Bdd &b) const;
    Py_ssize_t functions() const { return functions_; }

    // int(u) and the function of @INT (see nodeNumber's comment).
    long long nodeNumber(const vorna::Bdd &b);
    std::optional<vorna::Bdd> numbered(long long number) const;

    // exist's and forall's names, let's names and values, resolved.
    Resolved<vorna::Cube> cubes;
    Resolved<Definitions> lets;

private:
    int idOfNode(std::uint32_t node) const;
    int adopt(PyObject *name, const std::string &text, int level);
    void prune();

    std::unique_ptr<vorna::Session> session_;
    vorna::Options options_;
    bool stopped_ = false, initialised_ = false;
    std::vector<Variable> vars_;                      // by id
    Ref names_;                                       // dict: name -> id
    std::unordered_map<std::uint32_t, int> idOfNode_;  // a variable's own node id -> its id
    FunctionObject *first_ = nullptr;                 // the live functions
    Py_ssize_t functions_ = 0;
    std::unordered_map<std::uint32_t, vorna::Bdd> numbered_;  // node id -> its (regular) function, numbered by int(u)
    std::size_t pruneAt_ = 1024;
};

// ===========================================================================
// The Python objects
// ===========================================================================

// A manager object: the manager and the object's weak references.  It
// has no __dict__ (a subclass has one): Python 3.11 looks methods up the
// fastest way only on objects without one.  The manager lives beside the
// object (made in tp_new, deleted in tp_dealloc), so that the object's
// layout stays plain.
struct ManagerObject {
    PyObject_HEAD
    PyObject *weakrefs;
    Manager *m;
};

struct FunctionObject {
    PyObject_HEAD
    vorna::Bdd bdd;
    ManagerObject *manager;       // a strong reference; null once the cycle collector cleared the function
    FunctionObject *prev, *next;  // the manager's list (next: the free list's, while free)
};

inline ManagerObject *asManagerObject(PyObject *o) { return reinterpret_cast<ManagerObject *>(o); }
inline FunctionObject *asFunctionObject(PyObject *o) { return reinterpret_cast<FunctionObject *>(o); }
inline bool isFunction(PyObject *o) { return Py_TYPE(o) == functionType; }
inline bool isManager(PyObject *o) { return PyObject_TypeCheck(o, managerType) != 0; }

// Freed function objects, kept for the next ones (a function is made and
// dropped for every operation).
struct FreeList {
    static constexpr int kMax = 256;
    FunctionObject *first = nullptr;
    int size = 0;
};
inline FreeList freeFunctions;

// A new function of the manager, holding b.
inline PyObject *newFunction(ManagerObject *owner, vorna::Bdd &&b) {
    FunctionObject *f = freeFunctions.first;
    if (f != nullptr) {
        freeFunctions.first = f->next;
        --freeFunctions.size;
        (void)PyObject_Init(reinterpret_cast<PyObject *>(f), functionType);
    } else {
        // May run the cycle collector, and with it any finalizer.
        f = PyObject_GC_New(FunctionObject, functionType);
        if (f == nullptr) throw PythonError();
    }
    new (&f->bdd) vorna::Bdd(std::move(b));
    Py_INCREF(owner);
    f->manager = owner;
    f->prev = f->next = nullptr;
    // A finalizer may have closed the manager meanwhile: then the function is one of a closed manager.
    if (owner->m->isOpen()) {
        owner->m->link(f);
    } else {
        f->bdd = vorna::Bdd();
    }
    PyObject_GC_Track(f);
    return reinterpret_cast<PyObject *>(f);
}

// ---- checks ---------------------------------------------------------------------

// Why a manager cannot be used: closed, or its operation stopped.
[[noreturn]] inline void unusable(const Manager &m, const char *what, const char *whose) {
    if (m.stopped())
        raise(PyExc_RuntimeError,
              message(what, std::string("an operation of ") + whose +
                                " BDD manager is stopped at a safe point while Python's signal handlers run, and a "
                                "handler (or another thread meanwhile) cannot use the manager or its functions until "
                                "it goes on: raise in the handler to abandon the operation, or record the signal and "
                                "act after it"));
    raise(PyExc_RuntimeError, message(what, std::string(whose) + " BDD manager is closed"));
}

// The manager of self (a manager method's self), usable.
inline Manager &openManager(PyObject *self, const char *what) {
    Manager &m = *asManagerObject(self)->m;
    if (!m.usable()) unusable(m, what, "the");
    return m;
}

inline FunctionObject *functionArgument(PyObject *o, const char *what) {
    if (!isFunction(o)) raise(PyExc_TypeError, message(what, "expected a vorna.Function, not " + typeName(o)));
    return asFunctionObject(o);
}

// The function's handle, its manager usable.
inline const vorna::Bdd &handle(FunctionObject *f, const char *what) {
    if (f->manager == nullptr) raise(PyExc_RuntimeError, message(what, "the function's BDD manager is closed"));
    if (!f->manager->m->usable()) unusable(*f->manager->m, what, "the function's");
    return f->bdd;
}

[[noreturn]] inline void otherManager(const char *what) {
    raise(PyExc_ValueError, message(what, "the function belongs to another BDD manager, which has a session of its "
                                          "own (bdd.copy(u, other) gives it to another one)"));
}

// o as a function of the manager self, both usable.
inline const vorna::Bdd &operand(PyObject *self, PyObject *o, const char *what) {
    FunctionObject *f = functionArgument(o, what);
    const vorna::Bdd &b = handle(f, what);
    (void)openManager(self, what);
    if (f->manager != asManagerObject(self)) otherManager(what);
    return b;
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_OBJECTS_HPP
