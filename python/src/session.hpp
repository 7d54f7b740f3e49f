// session.hpp - a manager and its session: opening and closing, the
// safe-point hook, variables and their levels, the order and groups, the
// functions a manager holds and their numbers.
#ifndef VORNA_PYTHON_SESSION_HPP
#define VORNA_PYTHON_SESSION_HPP

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "objects.hpp"

namespace vorna_python {

// ===========================================================================
// Opening and closing
// ===========================================================================

inline void Manager::open(const vorna::Options &options) {
    if (initialised_) raise(PyExc_RuntimeError, "BDD: the manager is initialised already");
    Ref names(check(PyDict_New()));
    auto session = std::make_unique<vorna::Session>(options);
    // Called every few thousand steps of a long operation (the GIL is held:
    // every call of the package holds it from start to end).  Python's
    // signal handlers run here, so that Ctrl-C stops a long operation: what
    // a handler raises abandons it (undone, every function kept) and
    // reaches its caller.  Meanwhile the manager refuses to be used
    // (usable()): the layer refuses operations, collections and new orders
    // of a session whose operation is stopped, and the package must not end
    // it.
    session->set_safe_point_hook([this] {
        stopped_ = true;
        const int status = PyErr_CheckSignals();
        stopped_ = false;
        if (status < 0) throw PythonError();
    });
    names_ = std::move(names);
    session_ = std::move(session);
    options_ = options;
    initialised_ = true;
    ++openManagers;
}

inline void Manager::close() noexcept {
    if (!isOpen()) return;
    for (FunctionObject *f = first_; f != nullptr;) {
        FunctionObject *next = f->next;
        f->bdd = vorna::Bdd();
        f->prev = f->next = nullptr;
        f = next;
    }
    first_ = nullptr;
    functions_ = 0;
    numbered_.clear();
    cubes.clear();
    lets.clear();
    vars_.clear();  // the handles go before their session
    idOfNode_.clear();
    names_ = Ref();
    session_.reset();  // its memory, settings and statistics go with it
    --openManagers;
}

// ===========================================================================
// Variables
// ===========================================================================

inline int Manager::find(PyObject *name, const char *what) const {
    if (!PyUnicode_Check(name))
        raise(PyExc_TypeError, message(what, "a variable name must be a str, not " + typeName(name)));
    // Python code (a finalizer, an iterator) may have closed the manager
    // since the method began.
    if (!isOpen()) raise(PyExc_RuntimeError, message(what, "the BDD manager is closed"));
    // A subclass of str is looked up as the str it holds, without running
    // its own __hash__ and __eq__.
    Ref exact;
    if (!PyUnicode_CheckExact(name)) name = (exact = Ref(check(PyUnicode_FromObject(name)))).get();
    PyObject *id = PyDict_GetItemWithError(names_.get(), name);
    if (id == nullptr) {
        if (PyErr_Occurred()) throw PythonError();
        return -1;
    }
    return static_cast<int>(PyLong_AsLong(id));
}

inline int Manager::idOf(PyObject *name, const char *what) const {
    const int id = find(name, what);
    if (id < 0) raise(PyExc_ValueError, message(what, "unknown variable " + quoted(name) + " (declare it first)"));
    return id;
}

inline int Manager::idOfNode(std::uint32_t node) const {
    const auto it = idOfNode_.find(node);
    if (it == idOfNode_.end())
        raise(PyExc_RuntimeError, "vorna: a variable of the session that its manager has not declared");
    return it->second;
}

namespace detail {

// The UTF-8 text of a name a variable may have: a non-empty str without
// NUL, other than "1" (the constant's name in the variable table).
inline std::string variableName(PyObject *name, const char *what) {
    if (!PyUnicode_Check(name))
        raise(PyExc_TypeError, message(what, "a variable name must be a str, not " + typeName(name)));
    std::string s = utf8(name, what);
    if (s.empty()) raise(PyExc_ValueError, message(what, "a variable name cannot be empty"));
    if (s.find('\0') != std::string::npos)
        raise(PyExc_ValueError, message(what, "a variable name cannot contain the character NUL"));
    if (s == "1")
        raise(PyExc_ValueError, message(what, "\"1\" is the name of the constant true in the variable table, not "
                                              "a variable's: choose another name"));
    return s;
}

// The exact str of a name (the manager keeps exact str).
inline Ref exactName(PyObject *name) {
    if (PyUnicode_CheckExact(name)) {
        Py_INCREF(name);
        return Ref(name);
    }
    return Ref(check(PyUnicode_FromObject(name)));
}

}  // namespace detail

// The session's variable of that name (made at `level`, or last when
// -1, if the session lacks it), under its id: the session numbers its
// variables in the order it makes them, and the manager's ids are those
// numbers.
inline int Manager::adopt(PyObject *name, const std::string &text, int level) {
    // Room first, so that little can fail once the variable is made.
    if (vars_.size() == vars_.capacity()) vars_.reserve(2 * vars_.size() + 16);
    idOfNode_.reserve(idOfNode_.size() + 1);
    Ref key(check(PyLong_FromLong(count())));
    vorna::Bdd bdd = level < 0 ? session_->var(text) : session_->var(text, level);
    const int id = vorna::Cube{bdd}.ids().front();
    if (id == count()) {
        idOfNode_.emplace(bdd.node_id(), id);
        vars_.push_back(Variable{Ref(name), std::move(bdd)});
        Py_INCREF(name);
    } else {
        // Made before, and the name's entry below failed then.
        key = Ref(check(PyLong_FromLong(id)));
    }
    check(PyDict_SetItem(names_.get(), name, key.get()));
    return id;
}

inline std::vector<int> Manager::declare(PyObject *const *names, Py_ssize_t n, const char *what) {
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const std::string text = detail::variableName(names[i], what);
        const Ref name = detail::exactName(names[i]);
        int id = find(name.get(), what);
        if (id < 0) id = adopt(name.get(), text, -1);
        ids.push_back(id);
    }
    return ids;
}

inline int Manager::declareAt(PyObject *name, int level, const char *what) {
    const std::string text = detail::variableName(name, what);
    const Ref exact = detail::exactName(name);
    // A level between two variables of a group would split it.
    if (level > 0 && level < count()) {
        const int g = groupOf(idAt(level - 1));
        if (g >= 0 && g == groupOf(idAt(level))) {
            const std::vector<int> group = groups()[static_cast<std::size_t>(g)];
            (void)adopt(exact.get(), text, -1);
            std::string members;
            for (int id : group) members += (members.empty() ? "" : ", ") + quoted(nameOf(id));
            raise(PyExc_ValueError, message(what, "the order splits the group (" + members +
                                                      ") or changes its inner order: a group stays together, its "
                                                      "variables in their order"));
        }
    }
    return adopt(exact.get(), text, level);
}

inline std::vector<int> Manager::order() const {
    std::vector<int> ids;
    ids.reserve(vars_.size());
    for (int level = 0; level < count(); ++level) ids.push_back(idAt(level));
    return ids;
}

inline void Manager::setOrder(const std::vector<int> &ids, const char *what) {
    if (ids == order()) return;
    std::vector<std::size_t> at(vars_.size(), 0);
    for (std::size_t q = 0; q < ids.size(); ++q) at[static_cast<std::size_t>(ids[q])] = q;
    for (const std::vector<int> &g : groups()) {
        for (std::size_t i = 1; i < g.size(); ++i) {
            if (at[static_cast<std::size_t>(g[i])] == at[static_cast<std::size_t>(g[i - 1])] + 1) continue;
            std::string names;
            for (int id : g) names += (names.empty() ? "" : ", ") + quoted(nameOf(id));
            raise(PyExc_ValueError, message(what, "the order splits the group (" + names +
                                                      ") or changes its inner order: a group stays together, its "
                                                      "variables in their order"));
        }
    }
    std::vector<vorna::Bdd> order;
    order.reserve(ids.size());
    for (int id : ids) order.push_back(variable(id).bdd);
    // The layer counts a new order among its reorderings, also one that
    // does not fit the memory limit and goes back.
    const long before = session_->statistics().reorderings;
    const auto t0 = std::chrono::steady_clock::now();
    auto count = [&] {
        orders += session_->statistics().reorderings - before;
        orderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    try {
        session_->set_order(order);
    } catch (...) {
        count();
        throw;
    }
    count();
}

inline void Manager::sift() { (void)session_->reorder(session_->automatic_reorder_options()); }

inline std::vector<std::vector<int>> Manager::groups() const {
    std::vector<std::vector<int>> out;
    for (const std::vector<vorna::Bdd> &g : session_->groups()) {
        out.emplace_back();
        for (const vorna::Bdd &v : g) out.back().push_back(idOfNode(v.node_id()));
    }
    return out;
}

inline int Manager::groupOf(int id) const {
    const std::vector<std::vector<int>> all = groups();
    for (std::size_t g = 0; g < all.size(); ++g)
        if (std::find(all[g].begin(), all[g].end(), id) != all[g].end()) return static_cast<int>(g);
    return -1;
}

// ===========================================================================
// The functions it holds
// ===========================================================================

inline void Manager::link(FunctionObject *f) noexcept {
    f->prev = nullptr;
    f->next = first_;
    if (first_ != nullptr) first_->prev = f;
    first_ = f;
    ++functions_;
}

inline void Manager::unlink(FunctionObject *f) noexcept {
    if (f->prev != nullptr) {
        f->prev->next = f->next;
    } else {
        first_ = f->next;
    }
    if (f->next != nullptr) f->next->prev = f->prev;
    f->prev = f->next = nullptr;
    --functions_;
}

inline Py_ssize_t Manager::holding(const vorna::Bdd &b) const {
    Py_ssize_t n = 0;
    for (const FunctionObject *f = first_; f != nullptr; f = f->next) n += f->bdd == b ? 1 : 0;
    return n;
}

inline std::vector<vorna::Bdd> Manager::held() const {
    std::vector<vorna::Bdd> out;
    out.reserve(static_cast<std::size_t>(functions_));
    for (const FunctionObject *f = first_; f != nullptr; f = f->next)
        if (!f->bdd.is_null()) out.push_back(f->bdd);
    return out;
}

// int(u): the node id of u's node in the session, plus one, negative for a
// complemented edge: 1 for true, -1 for false (the terminal is node 0),
// and @INT in add_expr gives the function back.  A node keeps its id while
// a handle holds it, so the manager holds the functions it has numbered
// (their uncomplemented side) until it finds, once that table has
// doubled, that no Function object holds them any more; the id may then
// go to another node.
inline long long Manager::nodeNumber(const vorna::Bdd &b) {
    const long long number = static_cast<long long>(b.node_id()) + 1;
    const bool negated = b.negated();
    if (number > 1 && numbered_.find(b.node_id()) == numbered_.end()) {
        if (numbered_.size() >= pruneAt_) prune();
        numbered_.emplace(b.node_id(), negated ? ~b : b);
    }
    return negated ? -number : number;
}

inline void Manager::prune() {
    std::unordered_set<std::uint32_t> live;
    for (const FunctionObject *f = first_; f != nullptr; f = f->next)
        if (!f->bdd.is_null()) live.insert(f->bdd.node_id());
    for (auto it = numbered_.begin(); it != numbered_.end();) {
        if (live.count(it->first) == 0) {
            it = numbered_.erase(it);
        } else {
            ++it;
        }
    }
    pruneAt_ = std::max<std::size_t>(1024, 2 * numbered_.size());
}

inline std::optional<vorna::Bdd> Manager::numbered(long long number) const {
    if (number == 1) return session_->one();
    if (number == -1) return session_->zero();
    const long long magnitude = number < 0 ? -number : number;
    if (magnitude < 2 || magnitude - 1 > static_cast<long long>(UINT32_MAX)) return std::nullopt;
    const auto it = numbered_.find(static_cast<std::uint32_t>(magnitude - 1));
    if (it == numbered_.end()) return std::nullopt;
    return number < 0 ? ~it->second : it->second;
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_SESSION_HPP
