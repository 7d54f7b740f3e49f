// vorna/handle.hpp - the handles a user holds: Bdd (one Boolean function),
// Literal, and Cube (a set of variables).  Part of vorna.hpp; include that
// instead.
//
// A Bdd is a session and an edge of its store.  Copying it counts one more
// reference on the edge's node, destroying it one fewer; neither does
// anything else, and neither touches any session but its own.  A session
// that ends while handles of it live keeps a small record of itself until
// the last of them is gone: they then count only that record down, and
// every use of them throws std::logic_error.  The operations on a Bdd are
// declared here and defined with the session (vorna/session.hpp,
// vorna/apply.hpp, vorna/ops.hpp, ...).
#ifndef VORNA_HANDLE_HPP
#define VORNA_HANDLE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vorna/detail.hpp"
#include "vorna/store.hpp"

namespace vorna {

class Bdd;
class Cube;
class Session;
struct Literal;

namespace detail {

struct Access;

// What a handle reaches of its session: the store's counts, and whether
// the session has ended.  The session's state (vorna/session.hpp) is one.
class Home : public Room {
public:
    Home() : store_(*this) {}
    virtual ~Home() = default;
    Home(const Home &) = delete;
    Home &operator=(const Home &) = delete;

    void retain(Edge e) noexcept {
        if (mode_ != kEnded) {
            store_.retain(e);
        } else {
            ++outstanding_;
        }
    }
    void release(Edge e) noexcept {
        if (mode_ == kLive) {
            store_.release(e);
        } else {
            releaseSlow(e);
        }
    }
    bool ended() const { return mode_ == kEnded; }
    Store &store() { return store_; }
    const Store &store() const { return store_; }

protected:
    // The session has ended with `handles` handles of it alive: from now on
    // they count this record, which goes with the last of them.  Returns
    // whether it should go now.
    bool endWith(std::size_t handles) {
        mode_ = kEnded;
        outstanding_ = handles;
        return handles == 0;
    }
    // While a safe-point hook runs, the handles it drops keep their nodes
    // until the stopped operation ends (releaseDeferred): the operation may
    // still name them, and a collection in its middle must not free them.
    void deferReleases(bool on) {
        if (mode_ != kEnded) mode_ = on ? kDeferring : kLive;
    }
    void releaseDeferred() noexcept {
        for (const Edge e : deferred_) store_.release(e);
        deferred_.clear();
    }

private:
    [[gnu::cold]] void releaseSlow(Edge e) noexcept {
        if (mode_ == kEnded) {
            if (--outstanding_ == 0) delete this;
            return;
        }
        try {
            deferred_.push_back(e);
        } catch (...) {
            // No room to note it: the node keeps the count, and lives on.
        }
    }

    enum Mode : unsigned char { kLive, kDeferring, kEnded };
    Store store_;
    Mode mode_ = kLive;
    std::size_t outstanding_ = 0;
    std::vector<Edge> deferred_;
};

}  // namespace detail

// ===========================================================================
// Bdd: one Boolean function
// ===========================================================================

// A Boolean function of one session.  While a Bdd exists its function is
// kept, whatever collections and reorderings the session makes; equality
// is the equality of functions (canonical form) within a session, and
// false between sessions.  A default-constructed or moved-from Bdd is
// empty: it stands for no function and every operation on it throws
// std::logic_error, as does every use of a Bdd whose session has ended;
// an operation on Bdds of two sessions throws std::invalid_argument.
//
// One thread at a time may use a session and its handles, copies and
// destructors included (docs/cpp.md, "Threads"); different sessions may be
// used by different threads at the same time.
class Bdd {
public:
    Bdd() = default;

    Bdd(const Bdd &o) noexcept : h_(o.h_), e_(o.e_) {
        if (h_ != nullptr) h_->retain(e_);
    }
    Bdd(Bdd &&o) noexcept : h_(std::exchange(o.h_, nullptr)), e_(o.e_) {}
    Bdd &operator=(const Bdd &o) noexcept {
        if (this == &o) return *this;
        if (o.h_ != nullptr) o.h_->retain(o.e_);
        drop();
        h_ = o.h_;
        e_ = o.e_;
        return *this;
    }
    Bdd &operator=(Bdd &&o) noexcept {
        if (this != &o) {
            drop();
            h_ = std::exchange(o.h_, nullptr);
            e_ = o.e_;
        }
        return *this;
    }
    ~Bdd() { drop(); }

    bool is_null() const { return h_ == nullptr; }
    // Not empty, and of a session that has not ended.
    bool is_live() const { return h_ != nullptr && !h_->ended(); }
    // Whether this is a function of the session s.
    bool belongs_to(const Session &s) const;

    // A hash of the function, for std::hash<Bdd>: equal functions hash
    // equally, and the value does not change while any handle holds the
    // function, whatever collections and new orders pass (a node keeps its
    // function through them).  0 for the empty Bdd.
    std::size_t hash() const {
        if (h_ == nullptr) return 0;
        return static_cast<std::size_t>(detail::mix(checked("hash") + 1));
    }

    bool is_one() const { return checked("is_one") == detail::kTrue; }
    bool is_zero() const { return checked("is_zero") == detail::kFalse; }
    bool is_constant() const { return detail::isConstant(checked("is_constant")); }
    bool is_variable() const;

    // The variable at the root; throws std::logic_error for a constant.
    Bdd top_variable() const;
    // The name of the root's variable.
    std::string var_name() const;
    // The position of the root's variable in the order; the number of
    // variables for a constant.
    int level() const;

    // The cofactors for the root's variable true and false, the edge's
    // complement applied (the functions f|x=1 and f|x=0).
    Bdd then_branch() const;
    Bdd else_branch() const;

    // The diagram as stored, node by node, for walks: whether the edge to
    // the root node is complemented, and the node's children as they are
    // stored (the edge's complement not applied: the function is
    // ~ite(var, high, low) when negated()); high() is never complemented.
    // node_id() names the node within the session (0 for the terminal,
    // the constant true) for as long as a handle holds it.  low() and
    // high() throw std::logic_error for a constant.
    bool negated() const { return detail::isComplemented(checked("negated")); }
    Bdd low() const;
    Bdd high() const;
    std::uint32_t node_id() const { return detail::indexOf(checked("node_id")); }

    // Distinct nodes, the terminal node included.
    int node_count() const;

    // The connectives (vorna/apply.hpp): each one recursion of the layer,
    // memoised in the session's operation cache.  f - g is f & ~g.
    Bdd operator~() const;
    Bdd &operator&=(const Bdd &g);
    Bdd &operator|=(const Bdd &g);
    Bdd &operator^=(const Bdd &g);
    Bdd &operator-=(const Bdd &g);
    friend Bdd operator&(const Bdd &f, const Bdd &g);
    friend Bdd operator|(const Bdd &f, const Bdd &g);
    friend Bdd operator^(const Bdd &f, const Bdd &g);
    friend Bdd operator-(const Bdd &f, const Bdd &g);
    friend bool operator==(const Bdd &f, const Bdd &g) {
        if (f.h_ != g.h_) {
            if (f.h_ != nullptr) (void)f.checked("operator==");
            if (g.h_ != nullptr) (void)g.checked("operator==");
            return false;
        }
        if (f.h_ == nullptr) return true;
        return f.checked("operator==") == g.e_;
    }
    friend bool operator!=(const Bdd &f, const Bdd &g) { return !(f == g); }

    // ~f | g.
    Bdd implies(const Bdd &g) const;

    // f with the variable var (a variable's own Bdd) fixed, or replaced by g.
    Bdd restrict(const Bdd &var, bool value) const;
    Bdd compose(const Bdd &var, const Bdd &g) const;
    // Quantification over one variable, or over every variable of a cube
    // at once (memoised across calls).
    Bdd exists(const Bdd &var) const;
    Bdd forall(const Bdd &var) const;
    Bdd exists(const Cube &vars) const;
    Bdd forall(const Cube &vars) const;

    // The variables the function depends on.
    Cube support() const;

    // The value under an assignment: values[p] is the value of the variable
    // at position p.  Throws std::out_of_range when the walk meets a
    // variable at a position not below values.size().
    bool eval(const std::vector<bool> &values) const;

    // The number of satisfying assignments of the variables at positions
    // 0 to nvars - 1.  Throws std::invalid_argument when the function
    // depends on a variable at a position nvars or later.  satcount is
    // exact up to 2^53 and +inf beyond the range of double; satcount_exact
    // gives the decimal digits for any nvars.
    double satcount(int nvars) const;
    std::string satcount_exact(int nvars) const;

    // One satisfying assignment of the positions 0 to nvars - 1 (variables
    // the chosen path does not test are false), or nothing for zero.
    std::optional<std::vector<bool>> pick_one(int nvars) const;
    // One path to true as its literals, from the root down (the variables
    // it does not test are free: the conjunction of the literals implies
    // the function); nothing for zero, the empty list for one.
    std::optional<std::vector<Literal>> pick_cube() const;

    // Calls fn(const std::vector<Literal> &) once for every path to the
    // constant true: the cubes are disjoint and together make up the
    // function.  Their number can grow with the paths of the diagram.  The
    // walk keeps the diagram while it runs, whatever handles fn drops; fn
    // may run operations (no reordering happens while the walk runs: see
    // docs/cpp.md); ending the session from fn stops the walk with
    // std::logic_error.
    template <class Fn>
    void for_each_cube(Fn &&fn) const;
    std::vector<std::vector<Literal>> cubes() const;

    // Kept from the time handles did not keep their functions, and
    // deprecated: a Bdd keeps its function, so both do nothing.
    [[deprecated("a Bdd keeps its function; nothing to fortify")]] void fortify() const { (void)checked("fortify"); }
    [[deprecated("a Bdd keeps its function; nothing to refresh")]] void refresh() const { (void)checked("refresh"); }

private:
    friend struct detail::Access;

    Bdd(detail::Home *h, detail::Edge e) noexcept : h_(h), e_(e) {}

    // The edge, checked: not empty, of a session that has not ended.
    detail::Edge checked(const char *what) const {
        if (h_ == nullptr) throw std::logic_error(detail::message(what, "empty Bdd"));
        if (h_->ended()) throw std::logic_error(detail::message(what, "Bdd of an ended session"));
        return e_;
    }
    detail::Edge nonConstant(const char *what) const {
        const detail::Edge e = checked(what);
        if (detail::isConstant(e)) throw std::logic_error(detail::message(what, "constant Bdd"));
        return e;
    }
    void drop() noexcept {
        if (h_ != nullptr) h_->release(e_);
        h_ = nullptr;
    }

    detail::Home *h_ = nullptr;
    detail::Edge e_ = 0;
};

// One literal of a cube: a variable and its value.
struct Literal {
    Bdd var;
    bool value = false;
    friend bool operator==(const Literal &a, const Literal &b) { return a.var == b.var && a.value == b.value; }
    friend bool operator!=(const Literal &a, const Literal &b) { return !(a == b); }
};

// ===========================================================================
// Cube: a set of variables
// ===========================================================================

// A set of variables to quantify over.  It holds the variables' identities,
// not nodes, so it stays valid across collections and changes of the
// variable order.  Identities are numbers within a session: like a Bdd, a
// cube belongs to its session, and using a non-empty cube of an ended
// session throws std::logic_error, and one of another session
// std::invalid_argument.
class Cube {
public:
    Cube() = default;
    Cube(std::initializer_list<Bdd> vars) { add(vars.begin(), vars.end()); }
    explicit Cube(const std::vector<Bdd> &vars) { add(vars.begin(), vars.end()); }

    // From a conjunction of uncomplemented variables (true is the empty cube).
    static Cube from_bdd(const Bdd &conjunction);
    // From positions in s's order (0 at the root).
    static Cube from_positions(const Session &s, const std::vector<int> &positions);

    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }
    // The variables' positions now, nearest the root first.
    std::vector<int> positions() const;
    // Whether var is one of the cube's variables: false for a variable of
    // another session (as == is), std::invalid_argument for a Bdd that is
    // not a variable, std::logic_error for a cube or a variable of an
    // ended session.
    bool contains(const Bdd &var) const;
    // The variables, nearest the root first.
    std::vector<Bdd> variables() const;
    // The conjunction of the variables.
    Bdd as_bdd() const;

    // The variables' identities (stable for the session: the order in
    // which the session made them, from 0), in ascending order.
    const std::vector<int> &ids() const { return ids_; }

    friend bool operator==(const Cube &a, const Cube &b) {
        return a.ids_ == b.ids_ && (a.ids_.empty() || a.session_ == b.session_);
    }
    friend bool operator!=(const Cube &a, const Cube &b) { return !(a == b); }

private:
    friend struct detail::Access;

    template <class It>
    void add(It first, It last);
    void normalise() {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }

    std::vector<int> ids_;
    Bdd session_;  // the constant true of the variables' session, which keeps its record; empty for Cube()
};

namespace detail {

// The layer's way into handles.  Not for users: vorna/raw.hpp is the
// documented way between handles and the C library.
struct Access {
    static Edge edge(const Bdd &f, const char *what) { return f.checked(what); }
    static Edge nonConstant(const Bdd &f, const char *what) { return f.nonConstant(what); }
    static Home *home(const Bdd &f) { return f.h_; }
    // A handle of e, which takes a reference.
    static Bdd make(Home *h, Edge e) {
        h->retain(e);
        return Bdd(h, e);
    }
    static std::vector<int> &ids(Cube &c) { return c.ids_; }
    static const Bdd &anchor(const Cube &c) { return c.session_; }
    static void setAnchor(Cube &c, Bdd b) { c.session_ = std::move(b); }
    static void normalise(Cube &c) { c.normalise(); }
};

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_HANDLE_HPP
