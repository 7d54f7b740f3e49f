// vorna/handle.hpp - the handles a user holds: Bdd (one Boolean function),
// Literal, and Cube (a set of variables).  Part of vorna.hpp; include that
// instead.
//
// A Bdd names a root of the session's root table (vorna/roots.hpp) and the
// serial number of the session it was made in.  Copying takes a reference,
// destroying drops one; neither calls the library, and neither reaches the
// session: a root that no handle holds any more is swept by the root table
// itself.  The operations on a Bdd are declared here and defined with the
// session (vorna/session.hpp, vorna/apply.hpp, vorna/ops.hpp, ...).
#ifndef VORNA_HANDLE_HPP
#define VORNA_HANDLE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorna.h"
#include "vorna/detail.hpp"
#include "vorna/roots.hpp"

namespace vorna {

class Bdd;
class Cube;
class Session;
struct Literal;

namespace detail {
// The serial number of the live session, 0 when none is live: every handle
// carries the serial of the session it was made in, so a handle of an ended
// session is recognised without reading the memory it once named.
inline std::uint64_t serial = 0;
inline std::uint64_t lastSerial = 0;

struct Access;
}  // namespace detail

// ===========================================================================
// Bdd: one Boolean function
// ===========================================================================

// A Boolean function.  While a Bdd exists its function is kept, whatever
// generations, collections, moves and reorderings the session makes;
// equality is the equality of functions (canonical form).  A default-
// constructed or moved-from Bdd is empty: it stands for no function and
// every operation on it throws std::logic_error, as does every use of a Bdd
// whose session has ended.
//
// One thread at a time may use a session and its handles, copies and
// destructors included (docs/cpp.md, "Threads").
class Bdd {
public:
    Bdd() = default;
    // Takes a raw edge into a handle.  Deprecated: use vorna::raw::bdd.
    [[deprecated("raw edges: use vorna::raw::bdd (vorna/raw.hpp)")]] explicit Bdd(Vorna_Edge e);

    Bdd(const Bdd &o) noexcept : r_(o.r_), s_(o.s_) {
        if (r_ != nullptr && s_ == detail::serial) ++r_->refs;
    }
    Bdd(Bdd &&o) noexcept : r_(o.r_), s_(o.s_) { o.r_ = nullptr; }
    Bdd &operator=(const Bdd &o) noexcept {
        if (this == &o) return *this;
        // A handle of an ended session may name the address of a root of the
        // live one: the serials tell them apart.
        if (r_ != o.r_ || s_ != o.s_) {
            if (o.r_ != nullptr && o.s_ == detail::serial) ++o.r_->refs;
            drop();
            r_ = o.r_;
            s_ = o.s_;
        }
        return *this;
    }
    Bdd &operator=(Bdd &&o) noexcept {
        if (this != &o) {
            drop();
            r_ = o.r_;
            s_ = o.s_;
            o.r_ = nullptr;
        }
        return *this;
    }
    ~Bdd() { drop(); }

    // The raw edge.  Deprecated: use vorna::raw::edge.
    [[deprecated("raw edges: use vorna::raw::edge (vorna/raw.hpp)")]] Vorna_Edge edge() const {
        if (r_ == nullptr) return vorna_termNull;
        return checked("edge");
    }
    bool is_null() const { return r_ == nullptr; }
    // A hash of the function, for std::hash<Bdd>: equal functions hash
    // equally, and the value does not change while any handle holds the
    // function, whatever generations, moves and new orders pass (handles of
    // one function share one root).  0 for the empty Bdd.
    std::size_t hash() const {
        if (r_ == nullptr) return 0;
        (void)checked("hash");
        return static_cast<std::size_t>(detail::mix(reinterpret_cast<std::uintptr_t>(r_)));
    }

    bool is_one() const { return detail::isTrue(checked("is_one")); }
    bool is_zero() const { return detail::isFalse(checked("is_zero")); }
    bool is_constant() const { return detail::isConstant(checked("is_constant")); }
    bool is_variable() const { return detail::isVariableEdge(checked("is_variable")); }

    // The variable at the root; throws std::logic_error for a constant.
    Bdd top_variable() const;
    // The name of the root's variable.
    std::string var_name() const {
        const Vorna_Edge e = nonConstant("var_name");
        return Vorna_GetVariableName(e);
    }
    // The position of the root's variable in the order; the number of
    // variables for a constant.
    int level() const { return detail::orderOf(checked("level").node); }

    // The cofactors for the root's variable true and false, marks applied.
    Bdd then_branch() const;
    Bdd else_branch() const;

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
        if (f.r_ == g.r_ && (f.r_ == nullptr || f.s_ == g.s_)) return true;
        if (f.r_ == nullptr || g.r_ == nullptr) return false;
        return detail::sameEdge(f.checked("operator=="), g.checked("operator=="));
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
    // may run operations (they do not move the session's storage while the
    // walk runs: see docs/cpp.md); ending the session from fn stops the
    // walk with std::logic_error.
    template <class Fn>
    void for_each_cube(Fn &&fn) const;
    std::vector<std::vector<Literal>> cubes() const;

    // Kept from the time handles did not keep their functions, and
    // deprecated: fortify() keeps the diagram's nodes for the rest of the
    // session even without a handle (a move keeps only what handles
    // hold); refresh() does nothing a handle does not already do.
    [[deprecated("a Bdd keeps its function; nothing to fortify")]] void fortify() const {
        Vorna_Fortify(checked("fortify"));
    }
    [[deprecated("a Bdd keeps its function; nothing to refresh")]] void refresh() const { (void)checked("refresh"); }
    // Not empty, and of the live session.
    bool is_live() const { return r_ != nullptr && s_ == detail::serial; }

private:
    friend struct detail::Access;

    // The edge, checked: not empty, of the live session.
    Vorna_Edge checked(const char *what) const {
        if (r_ == nullptr) throw std::logic_error(detail::message(what, "empty Bdd"));
        if (s_ != detail::serial) {
            if (detail::serial == 0)
                throw std::logic_error(detail::message(what, "Bdd of an ended session (no vorna::Session is live)"));
            throw std::logic_error(detail::message(what, "Bdd of an ended session"));
        }
        return detail::makeEdge(r_->node, r_->mark);
    }
    Vorna_Edge nonConstant(const char *what) const {
        const Vorna_Edge e = checked(what);
        if (detail::isConstant(e)) throw std::logic_error(detail::message(what, "constant Bdd"));
        return e;
    }
    // Drops the reference.  The root table frees the root once no handle
    // holds it (Roots::sweep).
    void drop() noexcept {
        if (r_ != nullptr && s_ == detail::serial) --r_->refs;
        r_ = nullptr;
    }

    detail::Root *r_ = nullptr;
    std::uint64_t s_ = 0;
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
// not nodes, so it stays valid across generations, moves and changes of
// the variable order.  Identities are numbers within a session: like a Bdd,
// a cube carries its session's serial, and using a non-empty cube of an
// ended session throws std::logic_error (in a later session its numbers
// would name other variables).
class Cube {
public:
    Cube() = default;
    Cube(std::initializer_list<Bdd> vars) { add(vars.begin(), vars.end()); }
    explicit Cube(const std::vector<Bdd> &vars) { add(vars.begin(), vars.end()); }

    // From a conjunction of uncomplemented variables (true is the empty cube).
    static Cube from_bdd(const Bdd &conjunction);
    // From variable indices (vornaVariableTable indices).
    static Cube from_indices(const std::vector<int> &indices);

    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }
    // The variables' indices now, nearest the root first.
    std::vector<int> indices() const;
    bool contains(const Bdd &var) const;
    // The variables, nearest the root first.
    std::vector<Bdd> variables() const;
    // The conjunction of the variables.
    Bdd as_bdd() const;

    // The variables' identities (stable for the session), in ascending order.
    const std::vector<int> &ids() const { return ids_; }

    friend bool operator==(const Cube &a, const Cube &b) {
        return a.ids_ == b.ids_ && (a.ids_.empty() || a.s_ == b.s_);
    }
    friend bool operator!=(const Cube &a, const Cube &b) { return !(a == b); }

private:
    friend struct detail::Access;

    template <class It>
    void add(It first, It last);
    // Sorted, each once, and of the live session unless empty.
    void normalise() {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        s_ = ids_.empty() ? 0 : detail::serial;
    }
    void checkSession() const {
        if (!ids_.empty() && s_ != detail::serial) throw std::logic_error("vorna: Cube: a cube of an ended session");
    }

    std::vector<int> ids_;
    std::uint64_t s_ = 0;  // the session of the variables; 0 for the empty cube
};

namespace detail {

// The layer's way into handles: their edges (checked) and new handles of
// roots.  Not for users: vorna/raw.hpp is the documented way to raw edges.
struct Access {
    static Vorna_Edge edge(const Bdd &f, const char *what) { return f.checked(what); }
    static Vorna_Edge nonConstant(const Bdd &f, const char *what) { return f.nonConstant(what); }
    // A handle of r, which already counts the reference.
    static Bdd adopt(Root *r) {
        Bdd b;
        b.r_ = r;
        b.s_ = serial;
        return b;
    }
    static Root *root(const Bdd &f) { return f.r_; }
    static std::vector<int> &ids(Cube &c) { return c.ids_; }
    static void normalise(Cube &c) { c.normalise(); }
    static void checkSession(const Cube &c) { c.checkSession(); }
};

// The edge of f, checked: not empty, of the live session.
inline Vorna_Edge edgeOf(const Bdd &f, const char *what) { return Access::edge(f, what); }

}  // namespace detail
}  // namespace vorna

#endif  // VORNA_HANDLE_HPP
