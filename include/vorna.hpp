// vorna.hpp - a C++ layer over the vorna C interface.
//
// Header-only, C++17 or later, built on the exported functions and records
// of vorna.h alone: it adds no symbol to libvorna.so.1.
//
//  - vorna::Session starts the library (optionally with other sizes) and
//    stops it again; one session is live at a time.
//  - vorna::Bdd is a value type around Vorna_Edge with the operators
//    ~ & | ^ == != and the C operations as members.
//  - Operations the C interface lacks, each with a hash map of its own for
//    the length of one call, so that their cost grows with the nodes of the
//    diagram rather than its paths: quantification over a set of variables
//    (vorna::Cube), and_exists, support, eval, satcount, satcount_exact,
//    pick_one and the enumeration of satisfying cubes.
//  - to_dot writes diagrams for Graphviz.
//
// Generations: Session::new_generation(kept...) starts a new generation and
// keeps the listed diagrams; every other Bdd made before it must not be used
// again (see docs/cpp.md).  A Bdd of an earlier generation that is passed to
// an operation throws std::logic_error instead of ending the process.
#ifndef VORNA_HPP
#define VORNA_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vorna.h"

namespace vorna {

class Bdd;
class Cube;
class Session;
struct Literal;

// ===========================================================================
// Details: edge helpers, a flat hash map, checks
// ===========================================================================
namespace detail {

inline Session *activeSession = nullptr;

inline Vorna_Node *terminal() { return vorna_termTrue.node; }
inline bool isConstant(Vorna_Edge e) { return e.node == terminal(); }
inline bool isTrue(Vorna_Edge e) { return e.node == terminal() && e.mark == 0; }
inline bool isFalse(Vorna_Edge e) { return e.node == terminal() && e.mark != 0; }
inline bool sameEdge(Vorna_Edge a, Vorna_Edge b) { return a.node == b.node && a.mark == b.mark; }
inline Vorna_Edge negate(Vorna_Edge e) {
    e.mark = e.mark ? 0 : 1;
    return e;
}
inline Vorna_Edge withMark(Vorna_Edge e, unsigned char mark) {
    e.mark = (e.mark != 0) != (mark != 0) ? 1 : 0;
    return e;
}
// The cofactors of the function e stands for, its own mark applied.
inline Vorna_Edge thenOf(Vorna_Edge e) { return withMark(e.node->t, e.mark); }
inline Vorna_Edge elseOf(Vorna_Edge e) { return withMark(e.node->f, e.mark); }
// The position of variable index v in the order; the constant sorts last.
inline int orderOfIndex(int v) { return vornaVariableTable.table[v].order; }
inline int orderOf(const Vorna_Node *n) { return orderOfIndex(n->v); }
inline Vorna_Edge variableEdge(int v) { return vornaVariableTable.table[v].term; }

// Node records hold pointers, so the low bit of a node's address is free
// for the mark.
inline std::uintptr_t edgeKey(Vorna_Edge e) {
    return reinterpret_cast<std::uintptr_t>(e.node) | (e.mark ? 1u : 0u);
}
inline std::uintptr_t nodeKey(const Vorna_Node *n) { return reinterpret_cast<std::uintptr_t>(n); }

// Open addressing with linear probing over keys of one or two words; the
// first word is never 0.  Lives for one call of one operation.
template <class V>
class Memo {
public:
    Memo() : slots_(64) {}

    const V *find(std::uintptr_t a, std::uintptr_t b = 0) const {
        for (std::size_t i = hash(a, b) & mask();; i = (i + 1) & mask()) {
            const Slot &s = slots_[i];
            if (s.a == 0) return nullptr;
            if (s.a == a && s.b == b) return &s.value;
        }
    }

    // The key must not be present.  Pointers from find() do not survive.
    void insert(std::uintptr_t a, std::uintptr_t b, const V &value) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(a, b, value);
        ++used_;
    }
    void insert(std::uintptr_t a, const V &value) { insert(a, 0, value); }

    std::size_t size() const { return used_; }

private:
    struct Slot {
        std::uintptr_t a = 0, b = 0;
        V value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }

    static std::size_t hash(std::uintptr_t a, std::uintptr_t b) {
        std::uint64_t x = (std::uint64_t(a) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(b) * 0xC2B2AE3D27D4EB4Full);
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return static_cast<std::size_t>(x);
    }

    void place(std::uintptr_t a, std::uintptr_t b, const V &value) {
        std::size_t i = hash(a, b) & mask();
        while (slots_[i].a != 0) i = (i + 1) & mask();
        slots_[i].a = a;
        slots_[i].b = b;
        slots_[i].value = value;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.a != 0) place(s.a, s.b, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// "vorna: <operation>: <complaint>", built by appending.
inline std::string message(const char *what, const char *complaint) {
    std::string m = "vorna: ";
    m += what;
    m += ": ";
    m += complaint;
    return m;
}

inline void requireSession() {
    if (activeSession == nullptr) throw std::logic_error("vorna: no live vorna::Session");
}

// Every operation checks its operands here, so that a diagram of an earlier
// generation throws rather than reaching the library's own check, which ends
// the process.  Every node below a live node is live, so the root suffices.
inline Vorna_Edge use(Vorna_Edge e, const char *what) {
    requireSession();
    if (e.node == nullptr) throw std::logic_error(detail::message(what, "empty Bdd"));
    if (!Vorna_isOK(e))
        throw std::logic_error(message(what,
                                       "Bdd of an earlier generation (keep it with "
                                       "Session::new_generation or fortify it)"));
    return e;
}

// A variable's own edge: uncomplemented, else false, then true.
inline bool isVariableEdge(Vorna_Edge e) {
    return e.node != nullptr && e.node != terminal() && e.mark == 0 && isTrue(e.node->t) &&
           isFalse(e.node->f);
}

inline int variableIndex(Vorna_Edge e, const char *what) {
    use(e, what);
    if (!isVariableEdge(e)) throw std::invalid_argument(message(what, "not a variable"));
    return e.node->v;
}

}  // namespace detail

// ===========================================================================
// Bdd: one Boolean function
// ===========================================================================

// A Boolean function: an edge into the shared node store.  Copying is
// free; equality is identity of functions (canonical form).  A
// default-constructed Bdd is empty: it stands for no function and every
// operation on it throws std::logic_error.
class Bdd {
public:
    Bdd() = default;
    explicit Bdd(Vorna_Edge e) : e_(e) {}

    Vorna_Edge edge() const { return e_; }
    bool is_null() const { return e_.node == nullptr; }

    bool is_one() const { return detail::isTrue(checked("is_one")); }
    bool is_zero() const { return detail::isFalse(checked("is_zero")); }
    bool is_constant() const { return detail::isConstant(checked("is_constant")); }
    bool is_variable() const { return detail::isVariableEdge(checked("is_variable")); }

    // The variable at the root; throws std::logic_error for a constant.
    Bdd top_variable() const {
        const Vorna_Edge e = nonConstant("top_variable");
        return Bdd(detail::variableEdge(e.node->v));
    }
    // The name of the root's variable.
    std::string var_name() const {
        const Vorna_Edge e = nonConstant("var_name");
        return Vorna_GetVariableName(e);
    }
    // The position of the root's variable in the order (creation rank);
    // the number of variables for a constant.
    int level() const { return detail::orderOf(checked("level").node); }

    // The cofactors of the function for the root's variable true and false,
    // the marks applied.
    Bdd then_branch() const { return Bdd(detail::thenOf(nonConstant("then_branch"))); }
    Bdd else_branch() const { return Bdd(detail::elseOf(nonConstant("else_branch"))); }

    // Distinct nodes, the terminal node included.
    int node_count() const { return Vorna_NodeNumber(checked("node_count")); }

    Bdd operator~() const { return Bdd(detail::negate(checked("operator~"))); }
    Bdd &operator&=(const Bdd &g) { return *this = *this & g; }
    Bdd &operator|=(const Bdd &g) { return *this = *this | g; }
    Bdd &operator^=(const Bdd &g) { return *this = *this ^ g; }
    friend Bdd operator&(const Bdd &f, const Bdd &g) {
        return Bdd(Vorna_ITE(f.checked("operator&"), g.checked("operator&"), vorna_termFalse));
    }
    friend Bdd operator|(const Bdd &f, const Bdd &g) {
        return Bdd(Vorna_ITE(f.checked("operator|"), vorna_termTrue, g.checked("operator|")));
    }
    friend Bdd operator^(const Bdd &f, const Bdd &g) {
        const Vorna_Edge ge = g.checked("operator^");
        return Bdd(Vorna_ITE(f.checked("operator^"), detail::negate(ge), ge));
    }
    friend bool operator==(const Bdd &f, const Bdd &g) { return detail::sameEdge(f.e_, g.e_); }
    friend bool operator!=(const Bdd &f, const Bdd &g) { return !(f == g); }

    // ~f | g.
    Bdd implies(const Bdd &g) const {
        return Bdd(Vorna_ITE(checked("implies"), g.checked("implies"), vorna_termTrue));
    }

    // The C operations on one variable (var is a variable's own Bdd).  They
    // keep no memo: their cost grows with the paths of f above var.
    Bdd restrict(const Bdd &var, bool value) const {
        const int v = detail::variableIndex(var.e_, "restrict");
        return Bdd(Vorna_Restrict(checked("restrict"), v, value ? 1 : 0));
    }
    Bdd compose(const Bdd &var, const Bdd &g) const {
        const int v = detail::variableIndex(var.e_, "compose");
        return Bdd(Vorna_Compose(checked("compose"), v, g.checked("compose")));
    }
    Bdd exists(const Bdd &var) const {
        const int v = detail::variableIndex(var.e_, "exists");
        return Bdd(Vorna_E(checked("exists"), v));
    }
    Bdd forall(const Bdd &var) const {
        const int v = detail::variableIndex(var.e_, "forall");
        return Bdd(Vorna_A(checked("forall"), v));
    }

    // Memoised quantification over every variable of the cube at once.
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

    // Calls fn(const std::vector<Literal> &) once for every path to the
    // constant true: the cubes are disjoint and together make up the
    // function.  Their number can grow with the paths of the diagram.
    template <class Fn>
    void for_each_cube(Fn &&fn) const;
    std::vector<std::vector<Literal>> cubes() const;

    // Generations: fortify() keeps the diagram for good, refresh() brings it
    // into the current generation (Session::new_generation does this for the
    // diagrams it is given).  is_live(): fortified or current.
    void fortify() const { Vorna_Fortify(checkedAnyGeneration("fortify")); }
    void refresh() const { Vorna_Fresh(checkedAnyGeneration("refresh")); }
    bool is_live() const { return detail::activeSession != nullptr && e_.node != nullptr && Vorna_isOK(e_); }

private:
    Vorna_Edge checked(const char *what) const { return detail::use(e_, what); }
    Vorna_Edge checkedAnyGeneration(const char *what) const {
        detail::requireSession();
        if (e_.node == nullptr) throw std::logic_error(detail::message(what, "empty Bdd"));
        return e_;
    }
    Vorna_Edge nonConstant(const char *what) const {
        const Vorna_Edge e = checked(what);
        if (detail::isConstant(e)) throw std::logic_error(detail::message(what, "constant Bdd"));
        return e;
    }

    Vorna_Edge e_{nullptr, 0};
};

// if f then g else h.
inline Bdd ite(const Bdd &f, const Bdd &g, const Bdd &h) {
    return Bdd(Vorna_ITE(detail::use(f.edge(), "ite"), detail::use(g.edge(), "ite"), detail::use(h.edge(), "ite")));
}

// ~f | g.
inline Bdd implies(const Bdd &f, const Bdd &g) { return f.implies(g); }

// One literal of a satisfying cube.
struct Literal {
    Bdd var;
    bool value = false;
    friend bool operator==(const Literal &a, const Literal &b) { return a.var == b.var && a.value == b.value; }
    friend bool operator!=(const Literal &a, const Literal &b) { return !(a == b); }
};

// ===========================================================================
// Cube: a set of variables
// ===========================================================================

// A set of variables to quantify over.  It holds variable indices only, no
// node, so it never needs refreshing across generations.
class Cube {
public:
    Cube() = default;
    Cube(std::initializer_list<Bdd> vars) { add(vars.begin(), vars.end()); }
    explicit Cube(const std::vector<Bdd> &vars) { add(vars.begin(), vars.end()); }

    // From a conjunction of uncomplemented variables (true is the empty cube).
    static Cube from_bdd(const Bdd &conjunction) {
        Vorna_Edge e = detail::use(conjunction.edge(), "Cube::from_bdd");
        Cube c;
        while (!detail::isConstant(e)) {
            if (e.mark != 0 || !detail::isFalse(e.node->f))
                throw std::invalid_argument("vorna: Cube::from_bdd: not a conjunction of variables");
            c.indices_.push_back(e.node->v);
            e = e.node->t;
        }
        if (e.mark != 0) throw std::invalid_argument("vorna: Cube::from_bdd: not a conjunction of variables");
        return c;
    }

    static Cube from_indices(std::vector<int> indices) {
        Cube c;
        c.indices_ = std::move(indices);
        c.normalise();
        return c;
    }

    bool empty() const { return indices_.empty(); }
    std::size_t size() const { return indices_.size(); }
    // Variable indices, nearest the root first.
    const std::vector<int> &indices() const { return indices_; }

    bool contains(const Bdd &var) const {
        const int v = detail::variableIndex(var.edge(), "Cube::contains");
        return std::binary_search(indices_.begin(), indices_.end(), v, byOrder);
    }

    std::vector<Bdd> variables() const {
        detail::requireSession();
        std::vector<Bdd> out;
        for (int v : indices_) out.push_back(Bdd(detail::variableEdge(v)));
        return out;
    }

    // The conjunction of the variables, made node by node from the bottom.
    Bdd as_bdd() const {
        detail::requireSession();
        Vorna_Edge r = vorna_termTrue;
        for (auto it = indices_.rbegin(); it != indices_.rend(); ++it) r = Vorna_FoaNode(*it, vorna_termFalse, r);
        return Bdd(r);
    }

    friend bool operator==(const Cube &a, const Cube &b) { return a.indices_ == b.indices_; }
    friend bool operator!=(const Cube &a, const Cube &b) { return !(a == b); }

private:
    static bool byOrder(int a, int b) { return detail::orderOfIndex(a) < detail::orderOfIndex(b); }

    template <class It>
    void add(It first, It last) {
        for (; first != last; ++first) indices_.push_back(detail::variableIndex(first->edge(), "Cube"));
        normalise();
    }
    void normalise() {
        detail::requireSession();
        for (int v : indices_)
            if (v <= 0 || v >= vornaVariableTable.size) throw std::invalid_argument("vorna: Cube: bad variable index");
        std::sort(indices_.begin(), indices_.end(), byOrder);
        indices_.erase(std::unique(indices_.begin(), indices_.end()), indices_.end());
    }

    std::vector<int> indices_;
};

// ===========================================================================
// Memoised operations
// ===========================================================================
namespace detail {

// Existential quantification over a cube, and the relational product.
// Every edge it keeps in its memo was made or found in the current
// generation (Vorna_ITE and Vorna_FoaNode stamp their results), and its
// arguments are live, so a collection run from inside a call reclaims
// nothing the call still needs.
class Quantifier {
public:
    explicit Quantifier(const Cube &cube) : inCube_(static_cast<std::size_t>(vornaVariableTable.size), 0) {
        for (int v : cube.indices()) {
            if (v <= 0 || v >= vornaVariableTable.size) throw std::invalid_argument("vorna: Cube: bad variable index");
            inCube_[static_cast<std::size_t>(v)] = 1;
            last_ = std::max(last_, orderOfIndex(v));
        }
    }

    Vorna_Edge exists(Vorna_Edge f) {
        if (isConstant(f) || orderOf(f.node) > last_) return f;
        if (const Vorna_Edge *hit = exists_.find(edgeKey(f))) return *hit;
        const int v = f.node->v;
        Vorna_Edge r;
        if (inCube(v)) {
            r = exists(elseOf(f));
            if (!isTrue(r)) {
                const Vorna_Edge hi = exists(thenOf(f));
                r = Vorna_ITE(r, vorna_termTrue, hi);
            }
        } else {
            const Vorna_Edge lo = exists(elseOf(f));
            const Vorna_Edge hi = exists(thenOf(f));
            // Both halves lie below v, so the node is ordered.
            r = Vorna_FoaNode(v, lo, hi);
        }
        exists_.insert(edgeKey(f), r);
        return r;
    }

    Vorna_Edge andExists(Vorna_Edge f, Vorna_Edge g) {
        if (isFalse(f) || isFalse(g)) return vorna_termFalse;
        if (isTrue(f) || sameEdge(f, g)) return exists(g);
        if (isTrue(g)) return exists(f);
        if (f.node == g.node) return vorna_termFalse;  // g = ~f
        if (edgeKey(f) > edgeKey(g)) std::swap(f, g);  // conjunction commutes
        const int of = orderOf(f.node), og = orderOf(g.node);
        const int top = of <= og ? f.node->v : g.node->v;
        if (std::min(of, og) > last_) return Vorna_ITE(f, g, vorna_termFalse);
        if (const Vorna_Edge *hit = andExists_.find(edgeKey(f), edgeKey(g))) return *hit;
        const Vorna_Edge f1 = f.node->v == top ? thenOf(f) : f, f0 = f.node->v == top ? elseOf(f) : f;
        const Vorna_Edge g1 = g.node->v == top ? thenOf(g) : g, g0 = g.node->v == top ? elseOf(g) : g;
        Vorna_Edge r;
        if (inCube(top)) {
            r = andExists(f0, g0);
            if (!isTrue(r)) {
                const Vorna_Edge hi = andExists(f1, g1);
                r = Vorna_ITE(r, vorna_termTrue, hi);
            }
        } else {
            const Vorna_Edge lo = andExists(f0, g0);
            const Vorna_Edge hi = andExists(f1, g1);
            r = Vorna_FoaNode(top, lo, hi);
        }
        andExists_.insert(edgeKey(f), edgeKey(g), r);
        return r;
    }

private:
    bool inCube(int v) const { return inCube_[static_cast<std::size_t>(v)] != 0; }

    std::vector<char> inCube_;  // by variable index
    int last_ = -1;             // the deepest position in the cube
    Memo<Vorna_Edge> exists_, andExists_;
};

// Satisfying assignments over the positions 0 to n - 1, as doubles.  Both
// polarities of every node are counted, each a sum of non-negative terms,
// so that a complemented edge never costs a cancellation.
class DoubleCounter {
public:
    explicit DoubleCounter(int nvars) : n_(nvars) {}

    double edge(Vorna_Edge e, int level) {
        const Counts c = node(e.node);
        return std::ldexp(e.mark ? c.first : c.second, position(e.node) - level);
    }

private:
    using Counts = std::pair<double, double>;  // (false, true) of the node's function

    int position(const Vorna_Node *n) const { return n == terminal() ? n_ : orderOf(n); }

    Counts node(const Vorna_Node *n) {
        if (n == terminal()) return one_;
        if (const Counts *hit = memo_.find(nodeKey(n))) return *hit;
        const int p = orderOf(n);
        if (p >= n_) throw std::invalid_argument("vorna: satcount: the function depends on a variable at position nvars or later");
        const Counts lo = node(n->f.node), hi = node(n->t.node);
        const int gapLo = position(n->f.node) - p - 1, gapHi = position(n->t.node) - p - 1;
        const bool m = n->f.mark != 0;
        Counts c;
        c.first = std::ldexp(m ? lo.second : lo.first, gapLo) + std::ldexp(hi.first, gapHi);
        c.second = std::ldexp(m ? lo.first : lo.second, gapLo) + std::ldexp(hi.second, gapHi);
        memo_.insert(nodeKey(n), c);
        return c;
    }

    int n_;
    Counts one_{0.0, 1.0};
    Memo<Counts> memo_;
};

// Exact counts in fixed-width binary numbers of words little end first,
// wide enough for 2^n, kept in one pool; the memo maps a node to its slot.
class ExactCounter {
public:
    explicit ExactCounter(int nvars)
        : n_(nvars), words_(static_cast<std::size_t>(nvars) / 32 + 1), scratch_(words_) {
        pool_.assign(words_, 0);
        pool_[0] = 1;  // slot 0: the terminal node, which counts 1
    }

    std::string edge(Vorna_Edge e) {
        const std::size_t s = node(e.node);
        std::vector<std::uint32_t> total(words_, 0);
        addEdge(total.data(), s, e.mark != 0, position(e.node), 0);
        return decimal(std::move(total));
    }

private:
    int position(const Vorna_Node *n) const { return n == terminal() ? n_ : orderOf(n); }

    std::size_t node(const Vorna_Node *n) {
        if (n == terminal()) return 0;
        if (const std::size_t *hit = memo_.find(nodeKey(n))) return *hit;
        const int p = orderOf(n);
        if (p >= n_) throw std::invalid_argument("vorna: satcount_exact: the function depends on a variable at position nvars or later");
        const std::size_t lo = node(n->f.node), hi = node(n->t.node);
        const std::size_t s = pool_.size() / words_;
        pool_.resize(pool_.size() + words_, 0);
        addEdge(&pool_[s * words_], lo, n->f.mark != 0, position(n->f.node), p + 1);
        addEdge(&pool_[s * words_], hi, false, position(n->t.node), p + 1);
        memo_.insert(nodeKey(n), s);
        return s;
    }

    // dst += (count of the edge at the child's position) << (child - level),
    // where a complemented edge counts 2^(n - child) - count.
    void addEdge(std::uint32_t *dst, std::size_t slot, bool complemented, int child, int level) {
        const std::uint32_t *src = &pool_[slot * words_];
        if (complemented) {
            std::uint64_t borrow = 0;  // scratch = 0 - src, then + 2^(n - child)
            for (std::size_t i = 0; i < words_; ++i) {
                const std::uint64_t d = std::uint64_t(0) - src[i] - borrow;
                scratch_[i] = static_cast<std::uint32_t>(d);
                borrow = (d >> 32) & 1;
            }
            const int bit = n_ - child;
            std::uint64_t carry = std::uint64_t(1) << (bit % 32);
            for (std::size_t i = static_cast<std::size_t>(bit / 32); i < words_ && carry; ++i) {
                const std::uint64_t d = std::uint64_t(scratch_[i]) + carry;
                scratch_[i] = static_cast<std::uint32_t>(d);
                carry = d >> 32;
            }
            src = scratch_.data();
        }
        const int shift = child - level;
        const std::size_t wordShift = static_cast<std::size_t>(shift / 32);
        const int bitShift = shift % 32;
        std::uint64_t carry = 0;
        for (std::size_t i = wordShift; i < words_; ++i) {
            const std::size_t j = i - wordShift;
            std::uint64_t part = std::uint64_t(src[j]) << bitShift;
            if (bitShift != 0 && j > 0) part |= std::uint64_t(src[j - 1]) >> (32 - bitShift);
            const std::uint64_t d = std::uint64_t(dst[i]) + (part & 0xFFFFFFFFu) + carry;
            dst[i] = static_cast<std::uint32_t>(d);
            carry = d >> 32;
        }
    }

    static std::string decimal(std::vector<std::uint32_t> x) {
        std::string digits;
        auto nonZero = [&] { return std::any_of(x.begin(), x.end(), [](std::uint32_t w) { return w != 0; }); };
        while (nonZero()) {
            std::uint64_t rest = 0;  // x /= 10^9, rest = x mod 10^9
            for (std::size_t i = x.size(); i-- > 0;) {
                const std::uint64_t cur = (rest << 32) | x[i];
                x[i] = static_cast<std::uint32_t>(cur / 1000000000u);
                rest = cur % 1000000000u;
            }
            for (int k = 0; k < 9; ++k, rest /= 10) digits.push_back(static_cast<char>('0' + rest % 10));
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        if (digits.empty()) digits = "0";
        return std::string(digits.rbegin(), digits.rend());
    }

    int n_;
    std::size_t words_;
    std::vector<std::uint32_t> pool_, scratch_;
    Memo<std::size_t> memo_;
};

inline void checkCount(int nvars, const char *what) {
    if (nvars < 0) throw std::invalid_argument(message(what, "negative number of variables"));
}

template <class Fn>
void cubesBelow(Vorna_Edge e, std::vector<Literal> &path, Fn &fn) {
    if (isConstant(e)) {
        if (e.mark == 0) fn(static_cast<const std::vector<Literal> &>(path));
        return;
    }
    // In canonical form only the constant false has no satisfying path.
    const Bdd var(variableEdge(e.node->v));
    const Vorna_Edge lo = elseOf(e), hi = thenOf(e);
    if (!isFalse(lo)) {
        path.push_back(Literal{var, false});
        cubesBelow(lo, path, fn);
        path.pop_back();
    }
    if (!isFalse(hi)) {
        path.push_back(Literal{var, true});
        cubesBelow(hi, path, fn);
        path.pop_back();
    }
}

// Visits every node of the diagrams once, each root's nodes else side first.
template <class Fn>
void forEachNode(const std::vector<Vorna_Edge> &roots, Fn &&fn) {
    Memo<char> seen;
    std::vector<const Vorna_Node *> stack;
    for (Vorna_Edge r : roots) {
        stack.push_back(r.node);
        while (!stack.empty()) {
            const Vorna_Node *n = stack.back();
            stack.pop_back();
            if (seen.find(nodeKey(n))) continue;
            seen.insert(nodeKey(n), 1);
            fn(n);
            if (n == terminal()) continue;
            stack.push_back(n->t.node);
            stack.push_back(n->f.node);
        }
    }
}

}  // namespace detail

inline Bdd Bdd::exists(const Cube &vars) const {
    const Vorna_Edge f = checked("exists");
    detail::Quantifier q(vars);
    return Bdd(q.exists(f));
}

inline Bdd Bdd::forall(const Cube &vars) const {
    const Vorna_Edge f = checked("forall");
    detail::Quantifier q(vars);
    return Bdd(detail::negate(q.exists(detail::negate(f))));
}

// There is some assignment of the cube's variables for which f and g both
// hold: exists(f & g, cube) without building f & g.
inline Bdd and_exists(const Bdd &f, const Bdd &g, const Cube &vars) {
    const Vorna_Edge fe = detail::use(f.edge(), "and_exists"), ge = detail::use(g.edge(), "and_exists");
    detail::Quantifier q(vars);
    return Bdd(q.andExists(fe, ge));
}

inline Cube Bdd::support() const {
    const Vorna_Edge f = checked("support");
    std::vector<int> vars;
    detail::forEachNode({f}, [&](const Vorna_Node *n) {
        if (n != detail::terminal()) vars.push_back(n->v);
    });
    return Cube::from_indices(std::move(vars));
}

inline bool Bdd::eval(const std::vector<bool> &values) const {
    Vorna_Edge e = checked("eval");
    while (!detail::isConstant(e)) {
        const std::size_t p = static_cast<std::size_t>(detail::orderOf(e.node));
        if (p >= values.size()) throw std::out_of_range(detail::message("eval", "no value for a variable of the function"));
        e = values[p] ? detail::thenOf(e) : detail::elseOf(e);
    }
    return e.mark == 0;
}

inline double Bdd::satcount(int nvars) const {
    const Vorna_Edge f = checked("satcount");
    detail::checkCount(nvars, "satcount");
    detail::DoubleCounter c(nvars);
    return c.edge(f, 0);
}

inline std::string Bdd::satcount_exact(int nvars) const {
    const Vorna_Edge f = checked("satcount_exact");
    detail::checkCount(nvars, "satcount_exact");
    detail::ExactCounter c(nvars);
    return c.edge(f);
}

inline std::optional<std::vector<bool>> Bdd::pick_one(int nvars) const {
    Vorna_Edge e = checked("pick_one");
    detail::checkCount(nvars, "pick_one");
    if (detail::isFalse(e)) return std::nullopt;
    std::vector<bool> values(static_cast<std::size_t>(nvars), false);
    while (!detail::isConstant(e)) {
        const int p = detail::orderOf(e.node);
        if (p >= nvars) throw std::invalid_argument("vorna: pick_one: the function depends on a variable at position nvars or later");
        // Only the constant false has no satisfying path.
        const Vorna_Edge lo = detail::elseOf(e);
        if (!detail::isFalse(lo)) {
            e = lo;
        } else {
            values[static_cast<std::size_t>(p)] = true;
            e = detail::thenOf(e);
        }
    }
    return values;
}

template <class Fn>
void Bdd::for_each_cube(Fn &&fn) const {
    const Vorna_Edge e = checked("for_each_cube");
    std::vector<Literal> path;
    detail::cubesBelow(e, path, fn);
}

inline std::vector<std::vector<Literal>> Bdd::cubes() const {
    std::vector<std::vector<Literal>> out;
    for_each_cube([&](const std::vector<Literal> &c) { out.push_back(c); });
    return out;
}

// Distinct nodes of several diagrams together, the terminal node included.
inline int node_count(const std::vector<Bdd> &fs) {
    std::vector<Vorna_Edge> roots;
    roots.reserve(fs.size());
    for (const Bdd &f : fs) roots.push_back(detail::use(f.edge(), "node_count"));
    int n = 0;
    detail::forEachNode(roots, [&](const Vorna_Node *) { ++n; });
    return n;
}

// ===========================================================================
// Session: the library's life cycle
// ===========================================================================

// Sizes for Vorna_Init.  The defaults are larger than the C library's: the
// node block size is also the unique table's fixed number of slots, so a
// table of 100003 slots serves a few hundred thousand nodes well.  Raise
// both to primes near the expected number of nodes for larger work.  The
// layer itself does not use the second computed table.
struct Options {
    int block_size = 100003;       // node records per block; unique-table slots
    int ite_cache_size = 1000003;  // if-then-else cache entries
    int eax_cache_size = 1009;     // second computed table (unused here)
};

class Session {
public:
    Session() : Session(Options()) {}
    explicit Session(const Options &options) {
        if (detail::activeSession != nullptr)
            throw std::logic_error("vorna::Session: another session is live; the library has one global state");
        if (options.block_size < 2 || options.ite_cache_size < 1 || options.eax_cache_size < 1)
            throw std::invalid_argument("vorna::Session: block_size must be at least 2 and the cache sizes at least 1");
        saved_ = Options{vornaBlockSize, vornaIteCacheSize, vornaEAxCacheSize};
        vornaBlockSize = options.block_size;
        vornaIteCacheSize = options.ite_cache_size;
        vornaEAxCacheSize = options.eax_cache_size;
        Vorna_Init();
        detail::activeSession = this;
    }
    ~Session() {
        Vorna_Exit();
        // vornaBlockSize is read again for every new block, so the sizes
        // stay set for the whole session.
        vornaBlockSize = saved_.block_size;
        vornaIteCacheSize = saved_.ite_cache_size;
        vornaEAxCacheSize = saved_.eax_cache_size;
        detail::activeSession = nullptr;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    static Session *current() { return detail::activeSession; }

    // The variable of that name, made (last in the order) if it is new.
    // "1" is the constant's name in the variable table and no variable.
    Bdd var(const std::string &name) {
        if (name == "1") throw std::invalid_argument("vorna::Session::var: \"1\" is the name of the constant");
        return Bdd(Vorna_FoaTerminal(name.c_str()));
    }
    std::optional<Bdd> find(const std::string &name) const {
        const Vorna_Edge e = Vorna_FindTerminal(name.c_str());
        if (e.node == nullptr) return std::nullopt;
        return Bdd(e);
    }
    // The variable at a position of the order (0 is the root's side).
    Bdd var_at(int position) const {
        if (position < 0 || position >= var_count()) throw std::out_of_range("vorna::Session::var_at");
        return Bdd(detail::variableEdge(position + 1));
    }
    int var_count() const { return vornaVariableTable.size - 1; }

    Bdd one() const { return Bdd(vorna_termTrue); }
    Bdd zero() const { return Bdd(vorna_termFalse); }

    // Starts a new generation and keeps the given diagrams (Bdd values,
    // ranges of them, cubes); every other Bdd made so far must not be used
    // again unless it was fortified.  The collector reclaims the rest when
    // node storage runs out.
    template <class... Kept>
    void new_generation(const Kept &...kept) {
        Vorna_IncCounter();
        (keep(kept), ...);
    }
    void new_generation(std::initializer_list<Bdd> kept) {
        Vorna_IncCounter();
        for (const Bdd &b : kept) keep(b);
    }

    // Runs the collector now.
    void collect() { Vorna_Garbage(); }

    // Nodes in existence, the terminal node included.
    int nodes() const { return vornaNodeTable.num; }

private:
    static void keep(const Bdd &b) {
        if (!b.is_null()) Vorna_Fresh(b.edge());
    }
    static void keep(const Cube &) {}
    template <class Range, class = decltype(std::begin(std::declval<const Range &>()))>
    static void keep(const Range &range) {
        for (const auto &b : range) keep(b);
    }

    Options saved_;
};

// ===========================================================================
// Graphviz output
// ===========================================================================

struct DotOptions {
    std::string graph_name = "bdd";
    bool legend = false;  // a key to the three kinds of edge
};

// Writes the diagrams as one DOT graph, with their nodes shared: a node
// is a circle labelled with its variable's name, nodes of one variable
// share a rank, the single terminal node is a box "1", then edges are
// solid, else edges dashed, and a complemented edge (the else edge of a
// node, or a root edge) ends in a filled dot, the usual drawing of a
// complement mark; the false constant is the complemented edge to "1".
// Each root hangs from a plain-text label.
inline void to_dot(std::ostream &os, const std::vector<std::pair<std::string, Bdd>> &roots,
                   const DotOptions &options = DotOptions()) {
    auto quote = [](const std::string &s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') q.push_back('\\');
            q.push_back(c);
        }
        return q + "\"";
    };
    auto arrow = [](unsigned char mark) { return mark ? "dot" : "none"; };

    std::vector<Vorna_Edge> edges;
    edges.reserve(roots.size());
    for (const auto &r : roots) edges.push_back(detail::use(r.second.edge(), "to_dot"));
    detail::Memo<int> ids;
    std::vector<const Vorna_Node *> nodes;
    detail::forEachNode(edges, [&](const Vorna_Node *n) {
        ids.insert(detail::nodeKey(n), static_cast<int>(nodes.size()));
        nodes.push_back(n);
    });
    auto id = [&](const Vorna_Node *n) {
        std::string name = "n";  // appended, not "n" + ...: g++ 12 warns on that at -O2
        name += std::to_string(*ids.find(detail::nodeKey(n)));
        return name;
    };

    os << "digraph " << quote(options.graph_name) << " {\n";
    os << "  // then edges solid, else edges dashed, a filled dot marks a complemented edge\n";
    os << "  ordering=out;\n";
    for (std::size_t i = 0; i < roots.size(); ++i)
        os << "  r" << i << " [label=" << quote(roots[i].first) << ", shape=plaintext];\n";
    std::vector<std::vector<const Vorna_Node *>> byLevel;
    for (const Vorna_Node *n : nodes) {
        if (n == detail::terminal()) {
            os << "  " << id(n) << " [label=\"1\", shape=box];\n";
            continue;
        }
        os << "  " << id(n) << " [label=" << quote(vornaVariableTable.table[n->v].name) << ", shape=circle];\n";
        const std::size_t level = static_cast<std::size_t>(detail::orderOf(n));
        if (byLevel.size() <= level) byLevel.resize(level + 1);
        byLevel[level].push_back(n);
    }
    if (!roots.empty()) {
        os << "  { rank=source;";
        for (std::size_t i = 0; i < roots.size(); ++i) os << " r" << i << ";";
        os << " }\n";
    }
    for (const auto &level : byLevel) {
        if (level.empty()) continue;
        os << "  { rank=same;";
        for (const Vorna_Node *n : level) os << " " << id(n) << ";";
        os << " }\n";
    }
    for (std::size_t i = 0; i < roots.size(); ++i)
        os << "  r" << i << " -> " << id(edges[i].node) << " [style=solid, arrowhead=" << arrow(edges[i].mark) << "];\n";
    for (const Vorna_Node *n : nodes) {
        if (n == detail::terminal()) continue;
        os << "  " << id(n) << " -> " << id(n->f.node) << " [style=dashed, arrowhead=" << arrow(n->f.mark) << "];\n";
        os << "  " << id(n) << " -> " << id(n->t.node) << " [style=solid, arrowhead=" << arrow(n->t.mark) << "];\n";
    }
    if (options.legend) {
        os << "  subgraph cluster_legend {\n"
              "    label=\"\"; style=rounded; color=gray;\n"
              "    node [shape=plaintext];\n"
              "    k0 [label=\"then\"]; k1 [label=\"else\"]; k2 [label=\"complement\"];\n"
              "    k0e [label=\"\"]; k1e [label=\"\"]; k2e [label=\"\"];\n"
              "    { rank=same; k0; k1; k2; }\n"
              "    k0 -> k1 -> k2 [style=invis];\n"
              "    k0 -> k0e [style=solid, arrowhead=none];\n"
              "    k1 -> k1e [style=dashed, arrowhead=none];\n"
              "    k2 -> k2e [style=solid, arrowhead=dot];\n"
              "  }\n";
    }
    os << "}\n";
}

inline void to_dot(std::ostream &os, const Bdd &f, const std::string &name = "f",
                   const DotOptions &options = DotOptions()) {
    to_dot(os, std::vector<std::pair<std::string, Bdd>>{{name, f}}, options);
}

}  // namespace vorna

namespace std {
template <>
struct hash<vorna::Bdd> {
    std::size_t operator()(const vorna::Bdd &b) const noexcept {
        return std::hash<std::uintptr_t>()(vorna::detail::edgeKey(b.edge()));
    }
};
}  // namespace std

#endif  // VORNA_HPP
