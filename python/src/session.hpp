// session.hpp - the shared session and the managers' views of it: opening
// and closing, variables and their levels, the functions a manager holds.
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
// Shared
// ===========================================================================

namespace detail {

template <class T>
void checkSame(const char *option, const std::optional<T> &given, const T &opened) {
    if (given.has_value() && *given != opened)
        raise(PyExc_ValueError,
              message("BDD", std::string("another BDD manager is open, and the managers of a process share one "
                                         "session, which opened with ") +
                                 option + "=" + std::to_string(opened) + ": leave " + option +
                                 " out, or give it to the first manager"));
}

// The session's safe-point hook, called every few thousand steps of a long
// operation (the GIL is held: every call of the package holds it from start
// to end).  Python's signal handlers run here, so that Ctrl-C stops a long
// operation: what a handler raises abandons it (undone, every function
// kept) and reaches its caller.  Handlers cannot use the package meanwhile
// (operationStopped).
inline void safePoint() {
    shared->watchRestarts();
    operationStopped = true;
    const int status = PyErr_CheckSignals();
    operationStopped = false;
    if (status < 0) throw PythonError();
}

}  // namespace detail

inline void resumeReordering() noexcept { shared->resume(); }

inline void Shared::setReordering(bool on) {
    vorna::Session &s = session();
    if (suspended_) resume();
    s.set_reordering(on);
}

// The session stops an operation at a safe point to sift when the nodes
// reach its threshold; when the live nodes after the collection are below
// it (the growth was the operation's own), it starts the operation again
// without a sift, and the run stops at the same point again, for ever.
// Two restarts in a row with neither a sift nor a move between them (the
// layer's own restarts for growth stop after two) switch automatic
// reordering off for the rest of the call: the operation runs to its end
// in the order it has, and the next call, switching it on again, sifts on
// its result when the live nodes warrant it.
inline void Shared::watchRestarts() {
    if (!live()) return;
    const vorna::SessionStatistics s = session_->statistics();
    if (s.restarts != seenRestarts_) {
        const bool fruitless = s.reorderings == seenSifts_ && s.moves == seenMoves_;
        fruitless_ = fruitless ? fruitless_ + 1 : 0;
        if (fruitless_ >= 2 && session_->reordering()) {
            session_->set_reordering(false);
            suspended_ = true;
            reorderingSuspended = true;
        }
    }
    seenRestarts_ = s.restarts;
    seenSifts_ = s.reorderings;
    seenMoves_ = s.moves;
}

inline void Shared::resume() noexcept {
    reorderingSuspended = false;
    fruitless_ = 0;
    if (!suspended_) return;
    suspended_ = false;
    if (live()) session_->set_reordering(true);
}

inline void Shared::attach(ManagerObject *m, const Requested &r) {
    if (!live()) {
        vorna::Options o;
        if (r.block_size) o.block_size = *r.block_size;
        if (r.ite_cache_size) o.ite_cache_size = *r.ite_cache_size;
        if (r.memory_limit) o.memory_limit = *r.memory_limit;
        if (r.growth) o.growth = *r.growth;
        Ref ids(check(PyDict_New()));
        session_ = std::make_unique<vorna::Session>(o);
        options_ = o;
        ids_ = std::move(ids);
        sifts_ = 0;
        session_->set_safe_point_hook(&detail::safePoint);
    } else {
        detail::checkSame("block_size", r.block_size, options_.block_size);
        detail::checkSame("ite_cache_size", r.ite_cache_size, options_.ite_cache_size);
        detail::checkSame("memory_limit", r.memory_limit, options_.memory_limit);
        detail::checkSame("growth", r.growth, options_.growth);
    }
    managers_.push_back(m);
}

inline void Shared::detach(ManagerObject *m) {
    managers_.erase(std::remove(managers_.begin(), managers_.end(), m), managers_.end());
    if (managers_.empty() && live()) end();
}

inline void Shared::end() {
    vars_.clear();  // the handles go before their session
    idAt_.clear();
    groups_.clear();
    ids_ = Ref();
    session_.reset();  // its settings and statistics go with it
    suspended_ = reorderingSuspended = false;
    seenRestarts_ = seenSifts_ = seenMoves_ = 0;
    fruitless_ = 0;
    ++orderEpoch_;
    orders = 0;
    orderSeconds = 0;
}

inline int Shared::find(PyObject *name) const {
    PyObject *id = PyDict_GetItemWithError(ids_.get(), name);
    if (id == nullptr) {
        if (PyErr_Occurred()) throw PythonError();
        return -1;
    }
    return static_cast<int>(PyLong_AsLong(id));
}

inline int Shared::make(PyObject *name, const std::string &utf8) {
    const int id = count();
    Ref key(check(PyLong_FromLong(id)));
    vorna::Bdd b = session_->var(utf8);
    // Room first, so that nothing below throws once the name is in the
    // dict; grown geometrically, as push_back would.
    if (vars_.size() == vars_.capacity()) vars_.reserve(2 * vars_.size() + 16);
    if (idAt_.size() == idAt_.capacity()) idAt_.reserve(2 * idAt_.size() + 16);
    check(PyDict_SetItem(ids_.get(), name, key.get()));
    Py_INCREF(name);
    vars_.push_back(Variable{Ref(name), std::move(b), 0});
    idAt_.push_back(id);  // a new variable comes last, unless making it sifted the order:
    sync();               // then the whole order is ranked again
    return id;
}

// The positions of the variables ranked again; a new epoch when the order
// is not what the copy had.
inline void Shared::rank() {
    bool same = true;
    for (int id = 0; id < count(); ++id) {
        const auto p = static_cast<std::size_t>(position(id));
        same = same && idAt_[p] == id;
        idAt_[p] = id;
    }
    if (!same) ++orderEpoch_;
}

inline void Shared::sync() {
    if (!live()) return;
    const long sifts = session_->statistics().reorderings;
    if (sifts == sifts_) return;
    sifts_ = sifts;
    rank();
}

inline void Shared::setOrder(const std::vector<int> &ids, const char *what) {
    if (const std::vector<int> *g = splitGroup(ids)) {
        std::string names;
        for (int id : *g) names += (names.empty() ? "" : ", ") + quoted(variable(id).name.get());
        raise(PyExc_ValueError, message(what, "the order splits the group (" + names +
                                                  ") or changes its inner order: a group stays together, its "
                                                  "variables in their order"));
    }
    std::vector<vorna::Bdd> order;
    order.reserve(ids.size());
    for (int id : ids) order.push_back(variable(id).bdd);
    const auto t0 = std::chrono::steady_clock::now();
    session_->set_order(order);
    ++orders;
    orderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rank();
    ++orderEpoch_;
}

inline void Shared::sift() {
    const vorna::ReorderOptions o = session().automatic_reorder_options();
    (void)session_->reorder(o);
    sync();
}

inline int Shared::groupOf(int id) const {
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (std::find(groups_[g].begin(), groups_[g].end(), id) != groups_[g].end()) return static_cast<int>(g);
    return -1;
}

inline void Shared::group(const std::vector<int> &ids) {
    std::vector<vorna::Bdd> vars;
    vars.reserve(ids.size());
    for (int id : ids) vars.push_back(variable(id).bdd);
    session().group(vars);
    groups_.push_back(ids);
}

inline const std::vector<int> *Shared::splitGroup(const std::vector<int> &ids) const {
    std::vector<std::size_t> at(vars_.size(), 0);
    for (std::size_t q = 0; q < ids.size(); ++q) at[static_cast<std::size_t>(ids[q])] = q;
    for (const auto &g : groups_)
        for (std::size_t i = 1; i < g.size(); ++i)
            if (at[static_cast<std::size_t>(g[i])] != at[static_cast<std::size_t>(g[i - 1])] + 1) return &g;
    return nullptr;
}

// ===========================================================================
// Manager: opening and closing
// ===========================================================================

inline void Manager::open(ManagerObject *self, const Requested &r) {
    if (initialised_) raise(PyExc_RuntimeError, "BDD: the manager is initialised already");
    Ref names(check(PyDict_New()));
    shared->attach(self, r);
    names_ = std::move(names);
    open_ = initialised_ = true;
    orderValid_ = false;
}

// Every function of the manager lets go of its diagram at once (and counts
// as one of a closed manager from now on); the session ends with the last
// manager.
inline void Manager::close(ManagerObject *self) noexcept {
    if (!open_) return;
    open_ = false;
    for (FunctionObject *f = first_; f != nullptr;) {
        FunctionObject *next = f->next;
        f->bdd = vorna::Bdd();
        f->prev = f->next = nullptr;
        f = next;
    }
    first_ = nullptr;
    functions_ = 0;
    byId_.clear();
    idOfRoot_.clear();
    cubes.clear();
    lets.clear();
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(names_.get(), &pos, &key, &value)) --shared->variable(static_cast<int>(PyLong_AsLong(value))).holders;
    names_ = Ref();
    order_.clear();
    rankOf_.clear();
    orderValid_ = false;
    shared->detach(self);
}

// ===========================================================================
// Manager: variables
// ===========================================================================

inline int Manager::find(PyObject *name, const char *what) const {
    if (!PyUnicode_Check(name))
        raise(PyExc_TypeError, message(what, "a variable name must be a str, not " + typeName(name)));
    // Python code (a finalizer, an iterator) may have closed the manager
    // since the method began.
    if (!open_) raise(PyExc_RuntimeError, message(what, "the BDD manager is closed"));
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

namespace detail {

// The UTF-8 text of a name a variable may have: a non-empty str without
// NUL, other than "1" (the constant's name in the library's table).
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

}  // namespace detail

inline void Manager::adopt(int id, PyObject *name) {
    Ref key(check(PyLong_FromLong(id)));
    check(PyDict_SetItem(names_.get(), name, key.get()));
    ++shared->variable(id).holders;
    // A variable last in the session's order is last in the manager's.
    const int p = shared->position(id);
    if (orderValid_ && orderEpoch_ == shared->orderEpoch() && p == shared->count() - 1) {
        rankOf_.resize(static_cast<std::size_t>(p) + 1, -1);
        rankOf_[static_cast<std::size_t>(p)] = static_cast<int>(order_.size());
        order_.push_back(id);
    } else {
        orderValid_ = false;
    }
}

// A name new to the session becomes a variable last in the order.  A name
// the session knows already is that variable: when another open manager
// holds it, it keeps its place in the order, which the managers share;
// when none does, it moves to the end, so that the manager's variables come
// in the order it declared them, as a new manager's do.
inline std::vector<int> Manager::declare(PyObject *const *names, Py_ssize_t n, const char *what) {
    std::vector<int> ids, last;
    bool orphans = false;
    ids.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const std::string text = detail::variableName(names[i], what);
        Ref exact;  // the session and the managers keep exact str
        PyObject *name = PyUnicode_CheckExact(names[i]) ? names[i] : (exact = Ref(check(PyUnicode_FromObject(names[i])))).get();
        int id = find(name, what);
        if (id < 0) {
            id = shared->find(name);
            if (id < 0) {
                id = shared->make(name, text);
                last.push_back(id);
            } else if (shared->variable(id).holders == 0) {
                last.push_back(id);
                orphans = true;
            }
            adopt(id, name);
        }
        ids.push_back(id);
    }
    if (orphans) moveLast(last);
    return ids;
}

// The variables (ids) to the end of the session's order, in this order;
// every other variable keeps its order.
inline void Manager::moveLast(const std::vector<int> &ids) {
    std::unordered_set<int> moved(ids.begin(), ids.end());
    std::vector<int> full;
    full.reserve(static_cast<std::size_t>(shared->count()));
    for (int p = 0; p < shared->count(); ++p)
        if (moved.count(shared->idAt(p)) == 0) full.push_back(shared->idAt(p));
    full.insert(full.end(), ids.begin(), ids.end());
    bool same = true;
    for (int p = 0; p < shared->count() && same; ++p) same = full[static_cast<std::size_t>(p)] == shared->idAt(p);
    // A variable of a group (made while another manager held it) keeps its
    // place: the group stays together.
    if (!same && shared->splitGroup(full) == nullptr) shared->setOrder(full, "declare");
}

inline const std::vector<int> &Manager::order() {
    if (!orderValid_ || orderEpoch_ != shared->orderEpoch()) {
        order_.clear();
        rankOf_.assign(static_cast<std::size_t>(shared->count()), -1);
        for (int p = 0; p < shared->count(); ++p) {
            const int id = shared->idAt(p);
            if (find(shared->variable(id).name.get(), "order") < 0) continue;
            rankOf_[static_cast<std::size_t>(p)] = static_cast<int>(order_.size());
            order_.push_back(id);
        }
        orderValid_ = true;
        orderEpoch_ = shared->orderEpoch();
    }
    return order_;
}

inline int Manager::rankOf(int position) {
    (void)order();
    const auto p = static_cast<std::size_t>(position);
    return p < rankOf_.size() ? rankOf_[p] : -1;
}

inline int Manager::levelOf(const vorna::Bdd &b) {
    if (b.is_constant()) return count();
    const int rank = rankOf(b.level());
    if (rank < 0)
        raise(PyExc_RuntimeError, "level: the function depends on a variable its manager has not declared");
    return rank;
}

inline void Manager::reorder(const std::vector<int> &idsByLevel, const char *what) {
    const std::vector<int> now = order();
    std::vector<int> full;
    full.reserve(static_cast<std::size_t>(shared->count()));
    for (int p = 0; p < shared->count(); ++p) full.push_back(shared->idAt(p));
    bool same = true;
    for (std::size_t k = 0; k < now.size(); ++k) {
        full[static_cast<std::size_t>(shared->position(now[k]))] = idsByLevel[k];
        same = same && now[k] == idsByLevel[k];
    }
    if (!same) shared->setOrder(full, what);
}

// ===========================================================================
// Manager: the functions it holds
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

// int(u): 1 for true, -1 for false, and otherwise a number the function
// keeps while any Python object holds it or its negation, negative for a
// complemented root; @INT in add_expr gives the function back.  Numbers are
// never reused, so a number whose function is gone names nothing rather
// than another function.  The manager holds the functions it has numbered
// (their uncomplemented side) until it finds, once that table has doubled,
// that no Python object refers to them any more.
inline long long Manager::nodeId(const vorna::Bdd &b) {
    if (b.is_one()) return 1;
    if (b.is_zero()) return -1;
    const bool negated = vorna::raw::edge(b).mark != 0;
    vorna::Bdd regular = negated ? ~b : b;
    const std::size_t key = regular.hash();
    auto it = idOfRoot_.find(key);
    long long id = 0;
    if (it != idOfRoot_.end()) {
        id = it->second;
    } else {
        if (byId_.size() >= pruneAt_) prune();
        id = shared->nextNodeId++;
        idOfRoot_.emplace(key, id);
        byId_.emplace(id, std::move(regular));
    }
    return negated ? -id : id;
}

inline void Manager::prune() {
    std::unordered_set<std::size_t> live;
    for (const FunctionObject *f = first_; f != nullptr; f = f->next) {
        if (f->bdd.is_null() || f->bdd.is_constant()) continue;
        live.insert(vorna::raw::edge(f->bdd).mark != 0 ? (~f->bdd).hash() : f->bdd.hash());
    }
    for (auto it = idOfRoot_.begin(); it != idOfRoot_.end();) {
        if (live.count(it->first) == 0) {
            byId_.erase(it->second);
            it = idOfRoot_.erase(it);
        } else {
            ++it;
        }
    }
    pruneAt_ = std::max<std::size_t>(1024, 2 * byId_.size());
}

inline std::optional<vorna::Bdd> Manager::node(long long id) const {
    if (id == 1) return shared->session().one();
    if (id == -1) return shared->session().zero();
    auto it = byId_.find(id < 0 ? -id : id);
    if (it == byId_.end()) return std::nullopt;
    return id < 0 ? ~it->second : it->second;
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_SESSION_HPP
