// objects.hpp - the objects of the extension module and how they share the
// library's one session.
//
// The library has one global state, so one vorna::Session serves every
// manager of the process (Shared): it opens with the first manager and ends
// when the last one closes.  A manager (ManagerObject, the base of
// vorna.BDD) is a view of it: the variables it declared, with levels that
// are their ranks in the session's one order, and the functions made
// through it.  A variable is one variable of the session whichever manager
// declared it, so the functions of two managers over the same names are the
// same functions, and copying one into another manager costs nothing.
//
// A function (FunctionObject) holds a vorna::Bdd, a root of the session, and
// a strong reference to its manager; the manager keeps a list of its live
// functions (for len(bdd), and to release them all when it closes).  Python's
// reference counts are the handles' reference counts: a dropped function
// releases its root at once.  Every function of a manager depends only on
// the manager's own variables: every way of making one (operators, let,
// copy, load) names variables of the manager.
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

// ===========================================================================
// The session every manager shares
// ===========================================================================

// Options of vorna.BDD(): those given explicitly, the rest as the session's defaults.
struct Requested {
    std::optional<int> block_size, ite_cache_size;
    std::optional<std::size_t> memory_limit;
    std::optional<bool> growth;
};

class Shared {
public:
    struct Variable {
        Ref name;         // the Python str
        vorna::Bdd bdd;   // the variable's function
        int holders = 0;  // open managers that declared it
    };

    bool live() const { return session_ != nullptr; }
    vorna::Session &session() {
        if (session_ == nullptr) raise(PyExc_RuntimeError, "vorna: the session has ended (every BDD manager is closed)");
        return *session_;
    }
    const vorna::Options &options() const { return options_; }

    // A manager opens: the session starts with the first one, and the
    // options a later one gives must be those it started with.
    void attach(ManagerObject *m, const Requested &r);
    // A manager closes: the session ends with the last one.
    void detach(ManagerObject *m);
    // The most recently opened manager that is still open, or null.
    ManagerObject *newest() const { return managers_.empty() ? nullptr : managers_.back(); }
    std::size_t managers() const { return managers_.size(); }

    // ---- variables ----------------------------------------------------------

    // The id of the session's variable of that name (a str), or -1.
    int find(PyObject *name) const;
    // A new variable, last in the order (unless making it sifted the order).
    int make(PyObject *name, const std::string &utf8);
    Variable &variable(int id) { return vars_[static_cast<std::size_t>(id)]; }
    int count() const { return static_cast<int>(vars_.size()); }
    int position(int id) { return variable(id).bdd.level(); }
    int idAt(int position) {
        sync();
        return idAt_[static_cast<std::size_t>(position)];
    }
    PyObject *nameAt(int position) { return variable(idAt(position)).name.get(); }

    // ---- the order ----------------------------------------------------------

    // The order: every variable's id, from the root down.  Each change
    // counts one epoch, so that the managers know to rank again.  The
    // session also changes it on its own (sifting, at any operation when
    // automatic reordering is on), so the copy is checked against the
    // session's count of sifts before it is read.
    std::uint64_t orderEpoch() {
        sync();
        return orderEpoch_;
    }
    // Rebuilds the diagrams in this order (ids from the root down, every
    // variable once); ValueError, naming `what`, for an order that splits
    // a group.
    void setOrder(const std::vector<int> &ids, const char *what);
    // Sifts (Session::reorder with the settings of configure).
    void sift();
    // Automatic reordering as configure sets and reports it.
    bool reordering() { return session().reordering() || suspended_; }
    void setReordering(bool on);
    // Called at a safe point: when the running call is being stopped for
    // reordering again and again without a sift (see its comment), switches
    // automatic reordering off until the next call.
    void watchRestarts();
    void resume() noexcept;

    // Groups that sifting and orders keep together (Session::group), as
    // ids from the root down.
    const std::vector<std::vector<int>> &groups() const { return groups_; }
    int groupOf(int id) const;  // its index in groups(), or -1
    void group(const std::vector<int> &ids);  // adjacent in the order, from the root down
    // The first group the order (ids from the root down) splits or
    // rearranges, or null.
    const std::vector<int> *splitGroup(const std::vector<int> &ids) const;

    // Statistics and settings of the session.
    long orders = 0;          // orders given (set_order) that changed the order
    double orderSeconds = 0;  // and their time
    long long nextNodeId = 2;  // int(u): 1 is the constant true, -1 false

private:
    void end();
    void sync();
    void rank();

    std::unique_ptr<vorna::Session> session_;
    vorna::Options options_;
    std::vector<Variable> vars_;  // by id, in the order they were made
    Ref ids_;                     // dict: name -> id
    std::vector<int> idAt_;       // by position
    std::vector<ManagerObject *> managers_;  // the open ones, in the order they opened
    std::vector<std::vector<int>> groups_;
    std::uint64_t orderEpoch_ = 0;
    long sifts_ = 0;  // the session's sifts when idAt_ was last ranked
    // What the last safe point saw (watchRestarts).
    long seenRestarts_ = 0, seenSifts_ = 0, seenMoves_ = 0;
    int fruitless_ = 0;     // restarts in a row without a sift or a move
    bool suspended_ = false;
};

inline Shared *shared = nullptr;  // made at import, never destroyed (Python may outlive no object)

// ===========================================================================
// A manager
// ===========================================================================

// let's definitions by kind: the variables fixed to a bool, and the
// variables replaced by a variable (a name) or by a function.
struct Definitions {
    std::vector<vorna::Literal> constants;
    std::vector<std::pair<vorna::Bdd, vorna::Bdd>> replacements;
    bool renaming = true;  // every replacement is a name
};

class Manager {
public:
    bool isOpen() const { return open_; }
    void open(ManagerObject *self, const Requested &r);
    void close(ManagerObject *self) noexcept;
    bool initialised() const { return initialised_; }

    // ---- variables ----------------------------------------------------------

    // The id of the manager's variable of that name; TypeError for a name
    // that is no str, ValueError for an unknown one.
    int idOf(PyObject *name, const char *what) const;
    // The same, or -1 for an unknown name.
    int find(PyObject *name, const char *what) const;
    const vorna::Bdd &variable(PyObject *name, const char *what) const { return shared->variable(idOf(name, what)).bdd; }
    // Declares the names that are new to the manager (each last in its
    // order where the session allows it: see declare's comment) and
    // returns the ids of all of them.
    std::vector<int> declare(PyObject *const *names, Py_ssize_t n, const char *what);
    int count() const { return static_cast<int>(names_.get() != nullptr ? PyDict_GET_SIZE(names_.get()) : 0); }
    PyObject *names() const { return names_.get(); }

    // Levels: the ranks of the manager's variables in the session's order.
    const std::vector<int> &order();  // the ids by level
    int rankOf(int position);         // -1 for a position of no variable of the manager
    // The level of a function's root variable; the number of variables for a constant.
    int levelOf(const vorna::Bdd &b);
    // Gives the manager's variables a new order, ids by level; the
    // variables of other managers keep their positions.  ValueError,
    // naming `what`, for an order that splits a group.
    void reorder(const std::vector<int> &idsByLevel, const char *what);

    // ---- functions ----------------------------------------------------------

    void link(FunctionObject *f) noexcept;
    void unlink(FunctionObject *f) noexcept;
    std::vector<vorna::Bdd> held() const;
    // The manager's Function objects that hold this function.
    Py_ssize_t holding(const vorna::Bdd &b) const;
    Py_ssize_t functions() const { return functions_; }

    // int(u) and the function of @INT (see nodeId's comment).
    long long nodeId(const vorna::Bdd &b);
    std::optional<vorna::Bdd> node(long long id) const;

    // exist's and forall's names, let's names and values, resolved.
    Resolved<vorna::Cube> cubes;
    Resolved<Definitions> lets;

private:
    void adopt(int id, PyObject *name);
    void moveLast(const std::vector<int> &ids);
    void prune();

    bool open_ = false, initialised_ = false;
    Ref names_;               // dict: name -> id
    std::vector<int> order_;  // ids by level, valid while orderValid_ and orderEpoch_ is the session's
    std::vector<int> rankOf_;  // by position, -1 for no variable of the manager; may be short
    bool orderValid_ = false;
    std::uint64_t orderEpoch_ = 0;
    FunctionObject *first_ = nullptr;  // the live functions
    Py_ssize_t functions_ = 0;
    std::unordered_map<std::size_t, long long> idOfRoot_;  // root (its hash) -> id
    std::unordered_map<long long, vorna::Bdd> byId_;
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

// The manager of self (a manager method's self), open.
inline Manager &openManager(PyObject *self, const char *what) {
    Manager &m = *asManagerObject(self)->m;
    if (!m.isOpen()) raise(PyExc_RuntimeError, message(what, "the BDD manager is closed"));
    return m;
}

inline FunctionObject *functionArgument(PyObject *o, const char *what) {
    if (!isFunction(o)) raise(PyExc_TypeError, message(what, "expected a vorna.Function, not " + typeName(o)));
    return asFunctionObject(o);
}

// The function's handle, its manager open.
inline const vorna::Bdd &handle(FunctionObject *f, const char *what) {
    if (f->manager == nullptr || !f->manager->m->isOpen())
        raise(PyExc_RuntimeError, message(what, "the function's BDD manager is closed"));
    return f->bdd;
}

// o as a function of the manager self, both open.
inline const vorna::Bdd &operand(PyObject *self, PyObject *o, const char *what) {
    FunctionObject *f = functionArgument(o, what);
    const vorna::Bdd &b = handle(f, what);
    (void)openManager(self, what);
    if (f->manager != asManagerObject(self))
        raise(PyExc_ValueError, message(what, "the function belongs to another BDD manager (bdd.copy(u, other) "
                                              "gives it to another one)"));
    return b;
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_OBJECTS_HPP
