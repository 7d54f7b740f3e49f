// Fuzzing the C++ layer: the input is decoded into operations on several
// vorna::Session objects at once and their vorna::Bdd handles, and every
// handle is checked against two oracles kept beside it: a truth table, and
// the same function built by the C library of vorna.h from its own
// variables with its own operations.
//
// Sessions start small (tiny stores, safe points every few steps, now and
// then a tight memory limit or automatic sifting from a few nodes on), so
// that collections, growth, restarts, automatic sifts and the limit come
// within a few operations.  Up to three live at once, each with its own
// model; handles of ended sessions and of other sessions are kept to be
// misused.  Handles are made, copied, moved, swapped, assigned and
// dropped, kept in a fixed array, in a vector that grows and shrinks, in an
// unordered map keyed by Bdd and in a crowd of thousands.  The operations:
// the operators, ite, implies, restrict and compose, quantification over
// variables and cubes, and_exists, support, the counts, pick_one, eval,
// the cube enumeration (its callback runs further operations, in any
// session, or ends the session), collections, new variable orders, sifts
// with random bounds, groups, automatic reordering, safe-point hooks that
// throw, run operations elsewhere or try what is refused there, functions
// converted to the C library and back and between sessions, files saved in
// one session and loaded in another, thousands of further variables made
// at any position, diagrams thousands of levels deep, and operations in
// two sessions on two threads at once.  Misuses are provoked on purpose:
// each must throw exactly the documented exception.
//
// The oracles: truth tables over x0 .. x9 (made in any order), read from
// the diagrams through the public node view (Bdd::negated, low, high,
// var_name), which must also be reduced, ordered and canonical; and the
// C library's edge of the same function, worked out by the library's own
// operations (Vorna_ITE, Vorna_Restrict, Vorna_Compose, Vorna_E, Vorna_A)
// on the operands' edges, which vorna::raw::edge of the result must equal
// exactly (both are canonical), and from which vorna::raw::bdd must give
// the handle back.  Diagrams over the further variables y0, y1, ... have
// only the library as their oracle.  The order, node counts, counts of
// satisfying assignments and cubes are worked out from the tables, or from
// the library's nodes.
//
// A finding aborts with a line "vorna_cpp_fuzz: <what>": a wrong function,
// a broken rule of the node view, a misuse that does not throw what it
// should, or any other exception than vorna::memory_limit_error in a
// session with a memory limit (after which every handle must still hold
// its function).
//
// Input layout: the first session's options, then one operation per byte,
// each followed by the bytes it needs.  A missing byte reads as 0, so every
// input decodes.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "deprecated.h"
#include "invariants.h"
#include "truth_table.h"
#include "vorna.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_CPP_FUZZ_ASAN 1
#endif
#endif
#ifdef VORNA_CPP_FUZZ_ASAN
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The layer's stack segments (vorna/stack.hpp) switch back to the
// caller's stack telling AddressSanitizer a stack of no bounds, after
// which ASan no longer clears what an exception unwinds on this thread
// ("ignoring requested __asan_handle_no_return") and later reports the
// stale poison in its own frames as a stack-buffer-overflow.  Until they
// pass the caller's bounds back, the bounds are given back here between
// two steps, and the dead part of the stack below this frame is cleared.
void restoreStackBounds() {
#ifdef VORNA_CPP_FUZZ_ASAN
    // The main thread's bounds, read once (glibc reads /proc/self/maps).
    static void *low = nullptr;
    static std::size_t size = 0;
    if (size == 0) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
        const int got = pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        if (got != 0) {
            size = 0;
            return;
        }
    }
    void *fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, low, size);
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
    char here = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(&here) - 1024;
    const std::uintptr_t bottom = std::max(reinterpret_cast<std::uintptr_t>(low), top - (std::uintptr_t{8} << 20));
    __asan_unpoison_memory_region(reinterpret_cast<void *>(bottom), top - bottom);  // NOLINT(performance-no-int-to-ptr)
#endif
}

constexpr int kNames = 10;                 // the variables x0 .. x9
constexpr std::size_t kSlots = 12;         // handles in a fixed array
constexpr std::size_t kBagLimit = 10;      // handles in a vector that grows and shrinks
constexpr std::size_t kKeyedLimit = 8;     // handles as keys of an unordered map
constexpr std::size_t kEndedLimit = 6;     // handles and cubes of ended sessions
constexpr std::size_t kCubeLimit = 6;
constexpr std::size_t kDeepLimit = 6;      // diagrams over the further variables
constexpr int kSubSteps = 4;               // operations run from inside one enumeration
constexpr std::size_t kFileLimit = 3;      // saved files, kept across sessions
constexpr std::size_t kCrowdLimit = 4096;  // handles in the crowd
constexpr std::size_t kExtraLimit = 4096;  // further variables y0, y1, ... in one session
constexpr int kExtraNames = 8192;          // y0 .. y8191, made in the library at its start
constexpr std::size_t kWorlds = 3;         // sessions alive at once
constexpr std::size_t kDeepest = 4096;     // levels of a deep chain
using Table = vorna_test::PackedTable<kNames>;
using vorna::Bdd;
using vorna::Cube;

[[noreturn]] void finding(const std::string &what) {
    std::fprintf(stderr, "vorna_cpp_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// VORNA_CPP_FUZZ_TRACE=1 prints every step, for reading a finding.
bool tracing() {
    static const bool on = std::getenv("VORNA_CPP_FUZZ_TRACE") != nullptr;
    return on;
}

// VORNA_CPP_FUZZ_EVENTS=1 counts what the inputs reached and prints the
// counts at exit, for judging a corpus.
class Events {
public:
    ~Events() {
        if (std::getenv("VORNA_CPP_FUZZ_EVENTS") == nullptr) return;
        std::vector<std::pair<std::string, long>> all(counts_.begin(), counts_.end());
        std::sort(all.begin(), all.end());
        for (const auto &[what, n] : all) std::fprintf(stderr, "%10ld  %s\n", n, what.c_str());
    }
    void note(const char *what) { ++counts_[what]; }

private:
    std::unordered_map<std::string, long> counts_;
};
Events events;
void note(const char *what) { events.note(what); }

void require(bool holds, const char *what) {
    if (!holds) finding(what);
}

// What a safe-point hook throws to stop an operation: no std::exception,
// so that nothing mistakes it for an error of the layer.
struct HookStop {};

// The input, a byte at a time; past its end every byte is 0.
class Bytes {
public:
    Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool exhausted() const { return at_ >= size_; }
    unsigned next() { return at_ < size_ ? data_[at_++] : 0u; }
    // A number below n; 0 when n is 0 or 1.
    std::size_t below(std::size_t n) { return n < 2 ? 0 : next() % n; }
    int belowInt(int n) { return static_cast<int>(below(static_cast<std::size_t>(std::max(n, 0)))); }
    bool coin() { return (next() & 1u) != 0; }
    unsigned peekForTrace() const { return at_ < size_ ? data_[at_] : 0u; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Numbers drawn from one input byte (xorshift), for a batch of many
// operations that costs the input a single byte; 0 for an empty range.
class Draw {
public:
    explicit Draw(unsigned byte) : seed_(byte * 0x9E3779B1u + 1u) {}
    std::size_t operator()(std::size_t n) {
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        return n == 0 ? std::size_t(0) : static_cast<std::size_t>(seed_ % n);
    }

private:
    std::uint32_t seed_;
};

// ---- names ------------------------------------------------------------------

// A variable's key in the model: k for x<k>, kNames + j for y<j>.
std::string nameOf(int key) { return key < kNames ? "x" + std::to_string(key) : "y" + std::to_string(key - kNames); }
bool isExtraKey(int key) { return key >= kNames; }
// The key of a name the model makes, or -1.
int keyOf(const std::string &name) {
    if (name.size() < 2 || (name[0] != 'x' && name[0] != 'y')) return -1;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return -1;
    if (name.size() > 6 || (name.size() > 2 && name[1] == '0')) return -1;
    const int n = std::atoi(name.c_str() + 1);
    if (name[0] == 'x') return n < kNames ? n : -1;
    return n < kExtraNames ? kNames + n : -1;
}

// ---- truth tables -----------------------------------------------------------

const Table kTrue = Table::constant(true);
const Table kFalse = Table::constant(false);

const Table &variableTable(int k) {
    static const std::array<Table, kNames> tables = [] {
        std::array<Table, kNames> t;
        for (int i = 0; i < kNames; ++i) t[static_cast<std::size_t>(i)] = Table::variable(i);
        return t;
    }();
    return tables[static_cast<std::size_t>(k)];
}

Table conj(const Table &a, const Table &b) { return Table::ite(a, b, kFalse); }
Table disj(const Table &a, const Table &b) { return Table::ite(a, kTrue, b); }
Table exor(const Table &a, const Table &b) { return Table::ite(a, ~b, b); }
bool isConstant(const Table &t) { return t == kTrue || t == kFalse; }
bool dependsOn(const Table &t, int k) { return k < kNames && t.restrict(k, false) != t.restrict(k, true); }

struct TableHash {
    std::size_t operator()(const Table &t) const { return t.hash(); }
};

Table quantified(Table t, const std::vector<int> &keys, bool universal) {
    for (int k : keys)
        if (k < kNames) t = universal ? t.forall(k) : t.exists(k);
    return t;
}

// f with the variables of the pairs replaced by the functions beside them,
// all at once: assignment by assignment.
Table substitute(const Table &f, const std::vector<std::pair<int, Table>> &pairs) {
    Table out;
    for (std::size_t a = 0; a < (std::size_t(1) << kNames); ++a) {
        std::size_t b = a;
        for (const auto &[k, g] : pairs) {
            const std::size_t bit = std::size_t(1) << k;
            b = g.at(a) ? b | bit : b & ~bit;
        }
        out.set(a, f.at(b));
    }
    return out;
}

// The positions from p on (of x0 .. x9 only), the first where f or g
// depends on its variable.
std::size_t nextTested(const Table &f, const Table &g, const std::vector<int> &order, std::size_t p) {
    while (p < order.size() && !dependsOn(f, order[p]) && !dependsOn(g, order[p])) ++p;
    return p;
}

// constrain as defined: every point goes to the nearest point of the care
// set, where a difference nearer the root weighs more than all below it.
Table constrained(const Table &f, const Table &care, const std::vector<int> &order, std::size_t p) {
    if (care == kTrue || isConstant(f)) return f;
    p = nextTested(f, care, order, p);
    const int k = order[p];
    const Table c0 = care.restrict(k, false), c1 = care.restrict(k, true);
    if (c0 == kFalse) return constrained(f.restrict(k, true), c1, order, p + 1);
    if (c1 == kFalse) return constrained(f.restrict(k, false), c0, order, p + 1);
    return Table::ite(Table::variable(k), constrained(f.restrict(k, true), c1, order, p + 1),
                      constrained(f.restrict(k, false), c0, order, p + 1));
}

// Paths to true in the diagram without complement edges: one node per
// function, its children the cofactors at its first variable.
std::uint64_t pathsToTrue(const Table &f, const std::vector<int> &order, std::size_t p) {
    if (isConstant(f)) return f == kTrue ? 1 : 0;
    p = nextTested(f, f, order, p);
    const int k = order[p];
    return pathsToTrue(f.restrict(k, false), order, p + 1) + pathsToTrue(f.restrict(k, true), order, p + 1);
}

// ---- exact numbers ----------------------------------------------------------

// A natural number of any size: addition and doubling, and its digits.
class Natural {
public:
    Natural() = default;
    explicit Natural(std::uint32_t x) {
        if (x != 0) w_.push_back(x);
    }
    Natural &operator+=(const Natural &o) {
        if (o.w_.size() > w_.size()) w_.resize(o.w_.size(), 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < w_.size(); ++i) {
            const std::uint64_t s = std::uint64_t{w_[i]} + (i < o.w_.size() ? o.w_[i] : 0u) + carry;
            w_[i] = static_cast<std::uint32_t>(s);
            carry = s >> 32;
        }
        if (carry != 0) w_.push_back(static_cast<std::uint32_t>(carry));
        return *this;
    }
    Natural shifted(std::size_t k) const {
        if (w_.empty()) return *this;
        Natural r;
        r.w_.assign(k / 32, 0);
        const unsigned bits = static_cast<unsigned>(k % 32);
        std::uint32_t carry = 0;
        for (std::uint32_t w : w_) {
            r.w_.push_back(bits == 0 ? w : (w << bits) | carry);
            carry = bits == 0 ? 0 : w >> (32 - bits);
        }
        if (carry != 0) r.w_.push_back(carry);
        return r;
    }
    std::string decimal() const {
        std::vector<std::uint32_t> n = w_;
        std::string digits;
        while (!n.empty()) {
            std::uint64_t rest = 0;
            for (std::size_t i = n.size(); i-- > 0;) {
                const std::uint64_t cur = (rest << 32) | n[i];
                n[i] = static_cast<std::uint32_t>(cur / 10);
                rest = cur % 10;
            }
            digits.push_back(static_cast<char>('0' + rest));
            while (!n.empty() && n.back() == 0) n.pop_back();
        }
        if (digits.empty()) return "0";
        return std::string(digits.rbegin(), digits.rend());
    }

private:
    std::vector<std::uint32_t> w_;  // least significant first
};

// satisfying * 2^shift in decimal digits; a negative shift divides a
// number it divides exactly.
std::string decimal(int satisfying, int shift) {
    if (shift < 0) return std::to_string(satisfying >> -shift);
    return Natural(static_cast<std::uint32_t>(satisfying)).shifted(static_cast<std::size_t>(shift)).decimal();
}

// ---- the C library: the second oracle -------------------------------------------

// The library of vorna.h is one per process.  The first input starts it
// with small tables and makes every variable the model names in a fixed
// order (x0 .. x9, t0 .. t9, y0 .. y8191); between inputs a new generation
// and a collection reclaim what an input made.  Every edge the model keeps
// lives in the generation of its input.
namespace lib {

bool same(Vorna_Edge a, Vorna_Edge b) { return a.node == b.node && a.mark == b.mark; }
Vorna_Edge one() { return vorna_termTrue; }
Vorna_Edge zero() { return vorna_termFalse; }
Vorna_Edge negate(Vorna_Edge e) { return Vorna_NOT(e); }
Vorna_Edge ite(Vorna_Edge f, Vorna_Edge g, Vorna_Edge h) { return Vorna_ITE(f, g, h); }
Vorna_Edge conj(Vorna_Edge a, Vorna_Edge b) { return Vorna_ITE(a, b, vorna_termFalse); }
Vorna_Edge disj(Vorna_Edge a, Vorna_Edge b) { return Vorna_ITE(a, vorna_termTrue, b); }
Vorna_Edge exor(Vorna_Edge a, Vorna_Edge b) { return Vorna_ITE(a, Vorna_NOT(b), b); }

Vorna_Edge variable(const std::string &name) { return Vorna_FindTerminal(name.c_str()); }
Vorna_Edge variable(int key) { return variable(nameOf(key)); }
int indexOf(int key) { return variable(key).node->v; }
// The temporary variables of simultaneous substitutions.
Vorna_Edge temporary(int k) { return variable("t" + std::to_string(k)); }
std::string nameAt(const Vorna_Node *n) { return vornaVariableTable.table[n->v].name; }
int orderOf(const Vorna_Node *n) { return vornaVariableTable.table[n->v].order; }

void start() {
    if (vornaNodeTable.table != nullptr) return;
    // Before the library starts, raw::bdd has nothing to read.
    Vorna_Node fake{};
    vorna::Session s;
    try {
        (void)vorna::raw::bdd(s, Vorna_Edge{&fake, 0});
        finding("raw::bdd before the library started: no exception");
    } catch (const std::logic_error &) {
    }
    vornaBlockSize = 131071;
    vornaIteCacheSize = 131071;
    vornaEAxCacheSize = 1021;
    Vorna_Init();
    for (int k = 0; k < kNames; ++k) (void)Vorna_FoaTerminal(nameOf(k).c_str());
    for (int k = 0; k < kNames; ++k) (void)Vorna_FoaTerminal(("t" + std::to_string(k)).c_str());
    for (int j = 0; j < kExtraNames; ++j) (void)Vorna_FoaTerminal(nameOf(kNames + j).c_str());
}

// The function of a truth table over x0 .. x9, by Shannon expansion.
Vorna_Edge ofTable(const Table &t) {
    std::unordered_map<Table, Vorna_Edge, TableHash> memo;
    std::function<Vorna_Edge(const Table &, int)> build = [&](const Table &f, int k) {
        if (f == kTrue) return one();
        if (f == kFalse) return zero();
        while (!dependsOn(f, k)) ++k;
        const auto it = memo.find(f);
        if (it != memo.end()) return it->second;
        const Vorna_Edge r = ite(variable(k), build(f.restrict(k, true), k + 1), build(f.restrict(k, false), k + 1));
        memo.emplace(f, r);
        return r;
    };
    return build(t, 0);
}

// The paths of f's diagram that Vorna_Restrict, Vorna_Compose, Vorna_E
// and Vorna_A walk for variable v (they keep no memo), up to a cap.
double walkCost(Vorna_Edge f, int v) {
    const int below = vornaVariableTable.table[v].order;
    std::unordered_map<const Vorna_Node *, double> memo;
    std::vector<const Vorna_Node *> stack{f.node};
    while (!stack.empty()) {
        const Vorna_Node *n = stack.back();
        if (n->v == 0 || orderOf(n) > below) {
            memo[n] = 1;
            stack.pop_back();
            continue;
        }
        const auto lo = memo.find(n->f.node), hi = memo.find(n->t.node);
        if (lo != memo.end() && hi != memo.end()) {
            memo[n] = std::min(1e9, 1 + lo->second + hi->second);
            stack.pop_back();
            continue;
        }
        if (lo == memo.end()) stack.push_back(n->f.node);
        if (hi == memo.end()) stack.push_back(n->t.node);
    }
    return memo[f.node];
}
constexpr double kWalkCap = 20000;

Vorna_Edge restrict(Vorna_Edge f, int key, bool value) { return Vorna_Restrict(f, indexOf(key), value ? 1 : 0); }
Vorna_Edge compose(Vorna_Edge f, int key, Vorna_Edge g) { return Vorna_Compose(f, indexOf(key), g); }
Vorna_Edge quantify(Vorna_Edge f, const std::vector<int> &keys, bool universal) {
    for (int k : keys) f = universal ? Vorna_A(f, indexOf(k)) : Vorna_E(f, indexOf(k));
    return f;
}
// Whether the walks of restrict, compose and quantification over these
// variables stay small.
bool walkable(Vorna_Edge f, const std::vector<int> &keys) {
    for (int k : keys)
        if (walkCost(f, indexOf(k)) > kWalkCap) return false;
    return true;
}

// Simultaneous substitution: each variable of the map first becomes a
// temporary variable that no image names, then each temporary its image.
Vorna_Edge substitute(Vorna_Edge f, const std::vector<std::pair<int, Vorna_Edge>> &pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i) f = compose(f, pairs[i].first, temporary(static_cast<int>(i)));
    for (std::size_t i = 0; i < pairs.size(); ++i) f = Vorna_Compose(f, temporary(static_cast<int>(i)).node->v, pairs[i].second);
    return f;
}

// The value of f when each variable (by library index) has the value given.
bool eval(Vorna_Edge f, const std::function<bool(const std::string &)> &value) {
    bool negated = f.mark != 0;
    const Vorna_Node *n = f.node;
    while (n->v != 0) {
        const Vorna_Edge next = value(nameAt(n)) ? n->t : n->f;
        negated ^= next.mark != 0;
        n = next.node;
    }
    return !negated;
}

// The variables f depends on, by name.
std::vector<std::string> support(Vorna_Edge f) {
    std::unordered_set<const Vorna_Node *> seen;
    std::unordered_set<int> vars;
    std::vector<const Vorna_Node *> stack{f.node};
    while (!stack.empty()) {
        const Vorna_Node *n = stack.back();
        stack.pop_back();
        if (n->v == 0 || !seen.insert(n).second) continue;
        vars.insert(n->v);
        stack.push_back(n->f.node);
        stack.push_back(n->t.node);
    }
    std::vector<std::string> names;
    names.reserve(vars.size());
    for (int v : vars) names.emplace_back(vornaVariableTable.table[v].name);
    return names;
}

// The satisfying assignments of f's own variables, exactly: both counts
// of every node, children first, so that no subtraction is needed.
Natural satisfying(Vorna_Edge f, std::size_t &supportSize) {
    std::vector<int> orders;
    for (const std::string &name : support(f)) orders.push_back(orderOf(variable(name).node));
    std::sort(orders.begin(), orders.end());
    supportSize = orders.size();
    auto rank = [&](const Vorna_Node *n) {
        if (n->v == 0) return orders.size();
        return static_cast<std::size_t>(std::lower_bound(orders.begin(), orders.end(), orderOf(n)) - orders.begin());
    };
    struct Counts {
        Natural no, yes;
    };
    std::unordered_map<const Vorna_Node *, Counts> memo;
    auto of = [&](Vorna_Edge e, std::size_t parentRank, bool &ready) -> Counts {
        const auto it = memo.find(e.node);
        if (it == memo.end()) {
            ready = false;
            return Counts{};
        }
        const std::size_t gap = rank(e.node) - parentRank - 1;
        const Counts &c = it->second;
        return e.mark != 0 ? Counts{c.yes.shifted(gap), c.no.shifted(gap)} : Counts{c.no.shifted(gap), c.yes.shifted(gap)};
    };
    std::vector<const Vorna_Node *> stack{f.node};
    while (!stack.empty()) {
        const Vorna_Node *n = stack.back();
        if (memo.count(n) != 0) {
            stack.pop_back();
            continue;
        }
        if (n->v == 0) {
            memo[n] = Counts{Natural(0), Natural(1)};
            stack.pop_back();
            continue;
        }
        bool ready = true;
        Counts lo = of(n->f, rank(n), ready);
        const Counts hi = of(n->t, rank(n), ready);
        if (!ready) {
            if (memo.count(n->f.node) == 0) stack.push_back(n->f.node);
            if (memo.count(n->t.node) == 0) stack.push_back(n->t.node);
            continue;
        }
        lo.no += hi.no;
        lo.yes += hi.yes;
        memo[n] = lo;
        stack.pop_back();
    }
    const Counts &c = memo[f.node];
    return (f.mark != 0 ? c.no : c.yes).shifted(rank(f.node));
}

}  // namespace lib

// ---- reading a diagram through the node view ------------------------------------

// A diagram read node by node through the public view (negated, low, high,
// var_name, level), which must be that of a reduced, ordered diagram in
// canonical form: high never complemented, two different children, both
// below the node, no two nodes of one variable with the same children, the
// node number 0 for the constants alone.  One reader serves one session
// for as long as the handles it read are held (node numbers are the
// session's and stable only while held).
class Reader {
public:
    // The function over x0 .. x9; a variable the model does not know, or a
    // further variable, is a finding (no table holds one).
    Table of(const Bdd &b) {
        if (b.is_constant()) return constant(b);
        const Table t = node(b);
        return b.negated() ? ~t : t;
    }

    // The rules alone, for a diagram of any variables, without recursion;
    // and the library's function of the diagram, built from what the view
    // shows: ite(the variable of the name, high, low) at every node.
    Vorna_Edge rebuilt(const Bdd &root) {
        std::vector<Bdd> stack{root};
        while (!stack.empty()) {
            const Bdd b = stack.back();
            if (b.is_constant()) {
                (void)constant(b);
                stack.pop_back();
                continue;
            }
            const auto it = rebuilt_.find(b.node_id());
            if (it != rebuilt_.end()) {
                stack.pop_back();
                continue;
            }
            const Bdd lo = b.low(), hi = b.high();
            const bool loDone = lo.is_constant() || rebuilt_.count(lo.node_id()) != 0;
            const bool hiDone = hi.is_constant() || rebuilt_.count(hi.node_id()) != 0;
            if (!loDone || !hiDone) {
                if (!loDone) stack.push_back(lo);
                if (!hiDone) stack.push_back(hi);
                continue;
            }
            const std::string name = checkNode(b, lo, hi);
            if (keyOf(name) < 0) finding("a variable the model never made: " + name);
            rebuilt_[b.node_id()] = lib::ite(lib::variable(name), edgeOf(hi), edgeOf(lo));
            stack.pop_back();
        }
        return edgeOf(root);
    }

private:
    Table constant(const Bdd &b) {
        require(b.node_id() == 0 && b.is_one() != b.is_zero() && b.negated() == b.is_zero(),
                "the node view of a constant");
        return b.is_one() ? kTrue : kFalse;
    }

    // The uncomplemented function of b's node.
    Table node(const Bdd &b) {
        const auto it = memo_.find(b.node_id());
        if (it != memo_.end()) return it->second;
        const Bdd lo = b.low(), hi = b.high();
        const int k = keyOf(checkNode(b, lo, hi));
        if (k < 0 || isExtraKey(k)) finding("a function of the model's tables depends on " + b.var_name());
        const Table t = Table::ite(variableTable(k), of(hi), of(lo));
        memo_.emplace(b.node_id(), t);
        return t;
    }

    // The rules of one node; its variable's name.
    std::string checkNode(const Bdd &b, const Bdd &lo, const Bdd &hi) {
        require(b.node_id() != 0, "a node numbered 0 is not a constant");
        require(!hi.negated(), "high() is complemented");
        require(lo.node_id() != hi.node_id() || lo.negated() != hi.negated(), "low() and high() are one edge");
        require(b.level() < lo.level() && b.level() < hi.level(), "a child does not lie below its node");
        std::string name = b.var_name();
        std::string key = name;
        key += '|' + std::to_string(lo.node_id()) + (lo.negated() ? "~" : "") + '|' + std::to_string(hi.node_id());
        const auto [at, fresh] = unique_.emplace(key, b.node_id());
        if (!fresh && at->second != b.node_id()) finding("two nodes of one variable with the same children");
        return name;
    }

    Vorna_Edge edgeOf(const Bdd &b) const {
        if (b.is_constant()) return b.is_one() ? lib::one() : lib::zero();
        const Vorna_Edge e = rebuilt_.at(b.node_id());
        return b.negated() ? lib::negate(e) : e;
    }

    std::unordered_map<std::uint32_t, Table> memo_;
    std::unordered_map<std::uint32_t, Vorna_Edge> rebuilt_;
    std::unordered_map<std::string, std::uint32_t> unique_;  // variable and children -> node
};

// ---- the model ------------------------------------------------------------------

// A handle, the function it must hold and that function in the library.
struct Held {
    Bdd bdd;
    Table table;
    Vorna_Edge lib = vorna_termTrue;
};

// A diagram over the further variables too: the library is its oracle.
struct Deep {
    Bdd bdd;
    Vorna_Edge lib = vorna_termTrue;
};

// A handle the model keeps only because the session (a map it numbered)
// or a walk holds it too; nothing for a function of the further variables.
struct Kept {
    Bdd bdd;
    std::optional<Table> table;
};

struct HeldCube {
    Cube cube;
    std::vector<int> keys;  // ascending, each once
    bool sessionless = false;  // made from no variables: empty, of no session
};

enum class Misuse { Logic, Argument, Range, File };

const std::type_info &typeOf(Misuse m) {
    switch (m) {
        case Misuse::Logic: return typeid(std::logic_error);
        case Misuse::Argument: return typeid(std::invalid_argument);
        case Misuse::Range: return typeid(std::out_of_range);
        default: return typeid(vorna::file_error);
    }
}

// fn must throw exactly the exception of this misuse.
template <class Fn>
void expectThrow(Misuse m, const char *what, Fn &&fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        if (typeid(e) == typeOf(m)) return;
        finding(std::string(what) + ": threw " + typeid(e).name() + " (" + e.what() + "), not " + typeOf(m).name());
    }
    finding(std::string(what) + ": no exception");
}

// Diagrams saved to a file, with their functions; kept across sessions.
struct SavedFile {
    std::string bytes;
    std::vector<std::pair<std::string, Vorna_Edge>> roots;
    std::vector<std::optional<Table>> tables;  // nothing for a root of the further variables
    std::vector<int> vars;  // the variables the roots depend on, from the root down
};

class World;

// What the sessions of one input share: the input, the sessions, the
// handles and cubes of ended sessions, the saved files.
struct Shared {
    explicit Shared(Bytes &bytes) : in(bytes) {}
    Bytes &in;
    std::array<std::unique_ptr<World>, kWorlds> worlds;
    std::size_t current = 0;
    std::vector<Bdd> ended;
    std::vector<Cube> endedCubes;
    std::vector<SavedFile> files;
    bool threaded = false;  // two threads run operations: hooks keep still
    long sessions = 0;      // sessions begun
    int subSteps = 0;       // operations left to run from inside enumerations
    int walks = 0;          // enumerations under way, in any session
    std::function<void()> nested;  // one step, from inside an enumeration
    std::function<void()> libraryGeneration;
};

// ---- one session and its model ---------------------------------------------------

class World {
public:
    World(Shared &shared, std::size_t index) : sh_(shared), in_(shared.in), index_(index) {}
    World(const World &) = delete;
    World &operator=(const World &) = delete;
    ~World() {
        if (session_.has_value()) end();
    }

    bool live() const { return session_.has_value(); }
    bool walking() const { return depth_ > 0; }
    // An operation of this session is stopped at a safe point (its hook runs).
    bool stopped() const { return stopped_ > 0; }

    // ---- sessions -------------------------------------------------------------

    void begin() {
        vorna::Options o = decodeOptions();
        provokeBadOptions(o);
        for (;;) {
            try {
                session_.emplace(o);
                break;
            } catch (const vorna::memory_limit_error &) {
                if (o.memory_limit == 0) finding("a session without a limit was refused for memory");
                o.memory_limit += std::size_t(4) << 10;
            }
        }
        limited_ = o.memory_limit != 0;
        limit_ = o.memory_limit;
        ++sh_.sessions;
        require(!session().reordering() == !o.reordering, "Options::reordering");
        syncedVars_ = -1;
        nextExtra_ = kNames;
        interned_ = 0;
        seen_ = vorna::SessionStatistics{};
        hookMode_ = -1;
        if (hookAtStart_) installHook(in_.next());
        // Some variables from the start, their handles dropped at once.
        try {
            for (std::size_t n = in_.below(kNames + 1); n > 0; --n) (void)session().var(nameOf(in_.belowInt(kNames)));
        } catch (const vorna::memory_limit_error &) {
            if (!limited_) throw;
        }
        sync();
    }

    // Ends the session; some of its handles and cubes are kept to be used
    // afterwards, and its model is dropped before or after the end.
    void end() {
        for (std::size_t i = 0; i < kSlots; ++i)
            if (!slots_[i].bdd.is_null() && in_.coin()) keepEnded(slots_[i].bdd);
        for (HeldCube &c : cubes_)
            if (!c.cube.empty() && in_.coin()) {
                if (sh_.endedCubes.size() == kEndedLimit) sh_.endedCubes.erase(sh_.endedCubes.begin());
                sh_.endedCubes.push_back(std::move(c.cube));
            }
        const Bdd survivor = slots_[in_.below(kSlots)].bdd;  // destroyed after the session ends
        if (in_.coin()) {
            clearModel();
            session_.reset();
        } else {
            session_.reset();
            clearModel();  // handles of an ended session go: only its small record counts them
        }
        require(!survivor.is_live(), "a handle of an ended session is live");
    }

    void keepEnded(const Bdd &b) {
        if (sh_.ended.size() == kEndedLimit) sh_.ended.erase(sh_.ended.begin());
        sh_.ended.push_back(b);
    }

    void finish() {
        if (!live()) return;
        verify(true);
        verifyDeep();
        end();
    }

    // ---- steps ------------------------------------------------------------------

    // One operation; every exception it may throw is dealt with here.
    void guardedStep(unsigned op) {
        try {
            step(op);
        } catch (const vorna::memory_limit_error &e) {
            if (!limited_) finding(std::string("memory_limit_error without a limit: ") + e.what());
            note("memory_limit_error");
            noteLimit(e);
            afterAbandoned();
            if (in_.next() % 4 == 0) dropEverything();
        } catch (const HookStop &) {
            note("an operation stopped by its hook");
            afterAbandoned();
        } catch (const std::exception &e) {
            finding(std::string("unexpected ") + typeid(e).name() + ": " + e.what());
        }
    }

    void step(unsigned op);

    // ---- checks -----------------------------------------------------------------

    void verify(bool full);
    void noteStatistics(const vorna::SessionStatistics &now);

private:
    friend class Fuzz;

    vorna::Session &session() { return *session_; }
    const vorna::Session &session() const { return *session_; }

    vorna::Options decodeOptions() {
        vorna::Options o;
        o.block_size = 2 + static_cast<int>(in_.next()) * 12;
        o.ite_cache_size = static_cast<int>(in_.next());  // deprecated and ignored
        const unsigned flags = in_.next();
        o.growth = flags % 8 != 0;
        // Tight limits: a session whose tables do not fit is refused, and
        // the limit is then raised in small steps until one does.
        if (flags % 4 == 1) o.memory_limit = (100 + in_.below(64) * 4) * 1024;
        // Automatic sifting from a few nodes on, and safe points every few
        // steps, so that operations stop in the middle to grow, collect or
        // sift and start again.
        if (flags / 8 % 4 == 1) {
            o.reordering = true;
            o.reorder_threshold = 1 + static_cast<long>(in_.below(256));
        }
        if (flags / 32 % 2 == 1) o.safe_point_steps = 1 + in_.belowInt(64);
        hookAtStart_ = flags / 64 % 2 == 1;
        return o;
    }

    // Bad options are refused.
    void provokeBadOptions(vorna::Options o) {
        const unsigned b = in_.next();
        switch (b % 8) {
            case 1:
                o.block_size = static_cast<int>(b / 8 % 4) - 2;
                expectThrow(Misuse::Argument, "Session with block_size below 2", [&] { vorna::Session s(o); });
                break;
            case 2:
                o.memory_limit = 1000;
                try {
                    vorna::Session s(o);
                    finding("a session within a limit of 1000 bytes");
                } catch (const vorna::memory_limit_error &) {
                }
                break;
            case 3:
                o.safe_point_steps = -static_cast<int>(b / 8 % 3);
                expectThrow(Misuse::Argument, "Session with safe_point_steps below 1", [&] { vorna::Session s(o); });
                break;
            case 4:
                o.reorder_threshold = -static_cast<long>(b / 8 % 3);
                expectThrow(Misuse::Argument, "Session with reorder_threshold below 1", [&] { vorna::Session s(o); });
                break;
            case 5:
VORNA_ALLOW_DEPRECATED_BEGIN
                require(vorna::Session::current() == nullptr, "Session::current is not null");
VORNA_ALLOW_DEPRECATED_END
                break;
            default: break;
        }
    }

    void clearModel() {
        dropHandles();
        cubes_.clear();
        groups_.clear();
        arguments_.clear();
        all_.clear();
        xs_.clear();
        posOf_.clear();
    }

    void dropHandles() {
        for (Held &h : slots_) h = Held{};
        bag_.clear();
        keyed_.clear();
        for (Bdd &x : vars_) x = Bdd();
        crowd_.clear();
        extraVars_.clear();
        deep_.clear();
    }

    // The session forgets the maps it numbered when an operation passes its
    // limit (not when a file, a new order or a count is refused for it).
    void noteLimit(const vorna::memory_limit_error &e) {
        if (std::string(e.what()).find("the operation was undone") != std::string::npos) arguments_.clear();
    }

    // After an operation was abandoned (the limit, a hook): every handle
    // still holds its function.
    void afterAbandoned() {
        verify(true);
        verifyDeep();
    }

    // At the limit, dropping every handle gives the session room again: a
    // collection frees every node no handle holds, and an operation that
    // makes one node must then succeed while a record is free.
    void dropEverything() {
        note("every handle dropped at the limit");
        dropHandles();
        session().collect();
        const vorna::SessionStatistics s = session().statistics();
        require(s.nodes == static_cast<long>(heldNodes() - 1), "after dropping every handle: nodes left");
        sync();
        if (xs_.size() < 2 || static_cast<long>(s.block_size) - s.nodes - 1 < 1) return;
        try {
            const Bdd f = variable(xs_[0]) & variable(xs_[1]);
            checkResult(Held{f, conj(variableTable(xs_[0]), variableTable(xs_[1])),
                             lib::conj(lib::variable(xs_[0]), lib::variable(xs_[1]))},
                        "one node after dropping every handle");
        } catch (const vorna::memory_limit_error &e) {
            finding(std::string("no handle is held, records are free, and still: ") + e.what());
        }
    }

    void restart() {
        if (depth_ > 0 || stopped_ > 0) return;  // a walk or a hook of this session is under way
        verify(true);
        verifyDeep();
        end();
        begin();
    }

    // ---- the order ----------------------------------------------------------------

    // The order is read back from the session whenever the variables or
    // the reorderings changed (an automatic sift may run inside any
    // operation; loads and conversions make variables): the oracle is the
    // tables, the order only says how a count, a cube or a node count must
    // look.  Groups must have held together.
    void sync() const {
        const int vars = session_->var_count();
        const long reorderings = session_->statistics().reorderings;
        if (vars == syncedVars_ && reorderings == syncedReorderings_) return;
        require(vars >= syncedVars_, "a variable went away");
        syncedVars_ = vars;
        syncedReorderings_ = reorderings;
        const std::vector<std::string> names = session_->var_names();
        require(static_cast<int>(names.size()) == vars, "Session::var_names: not every variable");
        all_.clear();
        xs_.clear();
        posOf_.clear();
        for (const std::string &name : names) {
            const int key = keyOf(name);
            if (key < 0) finding("a variable the model never made: " + name);
            if (!posOf_.emplace(key, static_cast<int>(all_.size())).second) finding("a variable twice in the order");
            all_.push_back(key);
            if (!isExtraKey(key)) xs_.push_back(key);
            else nextExtra_ = std::max(nextExtra_, key + 1);
        }
        checkGroups();
    }
    const std::vector<int> &order() const {
        sync();
        return xs_;
    }
    const std::vector<int> &all() const {
        sync();
        return all_;
    }
    bool made(int key) const {
        sync();
        return posOf_.count(key) != 0;
    }
    int positionOf(int key) const {
        sync();
        return posOf_.at(key);
    }
    int extraCount() const { return static_cast<int>(all().size() - order().size()); }

    // The position of the first variable the function depends on; the
    // number of variables for a constant.
    int topPosition(const Table &t) const {
        for (std::size_t p = 0; p < all().size(); ++p)
            if (dependsOn(t, all_[p])) return static_cast<int>(p);
        return static_cast<int>(all_.size());
    }
    // The position of the last one, or -1.
    int deepestPosition(const Table &t) const {
        for (std::size_t p = all().size(); p-- > 0;)
            if (dependsOn(t, all_[p])) return static_cast<int>(p);
        return -1;
    }
    // The function with the variables at positions 0 .. n - 1 fixed.
    Table fixPrefix(Table t, const std::vector<bool> &values) const {
        for (std::size_t p = 0; p < values.size() && p < all().size(); ++p)
            if (!isExtraKey(all_[p])) t = t.restrict(all_[p], values[p]);
        return t;
    }

    // Nodes of a reduced ordered diagram with complement edges: one for each
    // function, up to complement, that a prefix of the order leads to and
    // that depends on the variable at the next position; and the terminal.
    int canonicalNodes(const std::vector<Table> &roots) const {
        std::vector<Table> level(roots);
        int nodes = 1;
        for (int k : order()) {
            std::unordered_set<Table, TableHash> counted, next;
            for (const Table &g : level) {
                if (!dependsOn(g, k)) {
                    next.insert(g);
                    continue;
                }
                if (counted.count(g) == 0 && counted.count(~g) == 0) {
                    counted.insert(g);
                    ++nodes;
                }
                next.insert(g.restrict(k, false));
                next.insert(g.restrict(k, true));
            }
            level.assign(next.begin(), next.end());
        }
        return nodes;
    }

    const std::vector<int> *groupOf(int key) const {
        for (const auto &g : groups_)
            if (std::find(g.begin(), g.end(), key) != g.end()) return &g;
        return nullptr;
    }
    // Whether an order parts a group or changes its inner order.
    bool splitsGroup(const std::vector<int> &order) const {
        for (const auto &g : groups_) {
            const auto at = std::find(order.begin(), order.end(), g.front());
            if (order.end() - at < static_cast<long>(g.size()) || !std::equal(g.begin(), g.end(), at)) return true;
        }
        return false;
    }
    // Whether a new variable at this position would stand inside a group.
    bool insideGroup(std::size_t position) const {
        if (position == 0 || position >= all().size()) return false;
        const std::vector<int> *g = groupOf(all_[position - 1]);
        return g != nullptr && g == groupOf(all_[position]);
    }
    // Every group adjacent in the order and in its inner order, and the
    // session's groups the model's.
    void checkGroups() const {
        if (splitsGroup(all_)) finding("a group was parted or its inner order changed");
        const std::vector<std::vector<Bdd>> got = session_->groups();
        require(got.size() == groups_.size(), "Session::groups: another number of groups");
        for (std::size_t i = 0; i < got.size(); ++i) {
            std::vector<int> keys;
            for (const Bdd &x : got[i]) keys.push_back(keyOf(x.var_name()));
            require(keys == groups_[i], "Session::groups: another group");
        }
    }

    // ---- operands and results -------------------------------------------------

    // A made variable's own handle.
    const Bdd &variable(int key) {
        if (isExtraKey(key)) {
            Bdd &y = extraVars_[key];
            if (y.is_null()) y = session().var(nameOf(key));
            return y;
        }
        Bdd &x = vars_[static_cast<std::size_t>(key)];
        if (x.is_null()) x = session().var(nameOf(key));
        return x;
    }
    Held variableHeld(int key) { return Held{variable(key), variableTable(key), lib::variable(key)}; }

    // fn(handle, table) for every handle of x0 .. x9 the model holds but
    // the crowd.
    template <class Fn>
    void forEachHeld(Fn &&fn) const {
        for (const Held &h : slots_)
            if (!h.bdd.is_null()) fn(h);
        for (const Held &h : bag_)
            if (!h.bdd.is_null()) fn(h);
        for (const auto &entry : keyed_) fn(entry.second);
        for (int k = 0; k < kNames; ++k)
            if (!vars_[static_cast<std::size_t>(k)].is_null())
                fn(Held{vars_[static_cast<std::size_t>(k)], variableTable(k), lib::variable(k)});
    }

    // A held function, a constant or a variable, perhaps negated.
    Held operand() {
        const unsigned b = in_.next();
        Held h = pick((b >> 1) % (2 + kNames + kSlots + bag_.size()));
        if ((b & 1u) != 0) h = Held{~h.bdd, ~h.table, lib::negate(h.lib)};
        return h;
    }

    Held pick(std::size_t i) {
        if (i >= 2 && i < 2 + kNames && made(static_cast<int>(i - 2))) return variableHeld(static_cast<int>(i - 2));
        if (i >= 2 + kNames && i < 2 + kNames + kSlots && !slots_[i - 2 - kNames].bdd.is_null())
            return slots_[i - 2 - kNames];
        if (i >= 2 + kNames + kSlots && !bag_[i - 2 - kNames - kSlots].bdd.is_null())
            return bag_[i - 2 - kNames - kSlots];
        return i % 2 == 0 ? Held{session().one(), kTrue, lib::one()} : Held{session().zero(), kFalse, lib::zero()};
    }

    // The key of the variable whose function this is, or -1.
    int variableKey(const Table &t) const {
        for (int k = 0; k < kNames; ++k)
            if (made(k) && t == variableTable(k)) return k;
        return -1;
    }

    // Usually a variable's own handle (x0 .. x9 or a further one),
    // sometimes any operand.
    Held variableOperand() {
        const unsigned b = in_.next();
        if (b % 8 == 0 || all().empty()) return operand();
        const int k = all_[b / 8 % all_.size()];
        if (isExtraKey(k)) return Held{variable(k), kTrue, lib::variable(k)};  // its table is not used
        return variableHeld(k);
    }
    // Whether a Held from variableOperand is a variable's own handle; its key.
    int keyOfOperand(const Held &x) {
        if (!x.bdd.is_variable()) return -1;
        return keyOf(x.bdd.var_name());
    }

    // A result: its function read from the diagram, the library's edge of
    // the same function, and canonical: equal to every held handle of the
    // same function and to no other.
    void checkResult(const Held &r, const char *what) {
        if (r.bdd.is_null() || !r.bdd.is_live() || !r.bdd.belongs_to(session()))
            finding(std::string(what) + ": an empty, stale or foreign result");
        Reader reader;
        if (reader.of(r.bdd) != r.table) finding(std::string(what) + ": the wrong function");
        if (!lib::same(vorna::raw::edge(r.bdd), r.lib))
            finding(std::string(what) + ": raw::edge differs from the library's own result");
        if (!lib::same(reader.rebuilt(r.bdd), r.lib)) finding(std::string(what) + ": the node view differs from the library");
        forEachHeld([&](const Held &h) {
            if ((h.table == r.table) != (h.bdd == r.bdd)) finding(std::string(what) + ": == is not the equality of functions");
            if (h.table == r.table && std::hash<Bdd>()(h.bdd) != std::hash<Bdd>()(r.bdd))
                finding(std::string(what) + ": equal handles hash differently");
            if ((h.table == r.table || h.table == ~r.table) != (h.bdd.node_id() == r.bdd.node_id()))
                finding(std::string(what) + ": node_id is not the function up to complement");
        });
        if (++results_ % 4 == 0 && !(vorna::raw::bdd(session(), r.lib) == r.bdd))
            finding(std::string(what) + ": raw::bdd of the library's edge is another function");
    }

    // Checks a result and keeps it, in a slot or in the bag.
    void keep(Held r, const char *what) {
        checkResult(r, what);
        const unsigned b = in_.next();
        if (b % 4 == 3) {
            if (bag_.size() < kBagLimit) {
                bag_.push_back(std::move(r));
            } else {
                bag_[b / 4 % bag_.size()] = std::move(r);
            }
        } else if (b % 4 == 2) {
            slots_[b / 4 % kSlots] = r;  // a copy; r dies at the end of the call
        } else {
            slots_[b / 4 % kSlots] = std::move(r);
        }
    }

    // ---- variables ----------------------------------------------------------------

    // x<k>, made last in the order if it is new.
    const Bdd &ensureVariable(int k) {
        if (!made(k)) {
            const int before = session().var_count();
            vars_[static_cast<std::size_t>(k)] = session().var(nameOf(k));
            require(session().var_count() == before + 1 && session().position(vars_[static_cast<std::size_t>(k)]) == before,
                    "Session::var: a new variable is not made last");
        }
        return variable(k);
    }

    void makeVariable() {
        const int k = in_.belowInt(kNames);
        const std::string name = nameOf(k);
        switch (in_.next() % 4) {
            case 0: placeVariable(k); break;
            case 1: badVariable(k); break;
            default: (void)ensureVariable(k); break;
        }
        if (!made(k)) return;
        const Bdd x = session().var(name);
        checkResult(variableHeld(k), "Session::var");
        require(x.is_variable() && x.var_name() == name && x == variable(k), "a variable's handle");
        require(session().var_count() == static_cast<int>(all().size()), "Session::var_count");
        const std::optional<Bdd> found = session().find(name);
        require(found.has_value() && *found == x, "Session::find of a variable");
        require(!session().find("y").has_value() && !session().find("").has_value(), "Session::find of a name never made");
        require(session().position(x) == positionOf(k) && x.level() == positionOf(k), "Session::position");
    }

    // A new variable at a position of the order, or an existing one asked
    // for at its own position.
    void placeVariable(int k) {
        if (made(k)) {
            require(session().var(nameOf(k), positionOf(k)) == variable(k), "Session::var at its own position");
            return;
        }
        std::size_t p = in_.below(all().size() + 1);
        // A new variable inside a group would part it: refused, nothing
        // made; then at the first position past the group.
        if (insideGroup(p)) {
            const std::vector<int> before = all();
            expectThrow(Misuse::Argument, "Session::var inside a group",
                        [&] { (void)session().var(nameOf(k), static_cast<int>(p)); });
            require(all() == before && !session().find(nameOf(k)), "a refused variable inside a group was made");
        }
        while (insideGroup(p)) ++p;
        std::vector<int> want = all_;
        want.insert(want.begin() + static_cast<long>(p), k);
        vars_[static_cast<std::size_t>(k)] = session().var(nameOf(k), static_cast<int>(p));
        require(all() == want, "Session::var at a position: not placed there");
    }

    void badVariable(int k) {
        const int n = session().var_count();
        switch (in_.next() % 5) {
            case 0: expectThrow(Misuse::Argument, "Session::var(\"1\")", [&] { (void)session().var("1"); }); break;
            case 1: expectThrow(Misuse::Argument, "Session::var(\"\")", [&] { (void)session().var(""); }); break;
            case 2:
                expectThrow(Misuse::Argument, "Session::var with a NUL byte",
                            [&] { (void)session().var(std::string("x\0y", 3)); });
                break;
            case 3:
                expectThrow(Misuse::Argument, "Session::var past the end",
                            [&] { (void)session().var(nameOf(kNames + kExtraNames - 1), n + 1 + in_.belowInt(3)); });
                break;
            default:
                if (!made(k) || n < 2) return;
                expectThrow(Misuse::Argument, "Session::var of a variable elsewhere",
                            [&] { (void)session().var(nameOf(k), (positionOf(k) + 1 + in_.belowInt(n - 1)) % n); });
                break;
        }
        require(session().var_count() == n, "a refused variable was made");
    }

    // ---- operations ---------------------------------------------------------------

    static Held negated(const Held &h) { return Held{~h.bdd, ~h.table, lib::negate(h.lib)}; }

    void combine() {
        const Held f = operand(), g = operand();
        switch (in_.next() % 12) {
            case 0: keep({f.bdd & g.bdd, conj(f.table, g.table), lib::conj(f.lib, g.lib)}, "operator&"); break;
            case 1: keep({f.bdd | g.bdd, disj(f.table, g.table), lib::disj(f.lib, g.lib)}, "operator|"); break;
            case 2: keep({f.bdd ^ g.bdd, exor(f.table, g.table), lib::exor(f.lib, g.lib)}, "operator^"); break;
            case 3: keep(negated(f), "operator~"); break;
            case 4: {
                const Held h = operand();
                keep({vorna::ite(f.bdd, g.bdd, h.bdd), Table::ite(f.table, g.table, h.table), lib::ite(f.lib, g.lib, h.lib)},
                     "ite");
                break;
            }
            case 5:
                keep({f.bdd.implies(g.bdd), Table::ite(f.table, g.table, kTrue), lib::ite(f.lib, g.lib, lib::one())},
                     "Bdd::implies");
                break;
            case 6:
                keep({vorna::implies(f.bdd, g.bdd), Table::ite(f.table, g.table, kTrue), lib::ite(f.lib, g.lib, lib::one())},
                     "implies");
                break;
            case 7:
                keep({f.bdd - g.bdd, conj(f.table, ~g.table), lib::conj(f.lib, lib::negate(g.lib))}, "operator-");
                break;
            case 8: makeNode(f, g); break;
            default: compound(f, g); break;
        }
    }

    // make_node: a variable above both children, or a refusal.
    void makeNode(const Held &lo, const Held &hi) {
        const Held x = variableOperand();
        const int k = keyOfOperand(x);
        if (k < 0) {
            expectThrow(Misuse::Argument, "make_node of a non-variable", [&] { (void)vorna::make_node(x.bdd, lo.bdd, hi.bdd); });
            return;
        }
        const int p = positionOf(k);
        if (p >= topPosition(lo.table) || p >= topPosition(hi.table)) {
            expectThrow(Misuse::Argument, "make_node of a variable not above its children",
                        [&] { (void)vorna::make_node(x.bdd, lo.bdd, hi.bdd); });
            return;
        }
        const Table t = isExtraKey(k) ? lo.table : Table::ite(variableTable(k), hi.table, lo.table);
        if (isExtraKey(k) && lo.table != hi.table) {
            Deep d{vorna::make_node(x.bdd, lo.bdd, hi.bdd), lib::ite(lib::variable(k), hi.lib, lo.lib)};
            keepDeep(std::move(d), "make_node of a further variable");
            return;
        }
        keep({vorna::make_node(x.bdd, lo.bdd, hi.bdd), t, lib::ite(lib::variable(k), hi.lib, lo.lib)}, "make_node");
    }

    // Many operations in a row on one accumulator, the other operands drawn
    // from one seed byte among the variables and held functions: the store
    // fills within the step, so the session collects, grows, sifts and
    // meets its memory limit between two of them or inside one.
    void accumulate() {
        Draw draw(in_.next());
        Held acc = operand();
        for (std::size_t n = 8 + in_.below(57); n > 0; --n) {
            Held g;
            if (draw(2) == 0) {
                const int k = static_cast<int>(draw(kNames));
                (void)ensureVariable(k);
                g = variableHeld(k);
            } else {
                g = pick(draw(2 + kNames + kSlots + bag_.size()));
            }
            if (draw(2) == 0) g = negated(g);
            switch (draw(3)) {
                case 0: acc = Held{acc.bdd & g.bdd, conj(acc.table, g.table), lib::conj(acc.lib, g.lib)}; break;
                case 1: acc = Held{acc.bdd | g.bdd, disj(acc.table, g.table), lib::disj(acc.lib, g.lib)}; break;
                default: acc = Held{acc.bdd ^ g.bdd, exor(acc.table, g.table), lib::exor(acc.lib, g.lib)}; break;
            }
        }
        keep(std::move(acc), "a chain of operations");
    }

    void compound(Held f, const Held &g) {
        switch (in_.next() % 4) {
            case 0: f.bdd &= g.bdd; f.table = conj(f.table, g.table); f.lib = lib::conj(f.lib, g.lib); break;
            case 1: f.bdd |= g.bdd; f.table = disj(f.table, g.table); f.lib = lib::disj(f.lib, g.lib); break;
            case 2: f.bdd ^= g.bdd; f.table = exor(f.table, g.table); f.lib = lib::exor(f.lib, g.lib); break;
            default: f.bdd -= g.bdd; f.table = conj(f.table, ~g.table); f.lib = lib::conj(f.lib, lib::negate(g.lib)); break;
        }
        keep(std::move(f), "a compound assignment");
    }

    void restrictOne() {
        ++interned_;
        const Held f = operand(), x = variableOperand();
        const bool value = in_.coin();
        const int k = keyOfOperand(x);
        if (k < 0) {
            expectThrow(Misuse::Argument, "restrict by a non-variable", [&] { (void)f.bdd.restrict(x.bdd, value); });
            return;
        }
        const Table t = isExtraKey(k) ? f.table : f.table.restrict(k, value);
        keep({f.bdd.restrict(x.bdd, value), t, lib::restrict(f.lib, k, value)}, "restrict");
    }

    void composeOne() {
        ++interned_;
        const Held f = operand(), x = variableOperand(), g = operand();
        const int k = keyOfOperand(x);
        if (k < 0) {
            expectThrow(Misuse::Argument, "compose of a non-variable", [&] { (void)f.bdd.compose(x.bdd, g.bdd); });
            return;
        }
        // A map of one pair: the session keeps its image too.
        if (!(g.bdd == x.bdd)) arguments_.push_back(Kept{g.bdd, g.table});
        const Table t = isExtraKey(k) ? f.table : f.table.compose(k, g.table);
        keep({f.bdd.compose(x.bdd, g.bdd), t, lib::compose(f.lib, k, g.lib)}, "compose");
    }

    void quantify() {
        ++interned_;
        const Held f = operand();
        const unsigned kind = in_.next() % 4;
        const bool universal = kind % 2 == 1;
        if (kind < 2) {
            const Held x = variableOperand();
            const int k = keyOfOperand(x);
            if (k < 0) {
                expectThrow(Misuse::Argument, "quantification over a non-variable",
                            [&] { (void)(universal ? f.bdd.forall(x.bdd) : f.bdd.exists(x.bdd)); });
                return;
            }
            keep({universal ? f.bdd.forall(x.bdd) : f.bdd.exists(x.bdd), quantified(f.table, {k}, universal),
                  lib::quantify(f.lib, {k}, universal)},
                 universal ? "forall of a variable" : "exists of a variable");
            return;
        }
        const HeldCube c = cube();
        keep({universal ? f.bdd.forall(c.cube) : f.bdd.exists(c.cube), quantified(f.table, c.keys, universal),
              lib::quantify(f.lib, c.keys, universal)},
             universal ? "forall of a cube" : "exists of a cube");
    }

    void andExists() {
        ++interned_;
        const Held f = operand(), g = operand();
        const HeldCube c = cube();
        keep({vorna::and_exists(f.bdd, g.bdd, c.cube), quantified(conj(f.table, g.table), c.keys, false),
              lib::quantify(lib::conj(f.lib, g.lib), c.keys, false)},
             "and_exists");
    }

    // ---- cubes --------------------------------------------------------------------

    // A kept cube, or a new one of any variables.
    HeldCube cube() {
        const unsigned b = in_.next();
        if (b % 2 == 0 && !cubes_.empty()) return cubes_[b / 2 % cubes_.size()];
        std::vector<int> keys;
        std::vector<Bdd> vs;
        for (std::size_t n = in_.below(5); n > 0 && !all().empty(); --n) {
            const int k = all_[in_.below(all_.size())];
            vs.push_back(variable(k));
            keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        HeldCube c{vs.size() == 2 ? Cube{vs[0], vs[1]} : Cube(vs), keys, vs.empty()};
        checkCube(c);
        return c;
    }

    static Table conjunctionOf(const std::vector<int> &keys) {
        Table t = kTrue;
        for (int k : keys)
            if (!isExtraKey(k)) t = conj(t, variableTable(k));
        return t;
    }
    static Vorna_Edge libConjunction(const std::vector<int> &keys) {
        Vorna_Edge e = lib::one();
        for (int k : keys) e = lib::conj(e, lib::variable(k));
        return e;
    }
    // The variables of x0 .. x9 a function depends on, ascending.
    static std::vector<int> supportOf(const Table &t) {
        std::vector<int> keys;
        for (int k = 0; k < kNames; ++k)
            if (dependsOn(t, k)) keys.push_back(k);
        return keys;
    }

    void checkCube(const HeldCube &c) {
        require(c.cube.size() == c.keys.size() && c.cube.empty() == c.keys.empty(), "Cube::size");
        for (std::size_t p = 0; p < all().size(); p += 1 + in_.below(8))
            require(c.cube.contains(variable(all_[p])) == std::binary_search(c.keys.begin(), c.keys.end(), all_[p]),
                    "Cube::contains");
        int last = -1;
        std::vector<int> seen;
        for (const Bdd &x : c.cube.variables()) {
            const int p = positionOf(keyOf(x.var_name()));
            require(x.is_variable() && p > last, "Cube::variables: not the variables from the root down");
            last = p;
            seen.push_back(all_[static_cast<std::size_t>(p)]);
        }
        std::sort(seen.begin(), seen.end());
        require(seen == c.keys, "Cube::variables: other variables");
        std::vector<int> positions;
        for (int k : c.keys) positions.push_back(positionOf(k));
        std::sort(positions.begin(), positions.end());
        require(c.cube.positions() == positions, "Cube::positions");
        const std::vector<int> &ids = c.cube.ids();
        require(ids.size() == c.keys.size() && std::is_sorted(ids.begin(), ids.end()) &&
                    std::adjacent_find(ids.begin(), ids.end()) == ids.end(),
                "Cube::ids: not ascending and distinct");
        for (const HeldCube &other : cubes_)
            require((other.cube == c.cube) == (other.keys == c.keys), "Cube's == is not the equality of sets");
        if (c.keys.size() > 64) return;
        if (c.sessionless) {
            expectThrow(Misuse::Logic, "as_bdd of a cube of no session", [&] { (void)c.cube.as_bdd(); });
        } else if (hasExtra(c.keys)) {
            keepDeep(Deep{c.cube.as_bdd(), libConjunction(c.keys)}, "Cube::as_bdd of further variables");
        } else {
            keep({c.cube.as_bdd(), conjunctionOf(c.keys), libConjunction(c.keys)}, "Cube::as_bdd");
        }
    }
    static bool hasExtra(const std::vector<int> &keys) {
        return std::any_of(keys.begin(), keys.end(), [](int k) { return isExtraKey(k); });
    }

    void rememberCube(HeldCube c) {
        if (cubes_.size() == kCubeLimit) cubes_.erase(cubes_.begin());
        cubes_.push_back(std::move(c));
    }

    // Positions of the order, sometimes one that names no variable.
    void cubeFromPositions() {
        std::vector<int> positions, keys;
        bool bad = false;
        const int n = session().var_count();
        for (std::size_t i = in_.below(5); i > 0; --i) {
            const int p = in_.coin() ? in_.belowInt(n) : in_.belowInt(n + 3) - 1;
            positions.push_back(p);
            if (p < 0 || p >= n) bad = true;
            else keys.push_back(all()[static_cast<std::size_t>(p)]);
        }
        if (bad) {
            expectThrow(Misuse::Range, "Cube::from_positions of a bad position",
                        [&] { (void)Cube::from_positions(session(), positions); });
            return;
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        HeldCube c{Cube::from_positions(session(), positions), keys};
        checkCube(c);
        rememberCube(std::move(c));
    }

    void makeCube() {
        ++interned_;
        switch (in_.next() % 6) {
            case 0: rememberCube(cube()); break;
            case 1: {
                const Held f = operand();
                HeldCube c{f.bdd.support(), supportOf(f.table)};
                checkCube(c);
                rememberCube(std::move(c));
                break;
            }
            case 2: cubeFromConjunction(); break;
            case 3: cubeFromPositions(); break;
            case 4: emptyCubes(); break;
            default: containsNonVariable(); break;
        }
    }

    // Cube::from_bdd takes a conjunction of uncomplemented variables, and
    // only that.
    void cubeFromConjunction() {
        Held f = operand();
        if (in_.coin()) {
            const HeldCube c = cube();
            if (c.keys.size() > 64 || c.sessionless) return;
            if (hasExtra(c.keys)) {  // the conjunction depends on a further variable
                HeldCube same{Cube::from_bdd(c.cube.as_bdd()), c.keys};
                checkCube(same);
                return;
            }
            f = Held{c.cube.as_bdd(), conjunctionOf(c.keys), libConjunction(c.keys)};
        }
        const std::vector<int> keys = supportOf(f.table);
        if (f.table != conjunctionOf(keys)) {
            expectThrow(Misuse::Argument, "Cube::from_bdd of a non-conjunction", [&] { (void)Cube::from_bdd(f.bdd); });
            return;
        }
        HeldCube c{Cube::from_bdd(f.bdd), keys};
        checkCube(c);
        rememberCube(std::move(c));
    }

    // The empty cubes: a default one belongs to no session; one made from
    // variables (the support of a constant) keeps its session.
    void emptyCubes() {
        const Held f = operand();
        const Cube none;
        require(none.empty() && none.positions().empty() && none.variables().empty(), "the default Cube");
        expectThrow(Misuse::Logic, "Cube().as_bdd()", [&] { (void)none.as_bdd(); });
        require(f.bdd.exists(none) == f.bdd && f.bdd.forall(none) == f.bdd, "quantification over the default Cube");
        const Cube mine = session().one().support();
        require(mine.empty() && mine.as_bdd() == session().one() && mine == none, "the support of a constant");
        expectThrow(Misuse::Argument, "vorna::cube of no literals", [&] { (void)vorna::cube({}); });
        require(vorna::cofactor(f.bdd, {}) == f.bdd, "the cofactor by no literals");
    }

    void containsNonVariable() {
        const Held x = operand();
        if (keyOfOperand(x) >= 0) return;
        const HeldCube c = cube();
        expectThrow(Misuse::Argument, "Cube::contains of a non-variable", [&] { (void)c.cube.contains(x.bdd); });
        expectThrow(Misuse::Argument, "Cube of a non-variable", [&] { (void)Cube{x.bdd}; });
    }

    // ---- counts and assignments -------------------------------------------------

    int countWidth(int deepest) {
        const unsigned b = in_.next();
        if (b % 16 == 0) return -1 - static_cast<int>(b / 16 % 3);
        if (b % 16 == 1) return in_.belowInt(deepest + 2);                // perhaps too few
        if (b % 16 == 2) return 1000 + static_cast<int>(in_.below(100));  // beyond a double's range
        return deepest + 1 + static_cast<int>(b / 16);
    }

    void count() {
        const Held f = operand();
        const int deepest = deepestPosition(f.table);
        const bool exact = in_.coin();
        int n = countWidth(deepest);
        if (exact) n = std::min(n, 300);
        if (n < 0 || deepest >= n) {
            expectThrow(Misuse::Argument, "a count over too few variables",
                        [&] { exact ? (void)f.bdd.satcount_exact(n) : (void)f.bdd.satcount(n); });
            return;
        }
        const int shift = n - kNames;
        if (exact) {
            if (f.bdd.satcount_exact(n) != decimal(f.table.count(), shift)) finding("satcount_exact");
        } else {
            if (f.bdd.satcount(n) != std::ldexp(static_cast<double>(f.table.count()), shift)) finding("satcount");
        }
    }

    void pickOne() {
        const Held f = operand();
        if (in_.coin()) {
            pickCube(f);
            return;
        }
        const int deepest = deepestPosition(f.table);
        const int n = in_.coin() ? in_.belowInt(deepest + 2) : deepest + 1 + in_.belowInt(4);
        std::optional<std::vector<bool>> got;
        try {
            got = f.bdd.pick_one(n);
        } catch (const std::invalid_argument &) {
            // Only a walk that meets a variable at position n or later may
            // refuse.
            if (deepest < n) throw;
            return;
        }
        if (f.table == kFalse) {
            require(!got.has_value(), "pick_one of false");
            return;
        }
        require(got.has_value() && got->size() == static_cast<std::size_t>(n), "pick_one gave no assignment");
        // Every extension of the assignment satisfies the function.
        require(fixPrefix(f.table, *got) == kTrue, "pick_one: not a satisfying assignment");
    }

    // A path to true: distinct variables from the root down whose
    // conjunction implies the function.
    void pickCube(const Held &f) {
        const std::optional<std::vector<vorna::Literal>> got = f.bdd.pick_cube();
        if (f.table == kFalse) {
            require(!got.has_value(), "pick_cube of false");
            return;
        }
        require(got.has_value(), "pick_cube gave no cube");
        int last = -1;
        const Table t = cubeTable(*got);
        for (const vorna::Literal &l : *got) {
            const int p = positionOf(keyOf(l.var.var_name()));
            require(p > last, "pick_cube: not from the root down");
            last = p;
        }
        require(conj(t, ~f.table) == kFalse, "pick_cube: the cube does not imply the function");
    }

    void evaluate() {
        const Held f = operand();
        const std::size_t n = in_.coin() ? all().size() : in_.below(all().size() + 3);
        std::vector<bool> values(n);
        for (std::size_t p = 0; p < n; ++p) values[p] = in_.coin();
        const Table rest = fixPrefix(f.table, values);
        if (!isConstant(rest)) {
            expectThrow(Misuse::Range, "eval with too few values", [&] { (void)f.bdd.eval(values); });
            return;
        }
        require(f.bdd.eval(values) == (rest == kTrue), "eval");
    }

    // The cube's function; its literals name distinct variables.
    Table cubeTable(const std::vector<vorna::Literal> &literals) const {
        Table t = kTrue;
        std::vector<int> keys;
        for (const vorna::Literal &l : literals) {
            require(l.var.is_variable(), "a literal's variable is not a variable");
            const int k = keyOf(l.var.var_name());
            require(k >= 0 && !isExtraKey(k), "a literal of a variable the function does not depend on");
            require(std::find(keys.begin(), keys.end(), k) == keys.end(), "a variable twice in a cube");
            keys.push_back(k);
            t = conj(t, l.value ? variableTable(k) : ~variableTable(k));
        }
        return t;
    }

    // ---- enumeration ------------------------------------------------------------

    // Every cube lies within the function, no two overlap, and together
    // they make it up.  While for_each_cube walks, further operations run
    // from its callback, in this session or another, so handles are made
    // and collections may run.
    void enumerate() {
        const Held f = operand();
        const bool walk = in_.coin();
        if (walk && depth_ == 0 && in_.next() % 16 == 0) {
            endInsideWalk(f);
            return;
        }
        if (sh_.walks == 0) sh_.subSteps = kSubSteps;
        Table covered = kFalse;
        auto visit = [&](const std::vector<vorna::Literal> &literals) {
            const Table t = cubeTable(literals);
            require(conj(t, ~f.table) == kFalse, "a cube outside the function");
            require(conj(t, covered) == kFalse, "two cubes overlap");
            covered = disj(covered, t);
            if (walk && sh_.subSteps > 0 && in_.next() % 4 == 0) {
                --sh_.subSteps;
                note("a step inside a walk");
                Nested nested(*this, f);
                sh_.nested();
            }
        };
        if (walk) {
            f.bdd.for_each_cube(visit);
        } else {
            for (const auto &c : f.bdd.cubes()) visit(c);
        }
        require(covered == f.table, "the cubes do not make up the function");
    }

    // Ending the session from the callback stops the walk with
    // std::logic_error; the next session begins.
    void endInsideWalk(const Held &f) {
        if (f.table == kFalse || stopped_ > 0) return;
        note("a session ended inside its walk");
        bool ended = false;
        expectThrow(Misuse::Logic, "for_each_cube whose callback ended the session", [&] {
            f.bdd.for_each_cube([&](const std::vector<vorna::Literal> &) {
                if (ended) finding("for_each_cube went on after its session ended");
                ended = true;
                end();
            });
        });
        require(ended && !f.bdd.is_live(), "the session did not end inside the walk");
        begin();
    }

    // An operation run from inside a walk, which holds its diagram.
    class Nested {
    public:
        Nested(World &w, const Held &walked) : w_(w) {
            ++w_.depth_;
            ++w_.sh_.walks;
            w_.walked_.push_back(Kept{walked.bdd, walked.table});
        }
        ~Nested() {
            --w_.depth_;
            --w_.sh_.walks;
            w_.walked_.pop_back();
        }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        World &w_;
    };

    // ---- collections -----------------------------------------------------------------

    // The nodes that must exist once every dead one is freed: those of the
    // handles, of the walks under way, of the maps the session numbered and
    // of every variable, the terminal included.  Without diagrams of the
    // further variables, also worked out from the tables.
    int heldNodes() {
        std::vector<Bdd> roots;
        std::vector<Table> tables;
        bool exact = true;
        auto add = [&](const Bdd &b, const std::optional<Table> &t) {
            roots.push_back(b);
            if (t.has_value()) tables.push_back(*t);
            else exact = false;
        };
        forEachHeld([&](const Held &h) { add(h.bdd, h.table); });
        for (const Held &h : crowd_) add(h.bdd, h.table);
        for (const Deep &d : deep_) add(d.bdd, std::nullopt);
        for (const Kept &k : arguments_) add(k.bdd, k.table);
        for (const Kept &k : walked_) add(k.bdd, k.table);
        for (int p = 0; p < session().var_count(); ++p) roots.push_back(session().var_at(p));
        for (int k : order()) tables.push_back(variableTable(k));
        const int walked = roots.empty() ? 1 : vorna::node_count(roots);
        if (exact && walked != canonicalNodes(tables) + extraCount())
            finding("node_count of every handle is " + std::to_string(walked) + ", their functions need " +
                    std::to_string(canonicalNodes(tables) + extraCount()));
        return walked;
    }

VORNA_ALLOW_DEPRECATED_BEGIN
    // The deprecated forms too: they stay supported, as collect().
    void collect() {
        const vorna::SessionStatistics before = session().statistics();
        const Held a = operand(), b = operand();
        switch (in_.next() % 5) {
            case 0: session().new_generation(); break;
            case 1: session().new_generation(a.bdd, b.bdd); break;
            case 2: session().new_generation({a.bdd, b.bdd}); break;
            case 3: session().new_generation(std::vector<Bdd>{a.bdd}, b.bdd); break;
            default: session().collect(); break;
        }
        const vorna::SessionStatistics after = session().statistics();
        require(after.collections == before.collections + 1 && after.generations == after.collections,
                "a collection asked for is not counted once");
        // Every node no handle holds is freed.
        const int want = heldNodes();
        if (session().nodes() != want)
            finding("after a collection " + std::to_string(session().nodes()) + " nodes, the handles hold " +
                    std::to_string(want));
        verify(true);
        verifyDeep();
    }

    void fortify() {
        const Held f = operand();
        switch (in_.next() % 3) {
            case 0: f.bdd.fortify(); break;
            case 1: f.bdd.refresh(); break;
            default: require(f.bdd.is_live(), "is_live of a live handle"); break;
        }
        expectThrow(Misuse::Logic, "fortify of an empty Bdd", [] { Bdd().fortify(); });
        keep(f, "fortify");
    }
VORNA_ALLOW_DEPRECATED_END

    // ---- orders ------------------------------------------------------------------------

    void reorder() {
        std::vector<int> order = in_.coin() ? shuffledByGroups() : all();
        if (groups_.empty() && in_.next() % 4 == 0) shuffleWindow(order);
        std::vector<Bdd> vs;
        vs.reserve(order.size());
        for (int k : order) vs.push_back(variable(k));
        if (depth_ > 0) {
            // A walk holds its diagram in place: a new order must wait (an
            // order that parts a group is refused for that first).
            expectThrow(splitsGroup(order) ? Misuse::Argument : Misuse::Logic, "set_order during for_each_cube",
                        [&] { session().set_order(vs); });
            return;
        }
        switch (in_.next() % 8) {
            case 0: badOrder(vs); break;
            case 1: case 2: case 3: case 4:
                if (splitsGroup(order)) {
                    expectThrow(Misuse::Argument, "set_order that splits a group", [&] { session().set_order(vs); });
                } else {
                    goodOrder(vs, order);
                }
                break;
            default: checkVariables(); break;
        }
    }

    void badOrder(std::vector<Bdd> vs) {
        const char *what = "set_order of a bad list";
        switch (in_.next() % 4) {
            case 0:
                if (vs.empty()) return;
                vs.pop_back();
                what = "set_order with a variable missing";
                break;
            case 1:
                if (vs.size() < 2) return;
                vs[1] = vs[0];
                what = "set_order with a variable twice";
                break;
            case 2:
                if (vs.empty()) return;
                vs[0] = ~vs[0];
                what = "set_order with a non-variable";
                break;
            default: {
                World *other = otherWorld();
                if (vs.empty() || other == nullptr || other->all().empty()) return;
                vs[0] = other->session().var_at(0);
                what = "set_order with a variable of another session";
                break;
            }
        }
        const std::vector<int> before = all();
        expectThrow(Misuse::Argument, what, [&] { session().set_order(vs); });
        require(all() == before, "a refused order changed the order");
    }

    // A new order, or at the memory limit the order as it was.
    void goodOrder(const std::vector<Bdd> &vs, const std::vector<int> &order) {
        const std::vector<int> before = all();
        const long reorderings = session().statistics().reorderings;
        try {
            session().set_order(vs);
        } catch (const vorna::memory_limit_error &) {
            note("set_order refused at the limit");
            require(limited_, "set_order refused for memory without a limit");
            require(all() == before, "set_order refused for the limit changed the order");
            throw;
        }
        require(all() == order, "set_order: not the order set");
        // The order the session has already is no new order and costs nothing.
        require(session().statistics().reorderings == reorderings + (order == before ? 0 : 1),
                "set_order is not counted once");
        verify(true);
        verifyDeep();
    }

    // The order with the groups and the variables outside them shuffled as
    // blocks: an order set_order takes.  Among thousands of variables only
    // a window of some of them.
    std::vector<int> shuffledByGroups() {
        std::vector<std::vector<int>> blocks;
        for (int k : all()) {
            const std::vector<int> *g = groupOf(k);
            if (g == nullptr) blocks.push_back({k});
            else if (g->front() == k) blocks.push_back(*g);
        }
        const std::size_t width = std::min<std::size_t>(blocks.size(), 24);
        const std::size_t at = in_.below(blocks.size() - width + 1);
        for (std::size_t i = width; i > 1; --i) std::swap(blocks[at + i - 1], blocks[at + in_.below(i)]);
        std::vector<int> order;
        for (const auto &b : blocks) order.insert(order.end(), b.begin(), b.end());
        return order;
    }
    void shuffleWindow(std::vector<int> &order) {
        const std::size_t width = std::min<std::size_t>(order.size(), 24);
        const std::size_t at = in_.below(order.size() - width + 1);
        for (std::size_t i = width; i > 1; --i) std::swap(order[at + i - 1], order[at + in_.below(i)]);
    }

    // Sifting asked for, automatic sifting and its bounds, variable groups.
    void sift() {
        vorna::ReorderOptions o = reorderOptions();
        switch (in_.next() % 10) {
            case 0: badBounds(o); return;
            case 1: automatic(o); return;
            case 2: case 3: makeGroup(); return;
            default: break;
        }
        if (depth_ > 0) {
            expectThrow(Misuse::Logic, "reorder during for_each_cube", [&] { session().reorder(o); });
            return;
        }
        session().collect();
        const std::vector<int> before = all();
        const int nodes = session().nodes();
        const vorna::SessionStatistics was = session().statistics();
        note("a sift asked for");
        const bool changed = session().reorder(o);
        const vorna::SessionStatistics now = session().statistics();
        if (tracing())
            std::fprintf(stderr, "  sift (growth %g, swaps %ld, seconds %g, converge %d): %d to %d nodes, %zu to %zu bytes, %ld swaps\n",
                         o.max_growth, o.max_swaps, o.max_seconds, o.converge ? 1 : 0, nodes, session().nodes(),
                         was.storage_bytes, now.storage_bytes, now.reorder_swaps - was.reorder_swaps);
        require(now.reorderings == was.reorderings + 1, "a sift asked for is not counted once");
        require(o.max_swaps == 0 || now.reorder_swaps - was.reorder_swaps <= o.max_swaps, "a sift swapped past max_swaps");
        require(changed == (all() != before), "reorder's answer is not whether the order changed");
        if (session().nodes() > nodes)
            finding("a sift took the diagrams from " + std::to_string(nodes) + " to " + std::to_string(session().nodes()) +
                    " nodes");
        require(session().nodes() == heldNodes(), "after a sift: nodes no handle holds");
        verify(true);
        verifyDeep();
    }

    vorna::ReorderOptions reorderOptions() {
        vorna::ReorderOptions o;
        const unsigned b = in_.next();
        o.max_growth = b % 16 == 15 ? std::numeric_limits<double>::infinity() : 1 + 0.25 * static_cast<double>(b % 8);
        o.max_swaps = in_.coin() ? 0 : static_cast<long>(in_.below(64)) << (b / 16 % 4 * 2);
        o.converge = in_.coin();
        if (b / 64 == 3) o.max_seconds = 1e-6 * static_cast<double>(in_.below(100));
        // Among thousands of variables, a bounded sift.
        if (all().size() > 64 && (o.max_swaps == 0 || o.max_swaps > 2048)) o.max_swaps = 1 + static_cast<long>(in_.below(2048));
        return o;
    }

    // A bad bound is refused, changing nothing (inside a walk the walk is
    // the first thing wrong).
    void badBounds(vorna::ReorderOptions o) {
        const char *what = "reorder with a bad bound";
        switch (in_.next() % 5) {
            case 0: o.max_growth = 0.5; break;
            case 1: o.max_growth = std::nan(""); break;
            case 2: o.max_swaps = -1 - static_cast<long>(in_.below(4)); break;
            case 3: o.max_seconds = -1; break;
            default: o.max_seconds = std::nan(""); break;
        }
        const vorna::ReorderOptions kept = session().automatic_reorder_options();
        expectThrow(depth_ > 0 ? Misuse::Logic : Misuse::Argument, what, [&] { session().reorder(o); });
        expectThrow(Misuse::Argument, "set_automatic_reorder_options with a bad bound",
                    [&] { session().set_automatic_reorder_options(o); });
        require(sameBounds(session().automatic_reorder_options(), kept), "a refused bound changed the automatic options");
    }
    static bool sameBounds(const vorna::ReorderOptions &a, const vorna::ReorderOptions &b) {
        return a.max_growth == b.max_growth && a.max_swaps == b.max_swaps && a.max_seconds == b.max_seconds &&
               a.converge == b.converge;
    }

    void automatic(const vorna::ReorderOptions &o) {
        session().set_reordering(!session().reordering());
        session().set_automatic_reorder_options(o);
        require(sameBounds(session().automatic_reorder_options(), o), "automatic_reorder_options");
    }

    // A group of two to four variables adjacent in the order, or one the
    // session must refuse.
    void makeGroup() {
        const std::vector<int> now = all();
        if (now.size() < 2) return;
        for (int k : now) (void)variable(k);  // the handles first
        const std::size_t n = std::min<std::size_t>(now.size(), 2 + in_.below(3));
        const std::size_t at = in_.below(now.size() - n + 1);
        std::vector<int> g(now.begin() + static_cast<long>(at), now.begin() + static_cast<long>(at + n));
        bool bad = false;
        for (int k : g) bad = bad || groupOf(k) != nullptr;
        const unsigned how = in_.next() % 6;
        if (how == 0 && at + n < now.size()) {
            // Not adjacent: the last one replaced by a variable further down.
            g.back() = now[at + n + in_.below(now.size() - at - n)];
            bad = true;
        }
        if (how == 2) {
            g.back() = g.front();  // a variable twice
            bad = true;
        }
        std::vector<Bdd> vs;
        vs.reserve(g.size());
        for (int k : g) vs.push_back(variable(k));
        if (how == 1) std::reverse(vs.begin(), vs.end());  // given in any order, grouped in the order's
        if (how == 3) {
            session().group({vs[0]});  // one variable: no group
            checkGroups();
            return;
        }
        if (bad) {
            expectThrow(Misuse::Argument, "group of variables not adjacent, twice or grouped already", [&] { session().group(vs); });
            checkGroups();
            return;
        }
        session().group(vs);
        groups_.push_back(g);
        checkGroups();
    }

    // ---- safe-point hooks ----------------------------------------------------------

    void hooks() {
        if (in_.next() % 4 == 0) {
            session().set_safe_point_hook(std::function<void()>());
            hookMode_ = -1;
            return;
        }
        installHook(in_.next());
    }

    // A hook never ends its own session here: that abandons the stopped
    // operation with std::logic_error and ends the session once it has
    // unwound (tests/test_cpp_safe_points.cpp), which this target's
    // bookkeeping of sessions does not follow.
    //
    // A hook of one of eight kinds, its decisions drawn from one byte: quiet;
    // throwing now and then (the operation is undone and the exception
    // reaches its caller); trying what is refused while an operation is
    // stopped; reading the handles; running operations in another session;
    // replacing or removing itself; and all of these mixed.
    void installHook(unsigned b) {
        hookMode_ = static_cast<int>(b % 8);
        hookDraw_ = Draw(b);
        session().set_safe_point_hook([this] { onSafePoint(); });
    }

    class Stopped {
    public:
        explicit Stopped(World &w) : w_(w) { ++w_.stopped_; }
        ~Stopped() { --w_.stopped_; }
        Stopped(const Stopped &) = delete;
        Stopped &operator=(const Stopped &) = delete;

    private:
        World &w_;
    };

    void onSafePoint() {
        if (sh_.threaded) return;
        note("safe-point hook called");
        const Stopped stopped(*this);
        const std::size_t r = hookDraw_(64);
        switch (hookMode_) {
            case 0: return;
            case 1: if (r < 3) stop(); return;
            case 2: if (r < 16) refusedInHook(r); return;
            case 3: if (r < 8) readInHook(r); return;
            case 4: if (r < 8) elsewhereInHook(r); return;
            case 5: if (r < 2) replaceHook(r); return;
            default: break;
        }
        if (r < 1) stop();
        if (r < 5) refusedInHook(r);
        else if (r < 8) readInHook(r);
        else if (r < 10) elsewhereInHook(r);
        else if (r < 11) session().set_reordering(!session().reordering());
        else if (r < 12) replaceHook(r);
    }

    [[noreturn]] static void stop() {
        note("a hook throws");
        throw HookStop{};
    }

    void replaceHook(std::size_t r) {
        if (r % 2 == 0) {
            session().set_safe_point_hook(nullptr);
            hookMode_ = -1;
        } else {
            installHook(static_cast<unsigned>(hookDraw_(256)));
        }
    }

    // What would make, free or move nodes is refused while an operation is
    // stopped: std::logic_error, and nothing changes.
    void refusedInHook(std::size_t r) {
        note("a refused call from a hook");
        vorna::Session &s = session();
        const int n = s.var_count();
        const Bdd a = n > 0 ? s.var_at(0) : s.one(), b = n > 0 ? s.var_at(n - 1) : s.zero();
        switch (r % 7) {
            case 0: expectThrow(Misuse::Logic, "collect from a hook", [&] { s.collect(); }); break;
            case 1: expectThrow(Misuse::Logic, "reorder from a hook", [&] { (void)s.reorder(); }); break;
            case 2: {
                std::vector<Bdd> vs;
                vs.reserve(static_cast<std::size_t>(n));
                for (int p = 0; p < n; ++p) vs.push_back(s.var_at(p));
                if (n > 0) expectThrow(Misuse::Logic, "set_order from a hook", [&] { s.set_order(vs); });
                break;
            }
            case 3: expectThrow(Misuse::Logic, "an operation from a hook", [&] { (void)(a & ~b); }); break;
            case 4: expectThrow(Misuse::Logic, "a new variable from a hook", [&] { (void)s.var("zz"); }); break;
            case 5:
                expectThrow(Misuse::Logic, "raw::bdd from a hook",
                            [&] { (void)vorna::raw::bdd(s, lib::conj(lib::variable(0), lib::negate(lib::variable(1)))); });
                break;
            default: require(n == 0 || s.var(a.var_name()) == a, "an existing variable from a hook"); break;
        }
        require(s.var_count() == n, "a refused call from a hook made a variable");
    }

    // Every handle keeps its function while an operation is stopped.
    void readInHook(std::size_t r) {
        const vorna::SessionStatistics s = session().statistics();
        require(s.cache_hits <= s.cache_lookups, "statistics read from a hook");
        const Held *h = nullptr;
        if (r % 2 == 0 && !crowd_.empty()) h = &crowd_[hookDraw_(crowd_.size())];
        else if (!slots_[r % kSlots].bdd.is_null()) h = &slots_[r % kSlots];
        if (h == nullptr) return;
        Reader reader;
        require(reader.of(h->bdd) == h->table, "a handle read from a hook holds another function");
        require(lib::same(vorna::raw::edge(h->bdd), h->lib), "raw::edge from a hook");
        require(h->bdd.satcount_exact(session().var_count()) == decimal(h->table.count(), session().var_count() - kNames),
                "satcount_exact from a hook");
    }

    // An operation of another session runs from this session's hook (one
    // stopped too refuses it).
    void elsewhereInHook(std::size_t r) {
        World *other = otherWorld();
        if (other == nullptr) return;
        const Held f = other->pick(hookDraw_(2 + kNames + kSlots + other->bag_.size()));
        const Held g = other->pick(hookDraw_(2 + kNames + kSlots + other->bag_.size()));
        note("an operation of another session from a hook");
        if (other->stopped()) {
            note("an operation of a stopped session from another's hook");
            expectThrow(Misuse::Logic, "an operation of a stopped session from another's hook", [&] { (void)(f.bdd ^ g.bdd); });
            return;
        }
        try {
            const Held x = r % 2 == 0 ? Held{f.bdd ^ g.bdd, exor(f.table, g.table), lib::exor(f.lib, g.lib)}
                                      : Held{f.bdd & ~g.bdd, conj(f.table, ~g.table), lib::conj(f.lib, lib::negate(g.lib))};
            other->checkResult(x, "an operation of another session from a hook");
        } catch (const vorna::memory_limit_error &e) {
            if (!other->limited_) finding(std::string("memory_limit_error without a limit: ") + e.what());
            other->noteLimit(e);
        }
    }

    // A live session other than this one, or nothing.
    World *otherWorld() {
        std::vector<World *> others;
        for (auto &w : sh_.worlds)
            if (w && w.get() != this && w->live()) others.push_back(w.get());
        if (others.empty()) return nullptr;
        return others[static_cast<std::size_t>(hookCalls_++) % others.size()];
    }

    // ---- thousands of handles and variables -----------------------------------

    // The crowd: up to kCrowdLimit handles made, dropped and mixed in
    // batches drawn from one seed byte.
    void crowd() {
        Draw draw(in_.next());
        switch (in_.next() % 4) {
            case 0: growCrowd(draw); break;
            case 1: thinCrowd(draw); break;
            case 2: mixCrowd(draw); break;
            default: checkCrowd(); break;
        }
    }
    void growCrowd(Draw &draw) {
        auto member = [&]() -> Held {
            if (!crowd_.empty() && draw(4) != 0) return crowd_[draw(crowd_.size())];
            return pick(draw(2 + kNames + kSlots + bag_.size()));
        };
        for (std::size_t n = std::size_t(16) << in_.below(7); n > 0 && crowd_.size() < kCrowdLimit; --n) {
            const Held a = member(), b = member();
            switch (draw(5)) {
                case 0: crowd_.push_back(a); break;
                case 1: crowd_.push_back(negated(a)); break;
                case 2: crowd_.push_back(Held{a.bdd & b.bdd, conj(a.table, b.table), lib::conj(a.lib, b.lib)}); break;
                case 3: crowd_.push_back(Held{a.bdd ^ b.bdd, exor(a.table, b.table), lib::exor(a.lib, b.lib)}); break;
                default:
                    crowd_.push_back(Held{a.bdd | ~b.bdd, disj(a.table, ~b.table), lib::disj(a.lib, lib::negate(b.lib))});
                    break;
            }
        }
    }
    // A share of them dropped, in random order.
    void thinCrowd(Draw &draw) {
        for (std::size_t n = draw(crowd_.size() + 1); n > 0; --n) {
            const std::size_t i = draw(crowd_.size());
            std::swap(crowd_[i], crowd_.back());
            crowd_.pop_back();
        }
    }
    // Mixed with the slots and the bag.  An empty handle that comes from
    // there leaves the crowd, which holds no empty handle.
    void mixCrowd(Draw &draw) {
        for (std::size_t n = draw(64); n > 0 && !crowd_.empty(); --n) {
            const std::size_t i = draw(crowd_.size());
            if (draw(2) == 0) {
                std::swap(crowd_[i], slots_[draw(kSlots)]);
            } else if (!bag_.empty()) {
                crowd_[i] = bag_[draw(bag_.size())];
            }
            if (crowd_[i].bdd.is_null()) {
                std::swap(crowd_[i], crowd_.back());
                crowd_.pop_back();
            }
        }
    }

    // Every handle of the crowd holds its function, and two handles are
    // equal, with equal hashes and node numbers, exactly when their
    // functions are.
    void checkCrowd() {
        Reader reader;
        std::unordered_map<Table, Bdd, TableHash> byTable;
        for (const Held &h : crowd_) {
            if (reader.of(h.bdd) != h.table) finding("a handle of the crowd holds another function");
            if (!lib::same(vorna::raw::edge(h.bdd), h.lib)) finding("raw::edge of a handle of the crowd");
            const auto it = byTable.emplace(h.table, h.bdd).first;
            if (it->second != h.bdd || std::hash<Bdd>()(it->second) != std::hash<Bdd>()(h.bdd) ||
                it->second.node_id() != h.bdd.node_id())
                finding("handles of one function in the crowd differ");
        }
        std::unordered_set<Bdd> distinct;
        for (const auto &entry : byTable) distinct.insert(entry.second);
        require(distinct.size() == byTable.size(), "handles of distinct functions in the crowd are equal");
    }

    // Further variables, up to kExtraLimit, made in a batch of 1 to 1024:
    // last (Session::var), or at a position (Session::var with one) after
    // the last further variable, so that they keep their order among
    // themselves, as in the library (diagrams of thousands of levels in two
    // orders far apart would cost the library's conversions most of the
    // time).  The order, var_at and find are checked over all of them.
    void extras() {
        const unsigned how = in_.next() % 2;
        const std::size_t n = std::size_t(1) << in_.below(11);
        std::vector<int> want = all();
        int lastExtra = lastExtraPosition();
        int key = nextExtra_;
        const std::size_t start = static_cast<std::size_t>(extraCount());
        for (std::size_t i = 0; i < n && start + i < kExtraLimit && key < kNames + kExtraNames - 1; ++i, ++key) {
            const int size = static_cast<int>(want.size());
            int p = size;
            if (how == 1) p = lastExtra + 1 + in_.belowInt(size - lastExtra);
            while (p > 0 && p < size && groupOf(want[static_cast<std::size_t>(p) - 1]) != nullptr &&
                   groupOf(want[static_cast<std::size_t>(p) - 1]) == groupOf(want[static_cast<std::size_t>(p)]))
                ++p;  // not inside a group (see placeVariable)
            extraVars_[key] = how == 0 ? session().var(nameOf(key)) : session().var(nameOf(key), p);
            want.insert(want.begin() + p, key);
            lastExtra = std::max(lastExtra + (p <= lastExtra ? 1 : 0), p);
        }
        require(all() == want, "further variables not at their positions");
        checkVariables();
    }
    int lastExtraPosition() const {
        for (std::size_t p = all().size(); p-- > 0;)
            if (isExtraKey(all_[p])) return static_cast<int>(p);
        return -1;
    }

    // ---- handles in containers ------------------------------------------------

    void shuffle() {
        const std::size_t i = in_.below(kSlots), j = in_.below(kSlots);
        switch (in_.next() % 10) {
            case 0: slots_[j] = slots_[i]; break;
            case 1: moveSlot(i, j); break;
            case 2: std::swap(slots_[i], slots_[j]); break;
            case 3: slots_[i] = Held{}; break;
            case 4: if (bag_.size() < kBagLimit) bag_.push_back(slots_[i]); break;
            case 5: if (!bag_.empty()) bag_.erase(bag_.begin() + static_cast<long>(in_.below(bag_.size()))); break;
            case 6: selfAssign(slots_[i]); break;
            case 7: if (bag_.size() < kBagLimit) bag_.insert(bag_.begin(), std::move(slots_[i])); break;
            case 8: std::reverse(bag_.begin(), bag_.end()); break;
            default: bag_.shrink_to_fit(); break;
        }
    }

    void moveSlot(std::size_t i, std::size_t j) {
        if (i == j) return;
        Held moved(std::move(slots_[i]));
        // A moved-from handle is empty: it holds no function and any use
        // of it throws.
        require(slots_[i].bdd.is_null(), "a moved-from Bdd is not empty");  // NOLINT(bugprone-use-after-move)
        expectThrow(Misuse::Logic, "a moved-from Bdd", [&] { (void)~slots_[i].bdd; });
        slots_[j] = std::move(moved);
    }

    // Assigning a handle to itself keeps it; moving it into itself too.
    static void selfAssign(Held &h) {
        const Held &alias = h;
        h.bdd = alias.bdd;
        Held &same = h;
        h.bdd = std::move(same.bdd);
    }

    // Handles as keys of an unordered map: std::hash<Bdd> must agree with ==.
    void keyed() {
        switch (in_.next() % 4) {
            case 0: {
                if (keyed_.size() >= kKeyedLimit) break;
                const Held f = operand();
                const auto [it, inserted] = keyed_.emplace(f.bdd, f);
                if (!inserted && it->second.table != f.table) finding("unordered_map<Bdd>: two functions under one key");
                break;
            }
            case 1: if (!keyed_.empty()) keyed_.erase(keyed_.begin()); break;
            case 2: {
                const Held f = operand();
                bool want = false;
                for (const auto &entry : keyed_) want = want || entry.second.table == f.table;
                if ((keyed_.count(f.bdd) != 0) != want) finding("unordered_map<Bdd>: a look-up by an equal handle");
                break;
            }
            default: keyed_.clear(); break;
        }
    }

    // ---- inspection ---------------------------------------------------------------

    void inspect() {
        const Held f = operand();
        const Table &t = f.table;
        require(f.bdd.is_one() == (t == kTrue) && f.bdd.is_zero() == (t == kFalse) &&
                    f.bdd.is_constant() == isConstant(t) && f.bdd.is_variable() == (variableKey(t) >= 0),
                "is_one, is_zero, is_constant or is_variable");
        const int top = topPosition(t);
        require(f.bdd.level() == top, "level");
        require(f.bdd.node_count() == canonicalNodes({t}), "node_count");
        if (isConstant(t)) {
            inspectConstant(f.bdd);
            return;
        }
        const int k = all()[static_cast<std::size_t>(top)];
        require(f.bdd.var_name() == nameOf(k), "var_name");
        const Bdd lo = f.bdd.low(), hi = f.bdd.high();
        require(f.bdd.then_branch() == (f.bdd.negated() ? ~hi : hi) && f.bdd.else_branch() == (f.bdd.negated() ? ~lo : lo),
                "then_branch and else_branch against the node view");
        switch (in_.next() % 5) {
            case 0: keep({f.bdd.then_branch(), t.restrict(k, true), lib::restrict(f.lib, k, true)}, "then_branch"); break;
            case 1: keep({f.bdd.else_branch(), t.restrict(k, false), lib::restrict(f.lib, k, false)}, "else_branch"); break;
            case 2: keep({f.bdd.top_variable(), variableTable(k), lib::variable(k)}, "top_variable"); break;
            case 3: sharedNodes(f); break;
            default: dot(f); break;
        }
    }

    // to_dot's text read back: circles by their labels, the box "1", then
    // edges solid, else edges dashed, a dot at the end of a complemented
    // edge; the roots' functions must be theirs, and the circles the
    // diagrams' nodes.
    void dot(const Held &f) {
        std::vector<std::pair<std::string, Bdd>> roots{{"f \"1\"", f.bdd}};
        std::vector<Table> tables{f.table};
        for (std::size_t n = in_.below(3); n > 0; --n) {
            const Held g = operand();
            roots.emplace_back("g\\" + std::to_string(n), g.bdd);
            tables.push_back(g.table);
        }
        vorna::DotOptions options;
        options.graph_name = in_.coin() ? "a \"name\"" : "bdd";
        options.legend = in_.coin();
        std::ostringstream out;
        vorna::to_dot(out, roots, options);
        const std::vector<Table> got = dotTables(out.str(), roots.size());
        require(got == tables, "to_dot: the text holds other functions");
        std::vector<Bdd> bdds;
        bdds.reserve(roots.size());
        for (const auto &r : roots) bdds.push_back(r.second);
        const std::string text = out.str();
        std::size_t circles = 0;
        for (std::size_t at = text.find("shape=circle"); at != std::string::npos; at = text.find("shape=circle", at + 1)) ++circles;
        require(static_cast<int>(circles) + 1 == vorna::node_count(bdds), "to_dot: not one circle a node");
    }

    // The functions of to_dot's roots, parsed from its text.
    static std::vector<Table> dotTables(const std::string &text, std::size_t count) {
        struct Arc {
            std::size_t to;
            bool complemented;
        };
        std::unordered_map<std::size_t, std::string> label;
        std::unordered_map<std::size_t, Arc> lo, hi, root;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::size_t a = 0, b = 0;
            char kind = 0;
            char name[64] = {0}, style[16] = {0}, head[16] = {0};
            if (std::sscanf(line.c_str(), " %c%zu -> n%zu [style=%15[a-z], arrowhead=%15[a-z]]", &kind, &a, &b, style, head) == 5) {
                const Arc arc{b, std::string(head) == "dot"};
                if (kind == 'r') root[a] = arc;
                else if (kind == 'n') (std::string(style) == "dashed" ? lo : hi)[a] = arc;
            } else if (std::sscanf(line.c_str(), " n%zu [label=\"%63[^\"]\", shape=", &a, name) == 2) {
                label[a] = name;
            }
        }
        std::unordered_map<std::size_t, Table> memo;
        std::function<Table(const Arc &)> of = [&](const Arc &arc) {
            Table t;
            const auto it = memo.find(arc.to);
            if (it != memo.end()) {
                t = it->second;
            } else if (label.at(arc.to) == "1") {
                t = kTrue;
            } else {
                const int k = keyOf(label.at(arc.to));
                require(k >= 0 && !isExtraKey(k), "to_dot: a circle of another variable");
                t = Table::ite(variableTable(k), of(hi.at(arc.to)), of(lo.at(arc.to)));
                memo.emplace(arc.to, t);
            }
            return arc.complemented ? ~t : t;
        };
        std::vector<Table> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(of(root.at(i)));
        return out;
    }

    void inspectConstant(const Bdd &c) {
        switch (in_.next() % 6) {
            case 0: expectThrow(Misuse::Logic, "then_branch of a constant", [&] { (void)c.then_branch(); }); break;
            case 1: expectThrow(Misuse::Logic, "else_branch of a constant", [&] { (void)c.else_branch(); }); break;
            case 2: expectThrow(Misuse::Logic, "top_variable of a constant", [&] { (void)c.top_variable(); }); break;
            case 3: expectThrow(Misuse::Logic, "low of a constant", [&] { (void)c.low(); }); break;
            case 4: expectThrow(Misuse::Logic, "high of a constant", [&] { (void)c.high(); }); break;
            default: expectThrow(Misuse::Logic, "var_name of a constant", [&] { (void)c.var_name(); }); break;
        }
    }

    void sharedNodes(const Held &f) {
        std::vector<Bdd> fs{f.bdd};
        std::vector<Table> tables{f.table};
        for (std::size_t n = in_.below(4); n > 0; --n) {
            const Held g = operand();
            fs.push_back(g.bdd);
            tables.push_back(g.table);
        }
        require(vorna::node_count(fs) == canonicalNodes(tables), "node_count of several diagrams");
    }

    // ---- the C library ------------------------------------------------------------

    // Functions made by the library and converted, functions of another
    // session converted through the library, and the conversions' refusals.
    void rawEdges() {
        switch (in_.next() % 7) {
            case 0: {
                const Held f = operand(), g = operand(), h = operand();
                const Vorna_Edge e = lib::ite(f.lib, g.lib, h.lib);
                keep({vorna::raw::bdd(session(), e), Table::ite(f.table, g.table, h.table), e}, "raw::bdd of Vorna_ITE");
                break;
            }
            case 1: {
                const Held f = operand();
                const Table t = f.table.exists(in_.belowInt(kNames));
                keep({vorna::raw::bdd(session(), lib::ofTable(t)), t, lib::ofTable(t)}, "raw::bdd of a table");
                break;
            }
            case 2:
                require(vorna::raw::bdd(session(), vorna_termNull).is_null() && vorna::raw::edge(Bdd()).node == nullptr,
                        "the null edge and the empty Bdd");
                break;
            case 3: case 4: transfer(); break;
            case 5: sh_.libraryGeneration(); break;
            default:
                if (sh_.ended.empty()) break;
                expectThrow(Misuse::Logic, "raw::edge of a handle of an ended session",
                            [&] { (void)vorna::raw::edge(sh_.ended[in_.below(sh_.ended.size())]); });
                break;
        }
    }

    // A function of another session, through the library: the variables
    // this session lacks are made last, in the library's order.
    void transfer() {
        World *other = otherWorld();
        if (other == nullptr) return;
        const Held f = other->operand();
        const std::vector<int> before = all();
        const long reorderings = session().statistics().reorderings;
        note("a function of another session through the library");
        const Bdd r = vorna::raw::bdd(session(), in_.coin() ? vorna::raw::edge(f.bdd) : f.lib);
        std::vector<int> want = before;
        for (int k : supportOf(f.table))
            if (std::find(before.begin(), before.end(), k) == before.end()) want.push_back(k);
        std::sort(want.begin() + static_cast<long>(before.size()), want.end());
        require(sameOrder(want, reorderings), "raw::bdd: the missing variables are not made last in the library's order");
        require(!(r == f.bdd), "== of handles of two sessions");
        keep({r, f.table, f.lib}, "raw::bdd of another session's function");
    }

    // The order is `want`, unless a sift ran since `reorderings` (an
    // automatic one inside the operation): then it holds its variables.
    bool sameOrder(std::vector<int> want, long reorderings) {
        if (session().statistics().reorderings == reorderings) return all() == want;
        std::vector<int> got = all();
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        return got == want;
    }

    // ---- the further operations -------------------------------------------------

    // A map of variables to variables (rename) or to any functions
    // (compose); now and then a variable twice, or a non-variable where a
    // variable is needed, which must throw.
    struct Map {
        std::vector<std::pair<Bdd, Bdd>> pairs;
        std::vector<std::pair<int, Table>> byKey;  // x0 .. x9 only
        std::vector<std::pair<int, Vorna_Edge>> libPairs;
        std::vector<Kept> images;  // what the session keeps for the map's number
        bool refused = false;
        bool deep = false;  // a variable of x0 .. x9 renamed to a further one
    };

    Map pickMap(bool variablesOnly) {
        Map m;
        std::vector<int> keys;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const Held key = variableOperand();
            const Held image = variablesOnly ? variableOperand() : operand();
            const int k = keyOfOperand(key), v = keyOfOperand(image);
            const bool extraImage = v >= 0 && isExtraKey(v);
            if (k < 0 || (variablesOnly && v < 0) || std::find(keys.begin(), keys.end(), k) != keys.end()) m.refused = true;
            keys.push_back(k);
            m.pairs.emplace_back(key.bdd, image.bdd);
            if (k >= 0 && !isExtraKey(k)) m.byKey.emplace_back(k, image.table);
            m.libPairs.emplace_back(k, image.lib);
            if (!(image.bdd == key.bdd))
                m.images.push_back(Kept{image.bdd, extraImage ? std::nullopt : std::optional<Table>(image.table)});
            if (k >= 0 && !isExtraKey(k) && extraImage) m.deep = true;
        }
        return m;
    }

    // Literals of variables; now and then one variable with both values, or
    // a non-variable, which must throw.
    struct Literals {
        std::vector<vorna::Literal> list;
        Table conjunction = kTrue;
        Vorna_Edge lib = vorna_termTrue;
        std::vector<std::pair<int, bool>> byKey;
        bool bad = false;
    };

    Literals pickLiterals() {
        Literals l;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const Held x = variableOperand();
            const bool value = in_.coin();
            const int k = keyOfOperand(x);
            if (k < 0) l.bad = true;
            for (const auto &p : l.byKey) l.bad = l.bad || (p.first == k && p.second != value);
            l.list.push_back(vorna::Literal{x.bdd, value});
            l.byKey.emplace_back(k, value);
            if (k < 0) continue;
            const Vorna_Edge v = lib::variable(k);
            l.lib = lib::conj(l.lib, value ? v : lib::negate(v));
            if (!isExtraKey(k)) l.conjunction = conj(l.conjunction, value ? variableTable(k) : ~variableTable(k));
        }
        return l;
    }
    static bool anyExtra(const Literals &l) {
        return std::any_of(l.byKey.begin(), l.byKey.end(), [](const auto &p) { return isExtraKey(p.first); });
    }

    void transform() {
        ++interned_;
        const Held f = operand();
        switch (in_.next() % 4) {
            case 0: substitution(f, true); break;
            case 1: substitution(f, false); break;
            case 2: cubeOfLiterals(); break;
            default: cofactorByLiterals(f); break;
        }
    }

    void cubeOfLiterals() {
        const Literals l = pickLiterals();
        if (l.bad || l.list.empty()) {
            expectThrow(Misuse::Argument, "cube of bad literals", [&] { (void)vorna::cube(l.list); });
            return;
        }
        if (anyExtra(l)) {
            keepDeep(Deep{vorna::cube(l.list), l.lib}, "cube of further variables");
            return;
        }
        keep({vorna::cube(l.list), l.conjunction, l.lib}, "cube");
    }

    void cofactorByLiterals(const Held &f) {
        const Literals l = pickLiterals();
        if (l.bad) {
            expectThrow(Misuse::Argument, "cofactor by bad literals", [&] { (void)vorna::cofactor(f.bdd, l.list); });
            return;
        }
        Table want = f.table;
        Vorna_Edge e = f.lib;
        for (const auto &[k, value] : l.byKey) {
            if (!isExtraKey(k)) want = want.restrict(k, value);
            e = lib::restrict(e, k, value);
        }
        keep({vorna::cofactor(f.bdd, l.list), want, e}, "cofactor");
    }

    void substitution(const Held &f, bool variablesOnly) {
        Map m = pickMap(variablesOnly);
        const char *what = variablesOnly ? "rename" : "compose with a map";
        auto run = [&] { return variablesOnly ? vorna::rename(f.bdd, m.pairs) : vorna::compose(f.bdd, m.pairs); };
        if (m.refused) {
            expectThrow(Misuse::Argument, what, [&] { (void)run(); });
            return;
        }
        // The session keeps the images for the map's number, from before it
        // runs the operation.
        for (Kept &k : m.images) arguments_.push_back(std::move(k));
        Bdd r = run();
        const Vorna_Edge e = lib::substitute(f.lib, m.libPairs);
        if (m.deep) {
            keepDeep(Deep{std::move(r), e}, "rename to further variables");
            return;
        }
        keep({std::move(r), substitute(f.table, m.byKey), e}, what);
    }

    void careSet() {
        const Held f = operand(), care = operand();
        switch (in_.next() % 6) {
            case 0: case 1: {
                const Table want = care.table == kFalse ? f.table : constrained(f.table, care.table, order(), 0);
                keep({vorna::constrain(f.bdd, care.bdd), want, lib::ofTable(want)}, "constrain");
                break;
            }
            case 2: case 3: restrictToCare(f, care); break;
            case 4: keep({vorna::diff(f.bdd, care.bdd), conj(f.table, ~care.table), lib::conj(f.lib, lib::negate(care.lib))}, "diff"); break;
            default: {
                const bool named = in_.coin();
                keep({named ? vorna::xnor(f.bdd, care.bdd) : vorna::biimp(f.bdd, care.bdd), ~exor(f.table, care.table),
                      lib::negate(lib::exor(f.lib, care.lib))},
                     named ? "xnor" : "biimp");
                break;
            }
        }
    }

    // restrict has no one answer: it agrees with f on the care set, is f
    // for an empty one, and depends on no variable f does not depend on.
    void restrictToCare(const Held &f, const Held &care) {
        const Bdd r = vorna::restrict(f.bdd, care.bdd);
        const Table t = Reader().of(r);
        require(conj(t, care.table) == conj(f.table, care.table), "restrict: another function on the care set");
        require(care.table != kFalse || t == f.table, "restrict with an empty care set is not f");
        for (int k = 0; k < kNames; ++k)
            require(!dependsOn(t, k) || dependsOn(f.table, k), "restrict: depends on a variable f does not");
        keep({r, t, lib::ofTable(t)}, "restrict");
    }

    void countOverSet() {
        const Held f = operand();
        switch (in_.next() % 5) {
            case 0: {
                const Held g = operand();
                require(vorna::leq(f.bdd, g.bdd) == (conj(f.table, ~g.table) == kFalse), "leq");
                break;
            }
            case 1: {
                const std::uint64_t paths = pathsToTrue(f.table, order(), 0);
                require(vorna::path_count(f.bdd) == static_cast<double>(paths), "path_count");
                require(vorna::path_count_exact(f.bdd) == std::to_string(paths), "path_count_exact");
                break;
            }
            case 2: case 3: countOver(f, cube(), in_.coin()); break;
            default: pickOver(f, cube()); break;
        }
    }

    void countOver(const Held &f, const HeldCube &c, bool exact) {
        const std::vector<int> support = supportOf(f.table);
        if (!std::includes(c.keys.begin(), c.keys.end(), support.begin(), support.end())) {
            expectThrow(Misuse::Argument, "a count over a set without a variable of f", [&] {
                exact ? (void)vorna::satcount_exact(f.bdd, c.cube) : (void)vorna::satcount(f.bdd, c.cube);
            });
            return;
        }
        const int shift = static_cast<int>(c.keys.size()) - kNames;
        if (exact) {
            require(vorna::satcount_exact(f.bdd, c.cube) == decimal(f.table.count(), shift), "satcount_exact over a set");
        } else {
            require(vorna::satcount(f.bdd, c.cube) == std::ldexp(static_cast<double>(f.table.count()), shift),
                    "satcount over a set");
        }
    }

    // Every variable of the set, from the root down, with values that some
    // values of the others extend to a satisfying assignment.
    void pickOver(const Held &f, const HeldCube &c) {
        const std::optional<std::vector<vorna::Literal>> got = vorna::pick_one(f.bdd, c.cube);
        if (f.table == kFalse) {
            require(!got.has_value(), "pick_one over a set of false");
            return;
        }
        require(got.has_value() && got->size() == c.keys.size(), "pick_one over a set: not every variable");
        Table rest = f.table;
        int last = -1;
        for (const vorna::Literal &l : *got) {
            const int k = keyOf(l.var.var_name());
            require(std::binary_search(c.keys.begin(), c.keys.end(), k) && positionOf(k) > last,
                    "pick_one over a set: not its variables from the root down");
            last = positionOf(k);
            if (!isExtraKey(k)) rest = rest.restrict(k, l.value);
        }
        require(rest != kFalse, "pick_one over a set: no satisfying assignment");
    }

    // Image and preimage over pairs of distinct variables; now and then
    // lists of different lengths, a variable twice, a non-variable or a
    // variable of another session, which must throw.
    void imageStep() {
        interned_ += 2;
        const Held states = operand(), relation = operand();
        std::vector<int> pool = order();
        for (std::size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[in_.below(i)]);
        std::vector<int> cur, nxt;
        for (std::size_t i = in_.below(pool.size() / 2 + 1); i > 0; --i) {
            cur.push_back(pool[2 * i - 2]);
            nxt.push_back(pool[2 * i - 1]);
        }
        std::vector<Bdd> current, next;
        for (std::size_t i = 0; i < cur.size(); ++i) {
            current.push_back(variable(cur[i]));
            next.push_back(variable(nxt[i]));
        }
        const unsigned b = in_.next();
        const bool backwards = (b & 1u) != 0;
        auto run = [&] {
            return backwards ? vorna::rel_prev(states.bdd, relation.bdd, current, next)
                             : vorna::rel_next(states.bdd, relation.bdd, current, next);
        };
        if (!current.empty() && b % 8 >= 2 && b % 8 < 6) {
            World *other = otherWorld();
            if (b % 8 == 5 && (other == nullptr || other->all().empty())) return;
            if (b % 8 == 2) next.pop_back();
            if (b % 8 == 3) next[0] = current[0];
            if (b % 8 == 4) current[0] = ~current[0];
            if (b % 8 == 5) next[0] = other->session().var_at(0);
            expectThrow(Misuse::Argument, "an image step over bad variable lists", [&] { (void)run(); });
            return;
        }
        keep({run(), imageOf(states.table, relation.table, cur, nxt, backwards),
              libImageOf(states.lib, relation.lib, cur, nxt, backwards)},
             backwards ? "rel_prev" : "rel_next");
    }

    // exists current. states & relation, next renamed to current; or
    // exists next. states[current -> next] & relation.
    static Table imageOf(const Table &states, const Table &relation, const std::vector<int> &cur,
                         const std::vector<int> &nxt, bool backwards) {
        std::vector<std::pair<int, Table>> rename;
        for (std::size_t i = 0; i < cur.size(); ++i)
            rename.emplace_back(backwards ? cur[i] : nxt[i], variableTable(backwards ? nxt[i] : cur[i]));
        if (backwards) return quantified(conj(substitute(states, rename), relation), nxt, false);
        return substitute(quantified(conj(states, relation), cur, false), rename);
    }
    static Vorna_Edge libImageOf(Vorna_Edge states, Vorna_Edge relation, const std::vector<int> &cur,
                                 const std::vector<int> &nxt, bool backwards) {
        std::vector<std::pair<int, Vorna_Edge>> rename;
        for (std::size_t i = 0; i < cur.size(); ++i)
            rename.emplace_back(backwards ? cur[i] : nxt[i], lib::variable(backwards ? nxt[i] : cur[i]));
        if (backwards) return lib::quantify(lib::conj(lib::substitute(states, rename), relation), nxt, false);
        return lib::substitute(lib::quantify(lib::conj(states, relation), cur, false), rename);
    }

    // ---- files ----------------------------------------------------------------

    // Files: saved in one session, loaded in the same or another one
    // (variables by name, the missing ones made last in the file's
    // order), and damaged.
    void files() {
        switch (in_.next() % 5) {
            case 0: save(); break;
            case 1: case 2: load(); break;
            case 3: loadDamaged(); break;
            default: saveForeign(); break;
        }
    }

    void save() {
        std::vector<std::pair<std::string, Bdd>> roots;
        SavedFile file;
        std::vector<int> vars;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const std::string name = "r" + std::to_string(roots.size());
            if (in_.next() % 4 == 0 && !deep_.empty()) {
                const Deep &d = deep_[in_.below(deep_.size())];
                roots.emplace_back(name, d.bdd);
                file.roots.emplace_back(name, d.lib);
                file.tables.emplace_back(std::nullopt);
                for (const std::string &v : lib::support(d.lib)) vars.push_back(keyOf(v));
                continue;
            }
            const Held f = operand();
            roots.emplace_back(name, f.bdd);
            file.roots.emplace_back(name, f.lib);
            file.tables.emplace_back(f.table);
            for (int k : supportOf(f.table)) vars.push_back(k);
        }
        std::sort(vars.begin(), vars.end(), [&](int a, int b) { return positionOf(a) < positionOf(b); });
        vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
        file.vars = vars;
        std::ostringstream out;
        vorna::save(out, roots);
        file.bytes = out.str();
        if (sh_.files.size() == kFileLimit) sh_.files.erase(sh_.files.begin());
        sh_.files.push_back(std::move(file));
    }

    // Roots of two sessions cannot go into one file.
    void saveForeign() {
        World *other = otherWorld();
        if (other == nullptr) return;
        const std::vector<std::pair<std::string, Bdd>> roots{{"a", operand().bdd}, {"b", other->operand().bdd}};
        std::ostringstream out;
        expectThrow(Misuse::Argument, "save of Bdds of two sessions", [&] { vorna::save(out, roots); });
    }

    void load() {
        if (sh_.files.empty()) return;
        const SavedFile file = sh_.files[in_.below(sh_.files.size())];
        std::istringstream in(file.bytes);
        std::vector<int> want = all();
        for (int k : file.vars)
            if (std::find(want.begin(), want.end(), k) == want.end()) want.push_back(k);
        const long reorderings = session().statistics().reorderings;
        note("a file loaded");
        const std::vector<std::pair<std::string, Bdd>> got = vorna::load(session(), in);
        require(sameOrder(want, reorderings), "load: the missing variables are not made last in the file's order");
        require(got.size() == file.roots.size(), "load: another number of roots");
        for (std::size_t i = 0; i < got.size(); ++i) {
            require(got[i].first == file.roots[i].first, "load: a root of another name");
            if (file.tables[i].has_value()) {
                keep({got[i].second, *file.tables[i], file.roots[i].second}, "load");
            } else {
                keepDeep(Deep{got[i].second, file.roots[i].second}, "load of further variables");
            }
        }
    }

    // A damaged file throws vorna::file_error, and the session stays as it
    // was.
    void loadDamaged() {
        if (sh_.files.empty()) return;
        std::string bytes = sh_.files[in_.below(sh_.files.size())].bytes;
        const std::size_t at = in_.below(bytes.size());
        const bool truncated = in_.coin();
        if (truncated) {
            bytes.resize(at);
        } else {
            bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + in_.below(255)));
        }
        const int vars = session().var_count(), nodes = session().nodes();
        std::istringstream in(bytes);
        try {
            (void)vorna::load(session(), in);
            finding("load of a damaged file: no exception");
        } catch (const vorna::file_error &) {
        } catch (const vorna::memory_limit_error &e) {
            // A length field damaged past what the memory limit leaves is
            // refused for the memory, before the bytes are read.
            if (truncated || at < 9 || at >= 17 || std::string(e.what()).find("the file announces") == std::string::npos)
                finding(std::string("load of a damaged file: ") + e.what());
        } catch (const std::exception &e) {
            finding(std::string("load of a damaged file: threw ") + typeid(e).name() + " (" + e.what() + ")");
        }
        require(session().var_count() == vars && session().nodes() == nodes, "a damaged file changed the session");
    }

    // ---- misuse -------------------------------------------------------------------

    // One use of a handle that holds no function of a live session.
    void useBad(const Bdd &bad, const char *what) {
        unsigned b = in_.next() % 18;
        if ((b == 13 || b == 14) && all().empty()) b = 0;
        // The good operands first: at the memory limit even they may be refused.
        const Bdd one = session().one(), zero = session().zero();
        const Bdd x = b == 13 || b == 14 ? variable(all().front()) : Bdd();
        auto use = [&] {
            switch (b) {
                case 0: (void)~bad; break;
                case 1: (void)bad.satcount(3); break;
                case 2: (void)bad.support(); break;
                case 3: (void)bad.is_one(); break;
                case 4: (void)bad.exists(Cube()); break;
                case 5: (void)bad.pick_one(2); break;
                case 6: bad.for_each_cube([](const std::vector<vorna::Literal> &) {}); break;
                case 7: (void)bad.node_count(); break;
                case 8: (void)(bad & one); break;
                case 9: (void)(zero | bad); break;
                case 10: (void)vorna::ite(one, bad, zero); break;
                case 11: (void)Cube{bad}; break;
                case 12: (void)vorna::and_exists(one, bad, Cube()); break;
                case 13: (void)one.compose(x, bad); break;
                case 14: (void)bad.restrict(x, true); break;
                case 15: (void)bad.low(); break;
                case 16: (void)bad.negated(); break;
                default: (void)bad.node_id(); break;
            }
        };
        expectThrow(Misuse::Logic, what, use);
    }

    // Handles of ended sessions: stale, whatever sessions live now.
    void useEnded() {
        if (sh_.ended.empty()) return;
        const Bdd &old = sh_.ended[in_.below(sh_.ended.size())];
        const Bdd copy = old;  // copying it is harmless
        require(!old.is_live() && !copy.is_live() && !copy.is_null() && !copy.belongs_to(session()),
                "a handle of an ended session");
        if (in_.coin()) {
            const Bdd one = session().one();
            expectThrow(Misuse::Logic, "== with a handle of an ended session", [&] { (void)(old == one); });
            return;
        }
        useBad(old, "a handle of an ended session");
    }

    // Non-empty cubes of ended sessions.
    void useEndedCube() {
        if (sh_.endedCubes.empty()) return;
        const Cube &old = sh_.endedCubes[in_.below(sh_.endedCubes.size())];
        const Held f = operand();
        switch (in_.next() % 7) {
            case 0: expectThrow(Misuse::Logic, "exists of an ended cube", [&] { (void)f.bdd.exists(old); }); break;
            case 1: expectThrow(Misuse::Logic, "forall of an ended cube", [&] { (void)f.bdd.forall(old); }); break;
            case 2:
                expectThrow(Misuse::Logic, "and_exists of an ended cube", [&] { (void)and_exists(f.bdd, f.bdd, old); });
                break;
            case 3: expectThrow(Misuse::Logic, "variables of an ended cube", [&] { (void)old.variables(); }); break;
            case 4: expectThrow(Misuse::Logic, "positions of an ended cube", [&] { (void)old.positions(); }); break;
            case 5: expectThrow(Misuse::Logic, "satcount over an ended cube", [&] { (void)vorna::satcount(f.bdd, old); }); break;
            default: expectThrow(Misuse::Logic, "as_bdd of an ended cube", [&] { (void)old.as_bdd(); }); break;
        }
    }

    // Handles and cubes of another live session: std::invalid_argument
    // wherever they meet this session's, and never equal.
    void useForeign() {
        World *other = otherWorld();
        if (other == nullptr) return;
        const Held g = operand(), f = other->operand();
        require(!(f.bdd == g.bdd) && f.bdd != g.bdd && !f.bdd.belongs_to(session()), "== of handles of two sessions");
        const Bdd x = all().empty() ? Bdd() : variable(all_[in_.below(all_.size())]);
        const Bdd y = other->all().empty() ? Bdd() : other->session().var_at(0);
        const unsigned b = in_.next() % 20;
        if ((b >= 10 && b < 16 && (x.is_null() || y.is_null())) || ((b == 16 || b == 17) && y.is_null())) return;
        auto use = [&] {
            switch (b) {
                case 0: (void)(g.bdd & f.bdd); break;
                case 1: (void)(f.bdd ^ g.bdd); break;
                case 2: (void)vorna::ite(g.bdd, g.bdd, f.bdd); break;
                case 3: (void)g.bdd.implies(f.bdd); break;
                case 4: (void)vorna::constrain(g.bdd, f.bdd); break;
                case 5: (void)vorna::leq(f.bdd, g.bdd); break;
                case 6: (void)vorna::node_count({g.bdd, f.bdd}); break;
                case 7: (void)vorna::and_exists(g.bdd, f.bdd, Cube()); break;
                case 8: (void)vorna::make_node(f.bdd, g.bdd, g.bdd); break;
                case 9: (void)vorna::restrict(g.bdd, f.bdd); break;
                case 10: (void)g.bdd.restrict(y, true); break;
                case 11: (void)g.bdd.compose(x, f.bdd); break;
                case 12: (void)Cube{x, y}; break;
                case 13: (void)vorna::cofactor(g.bdd, {vorna::Literal{x, true}, vorna::Literal{y, false}}); break;
                case 14: (void)vorna::rename(g.bdd, {{x, y}}); break;
                case 15: (void)vorna::rel_next(g.bdd, g.bdd, {x}, {y}); break;
                case 16: (void)g.bdd.exists(Cube{y}); break;
                case 17: (void)vorna::satcount(g.bdd, Cube{y}); break;
                case 18: (void)session().position(f.bdd); break;
                default: session().group({f.bdd, f.bdd}); break;
            }
        };
        expectThrow(Misuse::Argument, "handles of two sessions", use);
        if (!y.is_null() && !x.is_null()) {
            const Cube mine{x};
            require(!mine.contains(y), "Cube::contains of another session's variable");
        }
    }

    void misuse() {
        switch (in_.next() % 10) {
            case 0: useBad(Bdd(), "an empty Bdd"); break;
            case 1: useEnded(); break;
            case 2: case 3: useForeign(); break;
            case 4: {
                const int p = in_.coin() ? -1 - in_.belowInt(3) : session().var_count() + in_.belowInt(3);
                expectThrow(Misuse::Range, "var_at out of range", [&] { (void)session().var_at(p); });
                break;
            }
            case 5:
                require(Bdd() != session().one() && Bdd() == Bdd() && !Bdd().is_live() && !Bdd().belongs_to(session()) &&
                            Bdd().hash() == 0,
                        "an empty Bdd compared");
                break;
            case 6: useEndedCube(); break;
            case 7: {
                const Held f = operand();
                if (keyOfOperand(f) < 0)
                    expectThrow(Misuse::Argument, "Session::position of a non-variable", [&] { (void)session().position(f.bdd); });
                break;
            }
            default: checkVariables(); break;
        }
    }

    void checkVariables() {
        const std::vector<std::string> names = session().var_names();
        require(names.size() == all().size(), "Session::var_names");
        for (std::size_t p = 0; p < all_.size(); p += 1 + (all_.size() > 64 ? in_.below(64) : 0)) {
            const int k = all_[p];
            require(names[p] == nameOf(k), "Session::var_names: not the order");
            const Bdd v = session().var_at(static_cast<int>(p));
            require(v == variable(k) && v.var_name() == nameOf(k) && session().position(v) == static_cast<int>(p), "var_at");
            require(*session().find(nameOf(k)) == v, "Session::find of a variable");
        }
    }

    void restartOrVerify() {
        if (in_.next() % 4 == 0) {
            restart();
        } else {
            checkVariables();
        }
    }

    // ---- diagrams thousands of levels deep -------------------------------------

    // The further variables from the root down.
    std::vector<int> extraOrder() const {
        std::vector<int> ys;
        for (int k : all())
            if (isExtraKey(k)) ys.push_back(k);
        return ys;
    }

    Deep deepOperand() {
        const unsigned b = in_.next();
        if (b % 4 != 0 && !deep_.empty()) {
            const Deep &d = deep_[b / 4 % deep_.size()];
            return b % 8 == 1 ? Deep{~d.bdd, lib::negate(d.lib)} : d;
        }
        const Held h = operand();
        return Deep{h.bdd, h.lib};
    }

    void checkDeep(const Deep &d, const char *what) {
        if (d.bdd.is_null() || !d.bdd.is_live() || !d.bdd.belongs_to(session()))
            finding(std::string(what) + ": an empty, stale or foreign result");
        if (!lib::same(vorna::raw::edge(d.bdd), d.lib)) finding(std::string(what) + ": raw::edge differs from the library's own result");
        if (!lib::same(Reader().rebuilt(d.bdd), d.lib)) finding(std::string(what) + ": the node view differs from the library");
        if (++results_ % 4 == 0 && !(vorna::raw::bdd(session(), d.lib) == d.bdd))
            finding(std::string(what) + ": raw::bdd of the library's edge is another function");
    }

    void keepDeep(Deep d, const char *what) {
        restoreStackBounds();
        checkDeep(d, what);
        if (deep_.size() < kDeepLimit) {
            deep_.push_back(std::move(d));
        } else {
            deep_[in_.below(deep_.size())] = std::move(d);
        }
    }

    void deep() {
        const unsigned which = in_.peekForTrace();
        if (tracing()) std::fprintf(stderr, "  deep %u, %zu library nodes\n", which % 8, static_cast<std::size_t>(vornaNodeTable.num));
        switch (in_.next() % 8) {
            case 0: case 1: chain(); break;
            case 2: case 3: combineDeep(); break;
            case 4: quantifyDeep(); break;
            case 5: substituteDeep(); break;
            case 6: countDeep(); break;
            default: evalDeep(); break;
        }
    }

    // A chain of literals of the further variables, in the order, joined
    // by conjunctions and disjunctions (now and then an exclusive or), made
    // from the bottom up: one node per level.
    void chain() {
        const std::vector<int> ys = extraOrder();
        if (ys.size() < 2) return;
        // Automatic sifts of thousands of levels would take most of the time.
        const std::size_t deepest = session().reordering() ? 300 : kDeepest;
        const std::size_t length = std::min({ys.size(), deepest, in_.coin() ? kDeepest : std::size_t(2) << in_.below(12)});
        const std::size_t at = in_.below(ys.size() - length + 1);
        Draw draw(in_.next());
        const int last = ys[at + length - 1];
        Bdd acc = variable(last);
        Vorna_Edge e = lib::variable(last);
        for (std::size_t i = at + length - 1; i-- > at;) {
            const bool positive = draw(2) == 0;
            const Bdd x = positive ? variable(ys[i]) : ~variable(ys[i]);
            const Vorna_Edge v = positive ? lib::variable(ys[i]) : lib::negate(lib::variable(ys[i]));
            switch (draw(16)) {
                case 0: acc = x ^ acc; e = lib::exor(v, e); break;
                case 1: case 2: case 3: case 4: case 5: case 6: case 7: acc = x & acc; e = lib::conj(v, e); break;
                default: acc = x | acc; e = lib::disj(v, e); break;
            }
        }
        note(length >= 1000 ? "a chain of 1000 levels or more" : "a chain of fewer than 1000 levels");
        keepDeep(Deep{std::move(acc), e}, "a chain of further variables");
    }

    // Two deep diagrams joined: the recursion goes through every level, on
    // the session's own stacks.
    void combineDeep() {
        const Deep f = deepOperand(), g = deepOperand();
        switch (in_.next() % 4) {
            case 0: keepDeep(Deep{f.bdd & g.bdd, lib::conj(f.lib, g.lib)}, "& of deep diagrams"); break;
            case 1: keepDeep(Deep{f.bdd | g.bdd, lib::disj(f.lib, g.lib)}, "| of deep diagrams"); break;
            case 2: keepDeep(Deep{f.bdd ^ g.bdd, lib::exor(f.lib, g.lib)}, "^ of deep diagrams"); break;
            default: {
                const Deep h = deepOperand();
                keepDeep(Deep{vorna::ite(f.bdd, g.bdd, h.bdd), lib::ite(f.lib, g.lib, h.lib)}, "ite of deep diagrams");
                break;
            }
        }
    }

    // Quantification over some further variables (and x0 .. x9), where the
    // library's walks stay small.
    void quantifyDeep() {
        ++interned_;
        const Deep f = deepOperand();
        const HeldCube c = cube();
        if (!lib::walkable(f.lib, c.keys)) return;
        const bool universal = in_.coin();
        keepDeep(Deep{universal ? f.bdd.forall(c.cube) : f.bdd.exists(c.cube), lib::quantify(f.lib, c.keys, universal)},
                 universal ? "forall over a deep diagram" : "exists over a deep diagram");
    }

    void substituteDeep() {
        ++interned_;
        const Deep f = deepOperand();
        const Held x = variableOperand();
        const int k = keyOfOperand(x);
        if (k < 0 || !lib::walkable(f.lib, {k})) return;
        if (in_.coin()) {
            const bool value = in_.coin();
            keepDeep(Deep{f.bdd.restrict(x.bdd, value), lib::restrict(f.lib, k, value)}, "restrict of a deep diagram");
            return;
        }
        const Deep g = deepOperand();
        if (!(g.bdd == x.bdd)) arguments_.push_back(Kept{g.bdd, std::nullopt});
        keepDeep(Deep{f.bdd.compose(x.bdd, g.bdd), lib::compose(f.lib, k, g.lib)}, "compose of a deep diagram");
    }

    // Exact counts over the positions, from the library's nodes, and the
    // paths and nodes of the diagram, from the node view.
    void countDeep() {
        const Deep f = deepOperand();
        int deepest = -1;
        for (const std::string &name : lib::support(f.lib)) deepest = std::max(deepest, positionOf(keyOf(name)));
        const int n = in_.coin() ? session().var_count() : in_.belowInt(session().var_count() + 1);
        if (deepest >= n) {
            expectThrow(Misuse::Argument, "a count of a deep diagram over too few variables",
                        [&] { (void)f.bdd.satcount_exact(n); });
        } else {
            std::size_t support = 0;
            const Natural s = lib::satisfying(f.lib, support);
            require(f.bdd.satcount_exact(n) == s.shifted(static_cast<std::size_t>(n) - support).decimal(),
                    "satcount_exact of a deep diagram");
        }
        std::unordered_map<std::uint64_t, Natural> paths;
        require(vorna::path_count_exact(f.bdd) == pathsOf(f.bdd, false, paths).decimal(), "path_count_exact of a deep diagram");
        std::unordered_set<std::uint64_t> nodes;
        for (const auto &entry : paths) nodes.insert(entry.first >> 1);
        require(static_cast<int>(nodes.size()) == f.bdd.node_count(), "node_count of a deep diagram");
    }

    // Paths to true of the diagram without complement edges, read through
    // the node view: an edge's mark flips what its paths reach.
    static Natural pathsOf(const Bdd &root, bool flip, std::unordered_map<std::uint64_t, Natural> &memo) {
        std::vector<std::pair<Bdd, bool>> stack{{root, flip}};
        auto keyOfEdge = [](const Bdd &b, bool neg) { return std::uint64_t{b.node_id()} << 1 | ((b.negated() != neg) ? 1u : 0u); };
        while (!stack.empty()) {
            const auto [b, neg] = stack.back();
            const std::uint64_t key = keyOfEdge(b, neg);
            if (memo.count(key) != 0) {
                stack.pop_back();
                continue;
            }
            if (b.is_constant()) {
                memo[key] = Natural(b.negated() != neg ? 0 : 1);
                stack.pop_back();
                continue;
            }
            const bool inner = b.negated() != neg;
            const Bdd lo = b.low(), hi = b.high();
            const auto l = memo.find(keyOfEdge(lo, inner)), h = memo.find(keyOfEdge(hi, inner));
            if (l != memo.end() && h != memo.end()) {
                Natural sum = l->second;
                sum += h->second;
                memo[key] = sum;
                stack.pop_back();
                continue;
            }
            if (l == memo.end()) stack.emplace_back(lo, inner);
            if (h == memo.end()) stack.emplace_back(hi, inner);
        }
        return memo[keyOfEdge(root, flip)];
    }

    void evalDeep() {
        const Deep f = deepOperand();
        std::vector<bool> values(all().size());
        Draw draw(in_.next());
        for (std::size_t p = 0; p < values.size(); ++p) values[p] = draw(2) == 0;
        const bool want = lib::eval(f.lib, [&](const std::string &name) { return values[static_cast<std::size_t>(positionOf(keyOf(name)))]; });
        require(f.bdd.eval(values) == want, "eval of a deep diagram");
        std::vector<Bdd> roots{f.bdd};
        for (const Deep &d : deep_) roots.push_back(d.bdd);
        require(vorna::node_count(roots) >= f.bdd.node_count(), "node_count of several diagrams");
    }

    void verifyDeep() {
        for (const Deep &d : deep_) {
            if (!d.bdd.is_live()) finding("a deep diagram's handle is not live");
            if (!lib::same(vorna::raw::edge(d.bdd), d.lib)) finding("a deep diagram changed its function");
        }
    }

    // ---- two sessions on two threads -------------------------------------------

    // What a thread did: a chain of operations on operands chosen before
    // it started, to be worked out in the tables and the library after.
    struct Batch {
        std::vector<Held> pool;  // copies made before the thread starts
        std::vector<std::array<std::size_t, 3>> steps;  // operand, operation, negated
        Bdd result;
        Vorna_Edge converted = vorna_termTrue;  // raw::edge of the result, from the thread
        bool limit = false;
        std::string error;
    };

    Batch batchFor(Draw &draw) {
        Batch b;
        for (std::size_t i = 0; i < 8; ++i) b.pool.push_back(pick(draw(2 + kNames + kSlots + bag_.size())));
        for (std::size_t n = 8 + draw(120); n > 0; --n) b.steps.push_back({draw(b.pool.size()), draw(3), draw(2)});
        return b;
    }

    // Runs on its own thread: this session only, and the library only
    // through raw::edge (which takes the library's lock).
    static void runBatch(Batch &b) {
        try {
            Bdd acc = b.pool[0].bdd;
            for (const auto &s : b.steps) {
                const Bdd g = s[2] != 0 ? ~b.pool[s[0]].bdd : b.pool[s[0]].bdd;
                acc = s[1] == 0 ? acc & g : s[1] == 1 ? acc | g : acc ^ g;
            }
            b.converted = vorna::raw::edge(acc);
            b.result = std::move(acc);
        } catch (const vorna::memory_limit_error &) {
            b.limit = true;
        } catch (const std::exception &e) {
            b.error = e.what();
        }
    }

    void checkBatch(Batch &b) {
        if (!b.error.empty()) finding("an operation on a thread: " + b.error);
        if (b.limit) {
            if (!limited_) finding("memory_limit_error without a limit, on a thread");
            arguments_.clear();  // the limit undid an operation
            return;
        }
        Held acc = b.pool[0];
        for (const auto &s : b.steps) {
            const Held g = s[2] != 0 ? negated(b.pool[s[0]]) : b.pool[s[0]];
            if (s[1] == 0) acc = Held{Bdd(), conj(acc.table, g.table), lib::conj(acc.lib, g.lib)};
            else if (s[1] == 1) acc = Held{Bdd(), disj(acc.table, g.table), lib::disj(acc.lib, g.lib)};
            else acc = Held{Bdd(), exor(acc.table, g.table), lib::exor(acc.lib, g.lib)};
        }
        require(lib::same(b.converted, acc.lib), "raw::edge on a thread differs from the library's own result");
        acc.bdd = b.result;
        keep(std::move(acc), "a chain of operations on a thread");
    }

    // This session on a thread of its own while another runs on this one.
    void threads() {
        World *other = otherWorld();
        if (other == nullptr || sh_.walks > 0) return;
        for (const auto &w : sh_.worlds)
            if (w && w->stopped()) return;
        Draw draw(in_.next());
        Batch mine = batchFor(draw), theirs = other->batchFor(draw);
        note("two sessions on two threads");
        sh_.threaded = true;
        std::thread worker([&theirs] { runBatch(theirs); });
        runBatch(mine);
        worker.join();
        sh_.threaded = false;
        other->checkBatch(theirs);
        checkBatch(mine);
        other->verify(true);
    }

    // ---- the check between operations ------------------------------------------

    void checkStatistics(const vorna::SessionStatistics &now) {
        require(now.cache_hits <= now.cache_lookups, "more cache hits than look-ups");
        require(now.generations == now.collections && now.generation_seconds == now.collection_seconds &&
                    now.moves == 0 && now.move_seconds == 0 && now.nodes_rebuilt == 0 && now.ite_cache_size == 0,
                "the deprecated statistics");
        // (peak_nodes is not checked: the nodes swaps make do not count in
        // it, so a new order can leave more nodes than the peak.)
        if (now.nodes != session().nodes() - 1 || now.block_size < now.nodes + 1)
            finding("the statistics of the nodes: nodes " + std::to_string(now.nodes) + ", Session::nodes " +
                    std::to_string(session().nodes()) + ", peak_nodes " + std::to_string(now.peak_nodes) +
                    ", block_size " + std::to_string(now.block_size));
        require(now.collections >= seen_.collections && now.restarts >= seen_.restarts &&
                    now.reorderings >= seen_.reorderings && now.reorder_swaps >= seen_.reorder_swaps &&
                    now.nodes_made >= seen_.nodes_made && now.cache_lookups >= seen_.cache_lookups,
                "a counter of the statistics went down");
        if (limited_) {
            require(now.memory_limit == limit_, "the statistics' memory limit");
            // Session::var makes a variable without asking the limit for
            // its name and table, the session numbers a cube or a map
            // without asking it for their bytes, and a sift's way back to a
            // block's best position takes records past the limit that the
            // store keeps, so these may take the session past its limit:
            // allowed for here, 256 bytes a variable (for at least 8: the
            // first variable reserves room for 16 of them), twice the variables
            // and 512 bytes for every step that may number a cube or a map,
            // and the most a sift held beyond its store.
            const auto vars = static_cast<std::size_t>(session().var_count());
            const std::size_t allowed = 256 * std::max<std::size_t>(vars, 8) + interned_ * (2 * vars + 512) + now.sift_peak_bytes;
            if (now.storage_bytes > now.memory_limit + allowed)
                finding("the session holds " + std::to_string(now.storage_bytes) + " bytes, past its limit of " +
                        std::to_string(now.memory_limit));
        }
    }

    // std::hash<Bdd> must not change while a handle holds the function:
    // the map's keys are found again after collections and new orders.
    void checkKeyed() {
        for (const auto &entry : keyed_)
            if (keyed_.count(entry.first) != 1) finding("unordered_map<Bdd>: a key is not found");
    }

    // ---- state ------------------------------------------------------------------

    Shared &sh_;
    Bytes &in_;
    std::size_t index_;
    std::optional<vorna::Session> session_;
    bool limited_ = false;
    std::size_t limit_ = 0;
    bool hookAtStart_ = false;
    vorna::SessionStatistics seen_;  // at the last check
    unsigned steps_ = 0;
    long results_ = 0;
    std::size_t interned_ = 0;  // steps that may have numbered a cube or a map
    int depth_ = 0;    // enumerations of this session under way
    int stopped_ = 0;  // safe-point hooks of this session running
    int hookMode_ = -1;
    Draw hookDraw_{0};
    long hookCalls_ = 0;
    // The order, read back from the session (see sync).
    mutable std::vector<int> all_;  // keys from the root down
    mutable std::vector<int> xs_;   // the keys of x0 .. x9 among them
    mutable std::unordered_map<int, int> posOf_;
    mutable int syncedVars_ = -1;
    mutable long syncedReorderings_ = -1;
    mutable int nextExtra_ = kNames;  // the key of the next further variable
    std::vector<std::vector<int>> groups_;  // keys of each group, from the root down
    std::array<Bdd, kNames> vars_;
    std::unordered_map<int, Bdd> extraVars_;  // by key
    std::array<Held, kSlots> slots_;
    std::vector<Held> bag_;
    std::vector<Held> crowd_;
    std::unordered_map<Bdd, Held> keyed_;
    std::vector<Deep> deep_;
    std::vector<HeldCube> cubes_;
    std::vector<Kept> arguments_;  // functions the session keeps for the maps it numbered
    std::vector<Kept> walked_;     // the functions the walks under way hold
};

void World::noteStatistics(const vorna::SessionStatistics &now) {
    if (now.restarts > seen_.restarts) note("an operation started again");
    if (now.reorderings > seen_.reorderings) note("a reordering");
    if (now.collections > seen_.collections) note("a collection");
    if (now.storage_bytes >= seen_.storage_bytes + (std::size_t{8} << 20)) note("a stack segment (storage grew by 8 MiB)");
    if (extraCount() >= 1000) note("a step with 1000 further variables or more");
}

void World::step(unsigned op) {
    if (tracing()) {
        const vorna::SessionStatistics st = session().statistics();
        static const auto t0 = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "%9.1f ms: session %zu step %u: op %u, %d variables, %d nodes, %zu bytes of %zu, %d in the library\n",
                     ms, index_, steps_, op % 40, session().var_count(), session().nodes(), st.storage_bytes, st.memory_limit,
                     vornaNodeTable.num);
    }
    switch (op % 40) {
        case 0: case 1: makeVariable(); break;
        case 2: case 3: combine(); break;
        case 4: accumulate(); break;
        case 5: restrictOne(); break;
        case 6: composeOne(); break;
        case 7: quantify(); break;
        case 8: andExists(); break;
        case 9: makeCube(); break;
        case 10: count(); break;
        case 11: pickOne(); break;
        case 12: evaluate(); break;
        case 13: enumerate(); break;
        case 14: collect(); break;
        case 15: reorder(); break;
        case 16: fortify(); break;
        case 17: case 18: shuffle(); break;
        case 19: inspect(); break;
        case 20: misuse(); break;
        case 21: keyed(); break;
        case 22: rawEdges(); break;
        case 23: case 24: transform(); break;
        case 25: careSet(); break;
        case 26: countOverSet(); break;
        case 27: imageStep(); break;
        case 28: files(); break;
        case 29: case 38: restartOrVerify(); break;
        case 30: crowd(); break;
        case 31: extras(); break;
        case 32: case 33: deep(); break;
        case 34: hooks(); break;
        case 35: threads(); break;
        default: sift(); break;
    }
    if (live()) verify(++steps_ % 4 == 0);
}

// Every handle's function, when `full` (every few steps) or when a
// collection or a reordering ran since the last check: new results are
// checked as they come.
void World::verify(bool full) {
    if (!live()) return;
    const vorna::SessionStatistics now = session().statistics();
    checkStatistics(now);
    noteStatistics(now);
    if (full || now.collections != seen_.collections || now.reorderings != seen_.reorderings) {
        Reader reader;
        forEachHeld([&](const Held &h) {
            if (!h.bdd.is_live()) finding("a held handle is not live");
            if (reader.of(h.bdd) != h.table) finding("a held handle changed its function");
            if (!lib::same(vorna::raw::edge(h.bdd), h.lib)) finding("a held handle's raw::edge is another function");
        });
        for (const Held &h : crowd_)
            if (reader.of(h.bdd) != h.table) finding("a handle of the crowd changed its function");
    }
    seen_ = now;
    sync();
    checkKeyed();
}

// ---- the sessions of one input ----------------------------------------------------

// Whether the library's invariant checker runs after this generation: one
// in 64 (its cost is linear in the library's tables and records, which a
// long run makes large).
bool libraryCheckDue() {
    static unsigned generations = 0;
    return generations++ % 64 == 0;
}

class Fuzz {
public:
    explicit Fuzz(Bytes &in) : sh_(in) {
        sh_.nested = [this] { step(); };
        sh_.libraryGeneration = [this] { libraryGeneration(); };
        for (std::size_t i = 0; i < kWorlds; ++i) sh_.worlds[i] = std::make_unique<World>(sh_, i);
        sh_.worlds[0]->begin();
    }
    Fuzz(const Fuzz &) = delete;
    Fuzz &operator=(const Fuzz &) = delete;

    void run() {
        while (!sh_.in.exhausted()) step();
        for (auto &w : sh_.worlds) w->finish();
        sh_.ended.clear();
        sh_.endedCubes.clear();
    }

private:
    // One operation in the current session, or a switch to another (begun
    // when it is not live).
    void step() {
        restoreStackBounds();
        const unsigned op = sh_.in.next();
        if (op % 40 == 39) {
            sh_.current = sh_.in.below(kWorlds);
            if (!sh_.worlds[sh_.current]->live()) sh_.worlds[sh_.current]->begin();
            return;
        }
        World &w = *sh_.worlds[sh_.current];
        if (!w.live()) {
            w.begin();
            return;
        }
        w.guardedStep(op);
    }

    // A new generation of the library in the middle of an input: an edge
    // of the old one is refused by raw::bdd, then every edge the model
    // keeps is refreshed and the rest collected.
    void libraryGeneration() {
        if (sh_.walks > 0) return;  // a walk's caller keeps edges of its own
        note("a generation of the library");
        World &w = *sh_.worlds[sh_.current];
        std::optional<Vorna_Edge> stale;
        forEachEdge([&](Vorna_Edge e) {
            if (!stale.has_value() && e.node->count != 0) stale = e;
        });
        Vorna_IncCounter();
        if (stale.has_value())
            expectThrow(Misuse::Logic, "raw::bdd of an edge of an old generation",
                        [&] { (void)vorna::raw::bdd(w.session(), *stale); });
        forEachEdge([](Vorna_Edge e) { Vorna_Fresh(e); });
        const int swept = vornaNodeTable.garbage;
        Vorna_Garbage();
        // A collection with nothing behind the boundary returns at once,
        // leaving the caches as they were.
        if (!libraryCheckDue()) return;
        const std::string report = vorna_test::checkInvariants(vornaNodeTable.garbage != swept);
        if (!report.empty()) finding("the library: " + report);
    }

    template <class Fn>
    void forEachEdge(Fn &&fn) {
        for (auto &w : sh_.worlds) {
            for (const Held &h : w->slots_) fn(h.lib);
            for (const Held &h : w->bag_) fn(h.lib);
            for (const Held &h : w->crowd_) fn(h.lib);
            for (const auto &entry : w->keyed_) fn(entry.second.lib);
            for (const Deep &d : w->deep_) fn(d.lib);
        }
        for (const SavedFile &f : sh_.files)
            for (const auto &root : f.roots) fn(root.second);
    }

    Shared sh_;
};

// Between inputs the library starts a new generation and collects
// everything the input made; its records must pass the invariant checker
// before and after, every 64th time (see libraryCheckDue).
void endOfInput() {
    const bool check = libraryCheckDue();
    std::string report = check ? vorna_test::checkInvariants(false) : std::string();
    if (!report.empty()) finding("the library: " + report);
    Vorna_IncCounter();
    const int swept = vornaNodeTable.garbage;
    Vorna_Garbage();
    report = check ? vorna_test::checkInvariants(vornaNodeTable.garbage != swept) : std::string();
    if (!report.empty()) finding("the library after its collection: " + report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    lib::start();
    {
        Bytes in(data, size);
        Fuzz fuzz(in);
        fuzz.run();
    }
    endOfInput();
    return 0;
}
