// Fuzzing the C++ layer: the input is decoded into operations on
// vorna::Session and vorna::Bdd, and every handle's function is checked
// against a truth table kept beside it.
//
// A session starts with tiny sizes (61 to 509 slots, caches of a few
// hundred entries), mostly with growth on and sometimes with a memory limit,
// so that generations, collections and moves to other sizes come within a
// few operations; sometimes with automatic sifting from a few dozen live
// nodes on, and with safe points every few steps, so that operations stop
// in the middle and start again.  Handles are made, copied, moved, swapped, assigned and
// dropped, kept in a fixed array, in a vector that grows and shrinks and in
// an unordered map keyed by Bdd.  The operations: the operators, ite,
// implies, restrict and compose of one variable, quantification over one
// variable and over cubes, and_exists, support, the counts, pick_one, eval,
// the cube enumeration (its callback runs further operations, and so makes
// handles while the walk holds its diagram), generations and collections
// asked for, new variable orders, sifts with random bounds, variable
// groups, fortify, raw edges wrapped, the inspections, a crowd of thousands
// of handles and thousands of further variables, and ending a session and
// starting the next.  Misuses are
// provoked on purpose: each must throw exactly the documented exception.
//
// The oracle: truth tables over the variables x0 .. x9 (made in any order),
// read back from the diagrams by walking their node records; the order, the
// node counts, the counts of satisfying assignments and the cubes are
// worked out from the tables alone.  Between two operations the library's
// records must pass the invariant checker.
//
// A finding aborts with a line "vorna_cpp_fuzz: <what>": a wrong function,
// a broken invariant, a misuse that does not throw what it should, or any
// other exception than vorna::memory_limit_error in a session with a memory
// limit (after which every handle must still hold its function).
//
// Input layout: the first session's options (five bytes), then one
// operation per byte, each followed by the bytes it needs.  A missing byte
// reads as 0, so every input decodes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "deprecated.h"
#include "invariants.h"
#include "truth_table.h"
#include "vorna.hpp"

namespace {

constexpr int kNames = 10;              // the variables x0 .. x9
constexpr std::size_t kSlots = 12;      // handles in a fixed array
constexpr std::size_t kBagLimit = 10;   // handles in a vector that grows and shrinks
constexpr std::size_t kKeyedLimit = 8;  // handles as keys of an unordered map
constexpr std::size_t kEndedLimit = 6;  // handles of ended sessions
constexpr std::size_t kCubeLimit = 6;
constexpr int kSubSteps = 4;            // operations run from inside one enumeration
constexpr std::size_t kFileLimit = 3;   // saved files, kept across sessions
constexpr std::size_t kCrowdLimit = 4096;  // handles in the crowd, a vector of thousands
constexpr std::size_t kExtraLimit = 4096;  // variables y0 .. beside x0 .. x9
using Table = vorna_test::PackedTable<kNames>;
using vorna::Bdd;
using vorna::Cube;

[[noreturn]] void finding(const std::string &what) {
    std::fprintf(stderr, "vorna_cpp_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void require(bool holds, const char *what) {
    if (!holds) finding(what);
}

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

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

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
bool dependsOn(const Table &t, int k) { return t.restrict(k, false) != t.restrict(k, true); }

struct TableHash {
    std::size_t operator()(const Table &t) const { return t.hash(); }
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

std::string nameOf(int k) { return "x" + std::to_string(k); }
int numberOfName(const char *name) { return std::atoi(name + 1); }
// The extra variables y0, y1, ...: no function of the model tests them;
// they are made once x0 .. x9 all are, so they lie below them in the order.
std::string extraName(int k) { return "y" + std::to_string(k); }
bool isExtra(const char *name) { return name[0] == 'y'; }

// satisfying * 2^shift in decimal digits; a negative shift divides a
// number it divides exactly.
std::string decimal(int satisfying, int shift) {
    if (shift < 0) return std::to_string(satisfying >> -shift);
    std::vector<int> digits;  // least significant first
    for (int s = satisfying; s != 0; s /= 10) digits.push_back(s % 10);
    for (int i = 0; i < shift; ++i) {
        int carry = 0;
        for (int &d : digits) {
            d = 2 * d + carry;
            carry = d / 10;
            d %= 10;
        }
        if (carry != 0) digits.push_back(carry);
    }
    if (digits.empty()) return "0";
    std::string out;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(static_cast<char>('0' + *it));
    return out;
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

// The positions from p on, the first where f or g depends on its variable.
std::size_t nextTested(const Table &f, const Table &g, const std::vector<int> &order, std::size_t p) {
    while (p < order.size() && !dependsOn(f, order[p]) && !dependsOn(g, order[p])) ++p;
    return p;
}

// constrain as defined: every point goes to the nearest point of the care
// set, where a difference nearer the root weighs more than all below it.
// So a level keeps its value unless the care set has no point with it.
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

// The function of a raw edge, read from the node records: each node's
// variable is known by its name, so the reading does not depend on the
// library's indices or order.
class Reader {
public:
    Reader() {
        for (int v = 0; v < vornaVariableTable.size; ++v) {
            const char *name = vornaVariableTable.table[v].name;
            numbers_.push_back(v == 0 || isExtra(name) ? -1 : numberOfName(name));
        }
    }
    Table of(Vorna_Edge e) {
        const Table t = ofNode(e.node);
        return e.mark != 0 ? ~t : t;
    }

private:
    Table ofNode(const Vorna_Node *n) {
        if (n->v == 0) return kTrue;
        auto it = memo_.find(n);
        if (it != memo_.end()) return it->second;
        const int k = numbers_[static_cast<std::size_t>(n->v)];
        const Table t = Table::ite(variableTable(k), of(n->t), of(n->f));
        memo_.emplace(n, t);
        return t;
    }

    std::vector<int> numbers_;
    std::unordered_map<const Vorna_Node *, Table> memo_;
};

// ---- the model ----------------------------------------------------------------

// A handle and the function it must hold; an empty handle holds none.
struct Held {
    Bdd bdd;
    Table table;
};

struct HeldCube {
    Cube cube;
    std::vector<int> names;  // ascending, each once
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

// Diagrams saved to a file, with their functions; kept across sessions.
struct SavedFile {
    std::string bytes;
    std::vector<std::pair<std::string, Table>> roots;
};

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

class Fuzz {
public:
    explicit Fuzz(Bytes &in) : in_(in) { begin(); }

    void run() {
        while (!in_.exhausted()) guardedStep();
        finish();
    }

private:
    // ---- sessions -------------------------------------------------------------

    vorna::Session &session() { return *session_; }

    vorna::Options decodeOptions() {
        vorna::Options o;
        o.block_size = 61 + in_.belowInt(449);
        const unsigned ite = in_.next();
        o.ite_cache_size = ite < 224 ? 1 + static_cast<int>(ite) * 3 : 1009 + static_cast<int>(ite) * 10;
        o.eax_cache_size = 1 + in_.belowInt(16);
        const unsigned flags = in_.next();
        o.growth = flags % 8 != 0;
        // Tight limits: a session whose tables do not fit is refused, and
        // the limit is then raised in small steps until one does.
        if (flags % 4 == 1) o.memory_limit = (160 + in_.below(64) * 2) * 1024;
        // Automatic sifting from a few dozen live nodes on, and safe points
        // every few steps, so that operations stop in the middle to grow,
        // collect or sift and start again.
        if (flags / 8 % 4 == 1) {
            o.reordering = true;
            o.reorder_threshold = 8 + static_cast<long>(in_.below(256));
        }
        if (flags / 32 % 2 == 1) o.safe_point_steps = 1 + in_.belowInt(64);
        return o;
    }

    // Bad options are refused before the library starts.
    void provokeBadOptions(vorna::Options o) {
        const unsigned b = in_.next();
        if (b % 8 == 1) {
            o.block_size = static_cast<int>(b % 2);
            expectThrow(Misuse::Argument, "Session with block_size below 2", [&] { vorna::Session s(o); });
        } else if (b % 8 == 2) {
            o.memory_limit = 1000;
            try {
                vorna::Session s(o);
                finding("a session within a limit of 1000 bytes");
            } catch (const vorna::memory_limit_error &) {
            }
        }
        require(vorna::Session::current() == nullptr, "a refused session left itself behind");
    }

    void begin() {
        savedSizes_ = {vornaBlockSize, vornaIteCacheSize, vornaEAxCacheSize};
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
        // Some variables from the start, their handles dropped at once.
        try {
            for (std::size_t n = in_.below(kNames + 1); n > 0; --n) (void)session().var(nameOf(in_.belowInt(kNames)));
        } catch (const vorna::memory_limit_error &) {
            if (!limited_) throw;
        }
        readOrder();
        siftsSeen_ = session().statistics().reorderings;
        fortified_ = false;
        movesSeen_ = generationsSeen_ = peakRoots_ = 0;
        require(vorna::Session::current() == &session(), "Session::current");
    }

    // Ends the session; some of its handles are kept to be used afterwards.
    void end() {
        for (std::size_t i = 0; i < kSlots; ++i)
            if (!slots_[i].bdd.is_null() && in_.coin()) {
                if (ended_.size() == kEndedLimit) ended_.erase(ended_.begin());
                ended_.push_back(slots_[i].bdd);
            }
        for (HeldCube &c : cubes_)
            if (!c.cube.empty() && in_.coin()) {
                if (endedCubes_.size() == kEndedLimit) endedCubes_.erase(endedCubes_.begin());
                endedCubes_.push_back(std::move(c.cube));
            }
        const Bdd survivor = slots_[in_.below(kSlots)].bdd;  // destroyed after the session ends
        clearModel();
        session_.reset();
        require(vorna::Session::current() == nullptr, "Session::current after the end");
        require(vornaBlockSize == savedSizes_[0] && vornaIteCacheSize == savedSizes_[1] &&
                    vornaEAxCacheSize == savedSizes_[2],
                "the session did not put the sizes back");
        require(!survivor.is_live(), "a handle of an ended session is live");
        useEnded();
    }

    void clearModel() {
        dropHandles();
        cubes_.clear();
        order_.clear();
        groups_.clear();
        extraOrder_.clear();
        extraVars_.clear();
        arguments_.clear();
    }

    void dropHandles() {
        for (Held &h : slots_) h = Held{};
        bag_.clear();
        keyed_.clear();
        for (Bdd &x : vars_) x = Bdd();
        crowd_.clear();
        for (Bdd &y : extraVars_) y = Bdd();
    }

    // At the limit, dropping every handle gives the session room again: the
    // next operation may still throw (it collects and moves into smaller
    // sizes first), the one after must not.  Unless the root table once
    // grew past its first chunk, which is never given back, or extra
    // variables exist, which stay with their nodes, or nodes were
    // fortified, which stay for good.
    // The session forgets the maps it numbered when an operation passes its
    // limit (not when a file or a new session is refused).
    void noteLimit(const vorna::memory_limit_error &e) {
        if (std::string(e.what()).find("the operation was undone") != std::string::npos) arguments_.clear();
    }

    void dropEverything() {
        dropHandles();
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                const Bdd one = session().one();
                return;
            } catch (const vorna::memory_limit_error &e) {
                noteLimit(e);
                if (attempt == 1 && peakRoots_ < 1000 && extraOrder_.empty() && !fortified_)
                    finding(std::string("no handle is held, and still: ") + e.what());
            }
        }
    }

    void finish() {
        verify(true);
        end();
    }

    void restart() {
        if (depth_ > 0) return;  // the enumeration's walk belongs to this session
        verify(true);
        end();
        begin();
        useEnded();
    }

    // ---- steps ------------------------------------------------------------------

    void guardedStep() {
        try {
            step();
        } catch (const vorna::memory_limit_error &e) {
            if (!limited_) finding(std::string("memory_limit_error without a limit: ") + e.what());
            noteLimit(e);
            noteNewVariables();
            verify(true);
            if (in_.next() % 4 == 0) dropEverything();
        } catch (const std::exception &e) {
            finding(std::string("unexpected ") + typeid(e).name() + ": " + e.what());
        }
    }

    void step() {
        switch (in_.next() % 36) {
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
            case 14: generation(); break;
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
            case 29: case 32: case 33: restartOrVerify(); break;
            case 30: crowd(); break;
            case 31: extras(); break;
            default: sift(); break;
        }
        verify(++steps_ % 4 == 0);
    }

    // ---- operands and results -------------------------------------------------

    bool made(int k) const { return std::find(order().begin(), order().end(), k) != order().end(); }

    // A made variable's own handle.  Its handle may have been refused at
    // the memory limit, after the variable itself was made.
    const Bdd &variable(int k) {
        Bdd &x = vars_[static_cast<std::size_t>(k)];
        if (x.is_null()) x = session().var(nameOf(k));
        return x;
    }

    template <class Fn>
    void forEachHeld(Fn &&fn) const {
        for (const Held &h : slots_)
            if (!h.bdd.is_null()) fn(h.bdd, h.table);
        for (const Held &h : bag_)
            if (!h.bdd.is_null()) fn(h.bdd, h.table);
        for (const auto &[b, t] : keyed_) fn(b, t);
        for (int k : order())
            if (!vars_[static_cast<std::size_t>(k)].is_null()) fn(vars_[static_cast<std::size_t>(k)], variableTable(k));
    }

    // A held function, a constant or a variable, perhaps negated.
    Held operand() {
        const unsigned b = in_.next();
        const std::size_t choices = 2 + kNames + kSlots + bag_.size();
        const std::size_t i = (b >> 1) % choices;
        Held h = pick(i);
        if ((b & 1u) != 0) h = Held{~h.bdd, ~h.table};
        return h;
    }

    Held pick(std::size_t i) {
        if (i >= 2 && i < 2 + kNames && made(static_cast<int>(i - 2)))
            return Held{variable(static_cast<int>(i - 2)), variableTable(static_cast<int>(i - 2))};
        if (i >= 2 + kNames && i < 2 + kNames + kSlots && !slots_[i - 2 - kNames].bdd.is_null())
            return slots_[i - 2 - kNames];
        if (i >= 2 + kNames + kSlots && !bag_[i - 2 - kNames - kSlots].bdd.is_null())
            return bag_[i - 2 - kNames - kSlots];
        return i % 2 == 0 ? Held{session().one(), kTrue} : Held{session().zero(), kFalse};
    }

    // The name of the variable whose function this is, or -1.
    int variableNumber(const Table &t) const {
        for (int k = 0; k < kNames; ++k)
            if (made(k) && t == variableTable(k)) return k;
        return -1;
    }

    // Usually a variable's own handle, sometimes any operand.
    Held variableOperand() {
        const unsigned b = in_.next();
        if (b % 8 == 0 || order().empty()) return operand();
        const int k = order()[b / 8 % order().size()];
        return Held{variable(k), variableTable(k)};
    }

    // A result: its function read from the diagram, and canonical: equal to
    // every held handle of the same function and to no other.
    void checkResult(const Bdd &r, const Table &want, const char *what) const {
        if (r.is_null() || !r.is_live()) finding(std::string(what) + ": an empty or stale result");
        if (Reader().of(vorna::raw::edge(r)) != want) finding(std::string(what) + ": the wrong function");
        forEachHeld([&](const Bdd &b, const Table &t) {
            if ((t == want) != (b == r)) finding(std::string(what) + ": == is not the equality of functions");
            if (t == want && std::hash<Bdd>()(b) != std::hash<Bdd>()(r))
                finding(std::string(what) + ": equal handles hash differently");
        });
    }

    // Checks a result and keeps it, in a slot or in the bag.
    void keep(Held r, const char *what) {
        checkResult(r.bdd, r.table, what);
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

    // ---- the order --------------------------------------------------------------

    // The order of x0 .. x9 from the root down.  A session that reorders
    // automatically may sift inside any operation: after a sift the model
    // reads the order back from the library (the oracle is the tables; the
    // order only says how a result such as a cube or a count of paths must
    // look), and checks that the groups held together.
    const std::vector<int> &order() const {
        const long sifts = session_->statistics().reorderings;
        if (sifts != siftsSeen_) {
            siftsSeen_ = sifts;
            readOrder();
            checkGroups();
        }
        return order_;
    }
    void readOrder() const {
        std::vector<std::pair<int, int>> at;  // position, library index
        for (int v = 1; v < vornaVariableTable.size; ++v) at.emplace_back(vornaVariableTable.table[v].order, v);
        std::sort(at.begin(), at.end());
        order_.clear();
        extraOrder_.clear();
        for (const auto &[p, v] : at) {
            const char *name = vornaVariableTable.table[v].name;
            (isExtra(name) ? extraOrder_ : order_).push_back(numberOfName(name));
        }
    }
    void noteVariable(int k) {
        (void)order();
        if (std::find(order_.begin(), order_.end(), k) == order_.end()) order_.push_back(k);
    }

    int positionOf(int k) const {
        const auto it = std::find(order().begin(), order().end(), k);
        return static_cast<int>(it - order().begin());
    }
    // The position of the first variable the function depends on; the
    // number of variables for a constant.
    int topPosition(const Table &t) const {
        for (std::size_t p = 0; p < order().size(); ++p)
            if (dependsOn(t, order()[p])) return static_cast<int>(p);
        return static_cast<int>(order().size() + extraOrder_.size());
    }
    // The position of the last one, or -1.
    int deepestPosition(const Table &t) const {
        for (std::size_t p = order().size(); p-- > 0;)
            if (dependsOn(t, order()[p])) return static_cast<int>(p);
        return -1;
    }
    // The function with the variables at positions 0 .. n - 1 fixed.
    Table fixPrefix(Table t, const std::vector<bool> &values) const {
        for (std::size_t p = 0; p < values.size() && p < order().size(); ++p) t = t.restrict(order()[p], values[p]);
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

    // ---- variables ----------------------------------------------------------------

    // The variable x<k>, made last in the order if it is new.
    const Bdd &ensureVariable(int k) {
        if (!made(k)) {
            try {
                vars_[static_cast<std::size_t>(k)] = session().var(nameOf(k));
            } catch (const vorna::memory_limit_error &) {
                // The variable is made even when its handle is refused.
                noteVariable(k);
                throw;
            }
            noteVariable(k);
        }
        return variable(k);
    }

    void makeVariable() {
        const int k = in_.belowInt(kNames);
        const std::string name = nameOf(k);
        (void)ensureVariable(k);
        const Bdd x = session().var(name);
        checkResult(x, variableTable(k), "Session::var");
        require(x.is_variable() && x.var_name() == name, "a variable's handle");
        require(session().var_count() == static_cast<int>(order().size() + extraOrder_.size()), "Session::var_count");
        const std::optional<Bdd> found = session().find(name);
        require(found.has_value() && *found == x, "Session::find of a variable");
        require(!session().find("y").has_value(), "Session::find of a name never made");
    }

    // ---- operations ---------------------------------------------------------------

    void combine() {
        const Held f = operand(), g = operand();
        switch (in_.next() % 10) {
            case 0: keep({f.bdd & g.bdd, conj(f.table, g.table)}, "operator&"); break;
            case 1: keep({f.bdd | g.bdd, disj(f.table, g.table)}, "operator|"); break;
            case 2: keep({f.bdd ^ g.bdd, exor(f.table, g.table)}, "operator^"); break;
            case 3: keep({~f.bdd, ~f.table}, "operator~"); break;
            case 4: {
                const Held h = operand();
                keep({vorna::ite(f.bdd, g.bdd, h.bdd), Table::ite(f.table, g.table, h.table)}, "ite");
                break;
            }
            case 5: keep({f.bdd.implies(g.bdd), Table::ite(f.table, g.table, kTrue)}, "Bdd::implies"); break;
            case 6: keep({vorna::implies(f.bdd, g.bdd), Table::ite(f.table, g.table, kTrue)}, "implies"); break;
            default: compound(f, g); break;
        }
    }

    // Many operations in a row on one accumulator, the other operands drawn
    // from one seed byte among the variables and held functions: node
    // storage fills within the step, so the session collects, grows and
    // meets its memory limit between two of them.
    void accumulate() {
        Draw draw(in_.next());
        Held acc = operand();
        for (std::size_t n = 8 + in_.below(57); n > 0; --n) {
            Held g;
            if (draw(2) == 0) {
                const int k = static_cast<int>(draw(kNames));
                g = Held{ensureVariable(k), variableTable(k)};
            } else {
                g = pick(draw(2 + kNames + kSlots + bag_.size()));
            }
            if (draw(2) == 0) g = Held{~g.bdd, ~g.table};
            switch (draw(3)) {
                case 0: acc = Held{acc.bdd & g.bdd, conj(acc.table, g.table)}; break;
                case 1: acc = Held{acc.bdd | g.bdd, disj(acc.table, g.table)}; break;
                default: acc = Held{acc.bdd ^ g.bdd, exor(acc.table, g.table)}; break;
            }
        }
        keep(std::move(acc), "a chain of operations");
    }

    void compound(Held f, const Held &g) {
        switch (in_.next() % 3) {
            case 0: f.bdd &= g.bdd; f.table = conj(f.table, g.table); break;
            case 1: f.bdd |= g.bdd; f.table = disj(f.table, g.table); break;
            default: f.bdd ^= g.bdd; f.table = exor(f.table, g.table); break;
        }
        keep(std::move(f), "a compound assignment");
    }

    void restrictOne() {
        const Held f = operand(), x = variableOperand();
        const bool value = in_.coin();
        const int k = variableNumber(x.table);
        if (k < 0 || !x.bdd.is_variable()) {
            expectThrow(Misuse::Argument, "restrict by a non-variable", [&] { (void)f.bdd.restrict(x.bdd, value); });
            return;
        }
        keep({f.bdd.restrict(x.bdd, value), f.table.restrict(k, value)}, "restrict");
    }

    void composeOne() {
        const Held f = operand(), x = variableOperand(), g = operand();
        const int k = variableNumber(x.table);
        if (k < 0) {
            expectThrow(Misuse::Argument, "compose of a non-variable", [&] { (void)f.bdd.compose(x.bdd, g.bdd); });
            return;
        }
        // A map of one pair: the session keeps its image too.
        if (g.table != variableTable(k)) arguments_.push_back(g.table);
        keep({f.bdd.compose(x.bdd, g.bdd), f.table.compose(k, g.table)}, "compose");
    }

    static Table quantified(Table t, const std::vector<int> &names, bool universal) {
        for (int k : names) t = universal ? t.forall(k) : t.exists(k);
        return t;
    }

    void quantify() {
        const Held f = operand();
        const unsigned kind = in_.next() % 4;
        const bool universal = kind % 2 == 1;
        if (kind < 2) {
            const Held x = variableOperand();
            const int k = variableNumber(x.table);
            if (k < 0) {
                expectThrow(Misuse::Argument, "quantification over a non-variable",
                            [&] { (void)(universal ? f.bdd.forall(x.bdd) : f.bdd.exists(x.bdd)); });
                return;
            }
            keep({universal ? f.bdd.forall(x.bdd) : f.bdd.exists(x.bdd), quantified(f.table, {k}, universal)},
                 universal ? "forall of a variable" : "exists of a variable");
            return;
        }
        const HeldCube c = cube();
        keep({universal ? f.bdd.forall(c.cube) : f.bdd.exists(c.cube), quantified(f.table, c.names, universal)},
             universal ? "forall of a cube" : "exists of a cube");
    }

    void andExists() {
        const Held f = operand(), g = operand();
        const HeldCube c = cube();
        keep({vorna::and_exists(f.bdd, g.bdd, c.cube), quantified(conj(f.table, g.table), c.names, false)},
             "and_exists");
    }

    // ---- cubes --------------------------------------------------------------------

    // A kept cube, or a new one.
    HeldCube cube() {
        const unsigned b = in_.next();
        if (b % 2 == 0 && !cubes_.empty()) return cubes_[b / 2 % cubes_.size()];
        std::vector<int> names;
        std::vector<Bdd> vs;
        for (std::size_t n = in_.below(5); n > 0 && !order().empty(); --n) {
            const int k = order()[in_.below(order().size())];
            vs.push_back(variable(k));
            names.push_back(k);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        HeldCube c{vs.size() == 2 ? Cube{vs[0], vs[1]} : Cube(vs), names};
        checkCube(c);
        return c;
    }

    static Table conjunctionOf(const std::vector<int> &names) {
        Table t = kTrue;
        for (int k : names) t = conj(t, variableTable(k));
        return t;
    }
    // The variables a function depends on, ascending.
    static std::vector<int> supportOf(const Table &t) {
        std::vector<int> names;
        for (int k = 0; k < kNames; ++k)
            if (dependsOn(t, k)) names.push_back(k);
        return names;
    }

    void checkCube(const HeldCube &c) {
        require(c.cube.size() == c.names.size() && c.cube.empty() == c.names.empty(), "Cube::size");
        for (int k : order())
            require(c.cube.contains(variable(k)) ==
                        std::binary_search(c.names.begin(), c.names.end(), k),
                    "Cube::contains");
        int last = -1;
        std::vector<int> seen;
        for (const Bdd &x : c.cube.variables()) {
            const int p = positionOf(numberOfName(x.var_name().c_str()));
            require(x.is_variable() && p > last, "Cube::variables: not the variables from the root down");
            last = p;
            seen.push_back(order()[static_cast<std::size_t>(p)]);
        }
        std::sort(seen.begin(), seen.end());
        require(seen == c.names, "Cube::variables: other variables");
        std::vector<int> named;
        last = -1;
        for (int v : c.cube.indices()) {
            require(vornaVariableTable.table[v].order > last, "Cube::indices: not from the root down");
            last = vornaVariableTable.table[v].order;
            named.push_back(numberOfName(vornaVariableTable.table[v].name));
        }
        std::sort(named.begin(), named.end());
        require(named == c.names, "Cube::indices: other variables");
        keep({c.cube.as_bdd(), conjunctionOf(c.names)}, "Cube::as_bdd");
    }

    void rememberCube(HeldCube c) {
        if (cubes_.size() == kCubeLimit) cubes_.erase(cubes_.begin());
        cubes_.push_back(std::move(c));
    }

    // Library indices of made variables, sometimes one that names none.
    void cubeFromIndices() {
        std::vector<int> indices, names;
        bool bad = false;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const int v = in_.belowInt(vornaVariableTable.size + 1);
            if (v > 0 && v < vornaVariableTable.size && isExtra(vornaVariableTable.table[v].name)) continue;
            indices.push_back(v);
            if (v == 0 || v >= vornaVariableTable.size) bad = true;
            else names.push_back(numberOfName(vornaVariableTable.table[v].name));
        }
        if (bad) {
            expectThrow(Misuse::Argument, "Cube::from_indices of a bad index", [&] { (void)Cube::from_indices(indices); });
            return;
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        HeldCube c{Cube::from_indices(indices), names};
        checkCube(c);
        rememberCube(std::move(c));
    }

    void makeCube() {
        switch (in_.next() % 5) {
            case 0: rememberCube(cube()); break;
            case 1: {
                const Held f = operand();
                HeldCube c{f.bdd.support(), supportOf(f.table)};
                checkCube(c);
                rememberCube(std::move(c));
                break;
            }
            case 2: cubeFromConjunction(); break;
            case 3: cubeFromIndices(); break;
            default: containsNonVariable(); break;
        }
    }

    // Cube::from_bdd takes a conjunction of uncomplemented variables, and
    // only that.
    void cubeFromConjunction() {
        Held f = operand();
        if (in_.coin()) {
            const HeldCube c = cube();
            f = Held{c.cube.as_bdd(), conjunctionOf(c.names)};
        }
        const std::vector<int> names = supportOf(f.table);
        if (f.table != conjunctionOf(names)) {
            expectThrow(Misuse::Argument, "Cube::from_bdd of a non-conjunction", [&] { (void)Cube::from_bdd(f.bdd); });
            return;
        }
        HeldCube c{Cube::from_bdd(f.bdd), names};
        checkCube(c);
        rememberCube(std::move(c));
    }

    void containsNonVariable() {
        const Held x = operand();
        if (variableNumber(x.table) >= 0) return;
        const HeldCube c = cube();
        expectThrow(Misuse::Argument, "Cube::contains of a non-variable", [&] { (void)c.cube.contains(x.bdd); });
        expectThrow(Misuse::Argument, "Cube of a non-variable", [&] { (void)Cube{x.bdd}; });
    }

    // ---- counts and assignments -------------------------------------------------

    int countWidth(int deepest) {
        const unsigned b = in_.next();
        if (b % 16 == 0) return -1 - static_cast<int>(b / 16 % 3);
        if (b % 16 == 1) return in_.belowInt(deepest + 2);            // perhaps too few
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

    std::size_t assignmentOf(const std::vector<bool> &values) const {
        std::size_t a = 0;
        for (std::size_t p = 0; p < values.size() && p < order().size(); ++p)
            if (values[p]) a |= std::size_t(1) << order()[p];
        return a;
    }

    void pickOne() {
        const Held f = operand();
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

    void evaluate() {
        const Held f = operand();
        const std::size_t n = in_.coin() ? order().size() : in_.below(order().size() + 3);
        std::vector<bool> values(n);
        for (std::size_t p = 0; p < n; ++p) values[p] = in_.coin();
        const Table rest = fixPrefix(f.table, values);
        if (!isConstant(rest)) {
            expectThrow(Misuse::Range, "eval with too few values", [&] { (void)f.bdd.eval(values); });
            return;
        }
        require(f.bdd.eval(values) == (rest == kTrue), "eval");
    }

    // ---- enumeration ------------------------------------------------------------

    // The cube's function; its literals name distinct variables.
    Table cubeTable(const std::vector<vorna::Literal> &literals) const {
        Table t = kTrue;
        std::vector<int> names;
        for (const vorna::Literal &l : literals) {
            require(l.var.is_variable(), "a literal's variable is not a variable");
            const int k = numberOfName(l.var.var_name().c_str());
            require(std::find(names.begin(), names.end(), k) == names.end(), "a variable twice in a cube");
            names.push_back(k);
            t = conj(t, l.value ? variableTable(k) : ~variableTable(k));
        }
        return t;
    }

    // Every cube lies within the function, no two overlap, and together
    // they make it up.  While for_each_cube walks, further operations run
    // from its callback, so handles are made and generations may start.
    void enumerate() {
        const Held f = operand();
        const bool walk = in_.coin();
        if (depth_ == 0) subSteps_ = kSubSteps;
        Table covered = kFalse;
        auto visit = [&](const std::vector<vorna::Literal> &literals) {
            notePeakRoots();
            const Table t = cubeTable(literals);
            require(conj(t, ~f.table) == kFalse, "a cube outside the function");
            require(conj(t, covered) == kFalse, "two cubes overlap");
            covered = disj(covered, t);
            if (walk && subSteps_ > 0 && in_.next() % 4 == 0) {
                --subSteps_;
                Nested nested(*this, f.table);
                step();
            }
        };
        if (walk) {
            f.bdd.for_each_cube(visit);
        } else {
            for (const auto &c : f.bdd.cubes()) visit(c);
        }
        require(covered == f.table, "the cubes do not make up the function");
    }

    // An operation run from inside a walk, which holds its diagram.
    class Nested {
    public:
        Nested(Fuzz &fuzz, const Table &walked) : fuzz_(fuzz) {
            ++fuzz_.depth_;
            fuzz_.walked_.push_back(walked);
        }
        ~Nested() {
            --fuzz_.depth_;
            fuzz_.walked_.pop_back();
        }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Fuzz &fuzz_;
    };

    // ---- generations, orders, fortification -------------------------------------

    // The functions that are held: by handles, by the walks under way, and
    // the variables (the library keeps them whether handles hold them or
    // not).
    std::vector<Table> heldTables() const {
        std::vector<Table> tables(walked_);
        tables.insert(tables.end(), arguments_.begin(), arguments_.end());
        forEachHeld([&](const Bdd &, const Table &t) { tables.push_back(t); });
        for (const Held &h : crowd_) tables.push_back(h.table);
        for (int k : order()) tables.push_back(variableTable(k));
        return tables;
    }

VORNA_ALLOW_DEPRECATED_BEGIN
    // The deprecated forms too: they stay supported.
    void generation() {
        const long before = session().statistics().generations;
        const Held a = operand(), b = operand();
        switch (in_.next() % 5) {
            case 0: session().new_generation(); break;
            case 1: session().new_generation(a.bdd, b.bdd); break;
            case 2: session().new_generation({a.bdd, b.bdd}); break;
            case 3: session().new_generation(std::vector<Bdd>{a.bdd}, b.bdd); break;
            default: session().collect(); break;
        }
        require(session().statistics().generations == before + 1, "a generation asked for is not counted once");
        // Every node no handle holds is reclaimed, unless fortified.
        const int want = canonicalNodes(heldTables()) + static_cast<int>(extraOrder_.size()) + (staleBoundary() ? 1 : 0);
        const int nodes = session().nodes();
        if (fortified_ ? nodes < want : nodes != want)
            finding("after a collection " + std::to_string(nodes) + " nodes, the handles hold " +
                    std::to_string(want));
    }

    void reorder() {
        std::vector<int> order = in_.coin() ? shuffledByGroups() : this->order();
        if (order.size() == order_.size() && in_.next() % 4 == 0)
            for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[in_.below(i)]);
        // The extra variables stay below x0 .. x9, rotated among themselves.
        std::vector<int> extraOrder = extraOrder_;
        if (!extraOrder.empty())
            std::rotate(extraOrder.begin(), extraOrder.begin() + static_cast<long>(in_.below(extraOrder.size())),
                        extraOrder.end());
        std::vector<Bdd> vs;
        vs.reserve(order.size() + extraOrder.size());
        for (int k : order) vs.push_back(variable(k));
        for (int k : extraOrder) vs.push_back(extraVariable(k));
        if (depth_ > 0) {
            // A walk holds its diagram in place: a new order must wait (an
            // order that parts a group is refused for that first).
            expectThrow(splitsGroup(order) ? Misuse::Argument : Misuse::Logic, "set_order during for_each_cube",
                        [&] { session().set_order(vs); });
            return;
        }
        // A new order is a move, the costliest step by far: one in four.
        switch (in_.next() % 16) {
            case 0: badOrder(vs, "set_order with a variable missing", [](std::vector<Bdd> &v) {
                        if (v.empty()) return false;
                        v.pop_back();
                        return true;
                    });
                break;
            case 1: badOrder(vs, "set_order with a variable twice", [](std::vector<Bdd> &v) {
                        if (v.size() < 2) return false;
                        v[1] = v[0];
                        return true;
                    });
                break;
            case 2: badOrder(vs, "set_order with a non-variable", [](std::vector<Bdd> &v) {
                        if (v.empty()) return false;
                        v[0] = ~v[0];
                        return true;
                    });
                break;
            case 3: case 4: case 5: case 6:
                if (splitsGroup(order)) {
                    expectThrow(Misuse::Argument, "set_order that splits a group", [&] { session().set_order(vs); });
                } else {
                    goodOrder(vs, order, extraOrder);
                }
                break;
            default: checkVariables(); break;
        }
    }

    template <class Spoil>
    void badOrder(std::vector<Bdd> vs, const char *what, Spoil &&spoil) {
        if (spoil(vs)) expectThrow(Misuse::Argument, what, [&] { session().set_order(vs); });
    }

    void goodOrder(const std::vector<Bdd> &vs, const std::vector<int> &order, const std::vector<int> &extraOrder) {
        const long moves = session().statistics().moves;
        session().set_order(vs);
        order_ = order;
        extraOrder_ = extraOrder;
        require(session().statistics().moves == moves + 1, "set_order did not move once");
    }

    // The order with the groups and the variables outside them shuffled as
    // blocks: an order set_order takes.
    std::vector<int> shuffledByGroups() {
        std::vector<std::vector<int>> blocks;
        for (int k : order()) {
            const std::vector<int> *g = groupOf(k);
            if (g == nullptr) blocks.push_back({k});
            else if (g->front() == k) blocks.push_back(*g);
        }
        for (std::size_t i = blocks.size(); i > 1; --i) std::swap(blocks[i - 1], blocks[in_.below(i)]);
        std::vector<int> order;
        for (const auto &b : blocks) order.insert(order.end(), b.begin(), b.end());
        return order;
    }
    const std::vector<int> *groupOf(int k) const {
        for (const auto &g : groups_)
            if (std::find(g.begin(), g.end(), k) != g.end()) return &g;
        return nullptr;
    }
    // Whether an order of x0 .. x9 parts a group or changes its inner order.
    bool splitsGroup(const std::vector<int> &order) const {
        for (const auto &g : groups_) {
            const auto at = std::find(order.begin(), order.end(), g.front());
            if (order.end() - at < static_cast<long>(g.size()) || !std::equal(g.begin(), g.end(), at)) return true;
        }
        return false;
    }
    // Every group adjacent in the order, in its inner order, and the
    // session's groups the model's.
    void checkGroups() const {
        if (splitsGroup(order_)) finding("a group was parted or its inner order changed");
        const std::vector<std::vector<Bdd>> got = session_->groups();
        require(got.size() == groups_.size(), "Session::groups: another number of groups");
        for (std::size_t i = 0; i < got.size(); ++i) {
            std::vector<int> names;
            for (const Bdd &x : got[i]) names.push_back(numberOfName(x.var_name().c_str()));
            require(names == groups_[i], "Session::groups: another group");
        }
    }

    // Sifting asked for, automatic sifting switched, variable groups.
    void sift() {
        if (!extraOrder_.empty()) return;  // thousands of variables: sifts are for the unit tests
        vorna::ReorderOptions o;
        o.max_growth = 1 + 0.25 * in_.belowInt(8);
        o.max_swaps = in_.coin() ? 0 : static_cast<long>(in_.below(64));
        o.converge = in_.coin();
        switch (in_.next() % 8) {
            case 0: {
                // Inside a walk the walk is the first thing wrong.
                o.max_growth = 0.5;
                expectThrow(depth_ > 0 ? Misuse::Logic : Misuse::Argument, "reorder with max_growth below 1",
                            [&] { session().reorder(o); });
                return;
            }
            case 1: {
                session().set_reordering(!session().reordering());
                session().automatic_reorder_options() = o;
                return;
            }
            case 2: case 3: makeGroup(); return;
            default: break;
        }
        if (depth_ > 0) {
            expectThrow(Misuse::Logic, "reorder during for_each_cube", [&] { session().reorder(o); });
            return;
        }
        const std::vector<Table> held = heldTables();
        const int before = canonicalNodes(held);
        const long sifts = session().statistics().reorderings;
        (void)session().reorder(o);
        require(session().statistics().reorderings == sifts + 1, "a sift asked for is not counted once");
        const int after = canonicalNodes(held);  // in the order read back
        if (after > before)
            finding("a sift took the diagrams from " + std::to_string(before) + " to " + std::to_string(after) + " nodes");
        verify(true);
    }

    // A group of two to four variables adjacent in the order, or one the
    // session must refuse.
    void makeGroup() {
        for (int k : std::vector<int>(order())) (void)variable(k);  // the handles first: no sift in between
        const std::vector<int> now = order();
        if (now.size() < 2) return;
        const std::size_t n = std::min<std::size_t>(now.size(), 2 + in_.below(3));
        const std::size_t at = in_.below(now.size() - n + 1);
        std::vector<int> g(now.begin() + static_cast<long>(at), now.begin() + static_cast<long>(at + n));
        bool bad = false;
        for (int k : g) bad = bad || groupOf(k) != nullptr;
        const unsigned how = in_.next() % 4;
        if (how == 0 && at + n < now.size()) {
            // Not adjacent: the last one replaced by a variable further down.
            g.back() = now[at + n + in_.below(now.size() - at - n)];
            bad = true;
        }
        std::vector<Bdd> vs;
        vs.reserve(g.size());
        for (int k : g) vs.push_back(variable(k));
        if (how == 1) std::reverse(vs.begin(), vs.end());  // given in any order, grouped in the order's
        if (bad) {
            expectThrow(Misuse::Argument, "group of variables not adjacent or grouped already", [&] { session().group(vs); });
            return;
        }
        session().group(vs);
        groups_.push_back(g);
        checkGroups();
    }

    void fortify() {
        const Held f = operand();
        switch (in_.next() % 3) {
            case 0: f.bdd.fortify(); fortified_ = true; break;
            case 1: f.bdd.refresh(); break;
            default: require(f.bdd.is_live(), "is_live of a live handle"); break;
        }
        keep(f, "fortify");
    }
VORNA_ALLOW_DEPRECATED_END

    // ---- thousands of handles and variables -----------------------------------

    // The crowd: up to kCrowdLimit handles made, dropped and mixed in
    // batches drawn from one seed byte, so that the root table and its
    // index grow, shrink and grow again within one input.
    void crowd() {
        Draw draw(in_.next());
        switch (in_.next() % 4) {
            case 0: growCrowd(draw); break;
            case 1: thinCrowd(draw); break;
            case 2: mixCrowd(draw); break;
            default: checkCrowd(); break;
        }
        notePeakRoots();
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
                case 1: crowd_.push_back(Held{~a.bdd, ~a.table}); break;
                case 2: crowd_.push_back(Held{a.bdd & b.bdd, conj(a.table, b.table)}); break;
                case 3: crowd_.push_back(Held{a.bdd ^ b.bdd, exor(a.table, b.table)}); break;
                default: crowd_.push_back(Held{a.bdd | ~b.bdd, disj(a.table, ~b.table)}); break;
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
    // there (an empty slot, a moved-from handle in the bag) leaves the
    // crowd, which holds no empty handle.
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
    // equal, with equal hashes, exactly when their functions are.
    void checkCrowd() {
        Reader reader;
        std::unordered_map<Table, Bdd, TableHash> byTable;
        for (const Held &h : crowd_) {
            if (reader.of(vorna::raw::edge(h.bdd)) != h.table) finding("a handle of the crowd holds another function");
            const auto it = byTable.emplace(h.table, h.bdd).first;
            if (it->second != h.bdd || std::hash<Bdd>()(it->second) != std::hash<Bdd>()(h.bdd))
                finding("handles of one function in the crowd differ");
        }
        std::unordered_set<Bdd> distinct;
        for (const auto &entry : byTable) distinct.insert(entry.second);
        require(distinct.size() == byTable.size(), "handles of distinct functions in the crowd are equal");
    }

    const Bdd &extraVariable(int k) {
        Bdd &y = extraVars_[static_cast<std::size_t>(k)];
        if (y.is_null()) y = session().var(extraName(k));
        return y;
    }

    // Extra variables, up to kExtraLimit, made in a batch of 1 to 1024
    // once x0 .. x9 all exist (the missing ones first), each with a handle
    // held; the order, var_at and find are checked over all of them.
    void extras() {
        // Sifting would move them among x0 .. x9, where the model has no
        // place for them.
        if (session().reordering() || !groups_.empty()) return;
        for (int k = 0; k < kNames; ++k)
            if (!made(k)) (void)ensureVariable(k);
        const std::size_t n = std::size_t(1) << in_.below(11);
        for (std::size_t i = 0; i < n && extraOrder_.size() < kExtraLimit; ++i) {
            const int k = static_cast<int>(extraOrder_.size());
            extraVars_.resize(static_cast<std::size_t>(k) + 1);
            try {
                extraVars_[static_cast<std::size_t>(k)] = session().var(extraName(k));
            } catch (const vorna::memory_limit_error &) {
                extraOrder_.push_back(k);  // made, though its handle was refused
                throw;
            }
            extraOrder_.push_back(k);
        }
        checkVariables();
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

    // Assigning a handle to itself keeps it; moving it into itself may
    // leave it empty.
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
                const auto [it, inserted] = keyed_.emplace(f.bdd, f.table);
                if (!inserted && it->second != f.table) finding("unordered_map<Bdd>: two functions under one key");
                break;
            }
            case 1: if (!keyed_.empty()) keyed_.erase(keyed_.begin()); break;
            case 2: {
                const Held f = operand();
                bool want = false;
                for (const auto &[b, t] : keyed_) want = want || t == f.table;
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
                    f.bdd.is_constant() == isConstant(t) && f.bdd.is_variable() == (variableNumber(t) >= 0),
                "is_one, is_zero, is_constant or is_variable");
        const int top = topPosition(t);
        require(f.bdd.level() == top, "level");
        require(f.bdd.node_count() == canonicalNodes({t}), "node_count");
        if (isConstant(t)) {
            inspectConstant(f.bdd);
            return;
        }
        const int k = order()[static_cast<std::size_t>(top)];
        require(f.bdd.var_name() == nameOf(k), "var_name");
        switch (in_.next() % 4) {
            case 0: keep({f.bdd.then_branch(), t.restrict(k, true)}, "then_branch"); break;
            case 1: keep({f.bdd.else_branch(), t.restrict(k, false)}, "else_branch"); break;
            case 2: keep({f.bdd.top_variable(), variableTable(k)}, "top_variable"); break;
            default: sharedNodes(f); break;
        }
    }

    void inspectConstant(const Bdd &c) {
        switch (in_.next() % 4) {
            case 0: expectThrow(Misuse::Logic, "then_branch of a constant", [&] { (void)c.then_branch(); }); break;
            case 1: expectThrow(Misuse::Logic, "else_branch of a constant", [&] { (void)c.else_branch(); }); break;
            case 2: expectThrow(Misuse::Logic, "top_variable of a constant", [&] { (void)c.top_variable(); }); break;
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

    // Raw edges of handles, given to the C interface and wrapped again.
    void rawEdges() {
        const Held f = operand(), g = operand(), h = operand();
        switch (in_.next() % 3) {
            case 0: {
                const Bdd r = vorna::raw::bdd(Vorna_ITE(vorna::raw::edge(f.bdd), vorna::raw::edge(g.bdd), vorna::raw::edge(h.bdd)));
                keep({r, Table::ite(f.table, g.table, h.table)}, "Bdd(Vorna_ITE(...))");
                break;
            }
            case 1: keep({vorna::raw::bdd(vorna::raw::edge(f.bdd)), f.table}, "raw::bdd"); break;
            default: require(vorna::raw::bdd(vorna_termNull).is_null(), "raw::bdd of the null edge is not empty"); break;
        }
    }

    // ---- the further operations -------------------------------------------------

    // Variables the library made that the model does not know yet (by a
    // load, or with a handle refused at the limit): the last in the order.
    void noteNewVariables() {
        for (int v = static_cast<int>(order().size() + extraOrder_.size()) + 1; v < vornaVariableTable.size; ++v) {
            const char *name = vornaVariableTable.table[v].name;
            if (isExtra(name)) {
                extraOrder_.push_back(numberOfName(name));
            } else {
                order_.push_back(numberOfName(name));
            }
        }
    }

    // A map of variables to variables (rename) or to any functions
    // (compose); now and then a variable twice, or a non-variable where a
    // variable is needed, which must throw.
    struct Map {
        std::vector<std::pair<Bdd, Bdd>> pairs;
        std::vector<std::pair<int, Table>> byName;
        bool bad = false;
    };

    Map pickMap(bool variablesOnly) {
        Map m;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const Held key = variableOperand();
            const Held image = variablesOnly ? variableOperand() : operand();
            const int k = variableNumber(key.table);
            if (k < 0 || (variablesOnly && variableNumber(image.table) < 0)) m.bad = true;
            for (const auto &p : m.byName) m.bad = m.bad || p.first == k;
            m.pairs.emplace_back(key.bdd, image.bdd);
            m.byName.emplace_back(k, image.table);
        }
        return m;
    }

    // Literals of variables; now and then one variable with both values, or
    // a non-variable, which must throw.
    struct Literals {
        std::vector<vorna::Literal> list;
        Table conjunction = kTrue;
        std::vector<std::pair<int, bool>> byName;
        bool bad = false;
    };

    Literals pickLiterals() {
        Literals l;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const Held x = variableOperand();
            const bool value = in_.coin();
            const int k = variableNumber(x.table);
            if (k < 0) l.bad = true;
            for (const auto &p : l.byName) l.bad = l.bad || (p.first == k && p.second != value);
            l.list.push_back(vorna::Literal{x.bdd, value});
            l.byName.emplace_back(k, value);
            if (k >= 0) l.conjunction = conj(l.conjunction, value ? variableTable(k) : ~variableTable(k));
        }
        return l;
    }

    void transform() {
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
        if (l.bad) {
            expectThrow(Misuse::Argument, "cube of bad literals", [&] { (void)vorna::cube(l.list); });
            return;
        }
        keep({vorna::cube(l.list), l.conjunction}, "cube");
    }

    void cofactorByLiterals(const Held &f) {
        const Literals l = pickLiterals();
        if (l.bad) {
            expectThrow(Misuse::Argument, "cofactor by bad literals", [&] { (void)vorna::cofactor(f.bdd, l.list); });
            return;
        }
        Table want = f.table;
        for (const auto &[k, value] : l.byName) want = want.restrict(k, value);
        keep({vorna::cofactor(f.bdd, l.list), want}, "cofactor");
    }

    void substitution(const Held &f, bool variablesOnly) {
        const Map m = pickMap(variablesOnly);
        const char *what = variablesOnly ? "rename" : "compose with a map";
        auto run = [&] { return variablesOnly ? vorna::rename(f.bdd, m.pairs) : vorna::compose(f.bdd, m.pairs); };
        if (m.bad) {
            expectThrow(Misuse::Argument, what, [&] { (void)run(); });
            return;
        }
        // The session keeps the images for the map's number (through moves
        // too), from before it runs the operation.
        for (const auto &p : m.byName) arguments_.push_back(p.second);
        Bdd r = run();
        keep({std::move(r), substitute(f.table, m.byName)}, what);
    }

    void careSet() {
        const Held f = operand(), care = operand();
        switch (in_.next() % 6) {
            case 0: case 1: {
                const Table want = care.table == kFalse ? f.table : constrained(f.table, care.table, order(), 0);
                keep({vorna::constrain(f.bdd, care.bdd), want}, "constrain");
                break;
            }
            case 2: case 3: restrictToCare(f, care); break;
            case 4: keep({vorna::diff(f.bdd, care.bdd), conj(f.table, ~care.table)}, "diff"); break;
            default: {
                const bool named = in_.coin();
                keep({named ? vorna::xnor(f.bdd, care.bdd) : vorna::biimp(f.bdd, care.bdd), ~exor(f.table, care.table)},
                     named ? "xnor" : "biimp");
                break;
            }
        }
    }

    // restrict has no one answer: it agrees with f on the care set, is f
    // for an empty one, and depends on no variable f does not depend on.
    void restrictToCare(const Held &f, const Held &care) {
        const Bdd r = vorna::restrict(f.bdd, care.bdd);
        const Table t = Reader().of(vorna::raw::edge(r));
        require(conj(t, care.table) == conj(f.table, care.table), "restrict: another function on the care set");
        require(care.table != kFalse || t == f.table, "restrict with an empty care set is not f");
        for (int k = 0; k < kNames; ++k)
            require(!dependsOn(t, k) || dependsOn(f.table, k), "restrict: depends on a variable f does not");
        keep({r, t}, "restrict");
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
        if (!std::includes(c.names.begin(), c.names.end(), support.begin(), support.end())) {
            expectThrow(Misuse::Argument, "a count over a set without a variable of f", [&] {
                exact ? (void)vorna::satcount_exact(f.bdd, c.cube) : (void)vorna::satcount(f.bdd, c.cube);
            });
            return;
        }
        const int shift = static_cast<int>(c.names.size()) - kNames;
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
        require(got.has_value() && got->size() == c.names.size(), "pick_one over a set: not every variable");
        Table rest = f.table;
        int last = -1;
        for (const vorna::Literal &l : *got) {
            const int k = numberOfName(l.var.var_name().c_str());
            require(std::binary_search(c.names.begin(), c.names.end(), k) && positionOf(k) > last,
                    "pick_one over a set: not its variables from the root down");
            last = positionOf(k);
            rest = rest.restrict(k, l.value);
        }
        require(rest != kFalse, "pick_one over a set: no satisfying assignment");
    }

    // Image and preimage over pairs of distinct variables; now and then
    // lists of different lengths, a variable twice or a non-variable, which
    // must throw.
    void imageStep() {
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
        if (!current.empty() && b % 8 >= 2 && b % 8 < 5) {
            if (b % 8 == 2) next.pop_back();
            if (b % 8 == 3) next[0] = current[0];
            if (b % 8 == 4) current[0] = ~current[0];
            expectThrow(Misuse::Argument, "an image step over bad variable lists", [&] { (void)run(); });
            return;
        }
        keep({run(), imageOf(states.table, relation.table, cur, nxt, backwards)}, backwards ? "rel_prev" : "rel_next");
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

    // Files: saved in one session, loaded in the same or a later one
    // (variables by name, the missing ones made last), and damaged.
    void files() {
        switch (in_.next() % 4) {
            case 0: save(); break;
            case 1: case 2: load(); break;
            default: loadDamaged(); break;
        }
    }

    void save() {
        std::vector<std::pair<std::string, Bdd>> roots;
        SavedFile file;
        for (std::size_t n = in_.below(5); n > 0; --n) {
            const Held f = operand();
            const std::string name = "r" + std::to_string(roots.size());
            roots.emplace_back(name, f.bdd);
            file.roots.emplace_back(name, f.table);
        }
        std::ostringstream out;
        vorna::save(out, roots);
        file.bytes = out.str();
        if (files_.size() == kFileLimit) files_.erase(files_.begin());
        files_.push_back(std::move(file));
    }

    void load() {
        if (files_.empty()) return;
        const SavedFile file = files_[in_.below(files_.size())];
        std::istringstream in(file.bytes);
        const std::vector<std::pair<std::string, Bdd>> got = vorna::load(session(), in);
        noteNewVariables();
        require(got.size() == file.roots.size(), "load: another number of roots");
        for (std::size_t i = 0; i < got.size(); ++i) {
            require(got[i].first == file.roots[i].first, "load: a root of another name");
            keep({got[i].second, file.roots[i].second}, "load");
        }
    }

    // A damaged file throws vorna::file_error, and the session stays as it
    // was.
    void loadDamaged() {
        if (files_.empty()) return;
        std::string bytes = files_[in_.below(files_.size())].bytes;
        const std::size_t at = in_.below(bytes.size());
        const bool truncated = in_.coin();
        if (truncated) {
            bytes.resize(at);
        } else {
            bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + in_.below(255)));
        }
        const int vars = session().var_count();
        const long roots = session().statistics().roots;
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
        require(session().var_count() == vars && session().statistics().roots == roots,
                "a damaged file changed the session");
    }

    // ---- misuse -------------------------------------------------------------------

    // One use of a handle that holds no function of this session.
    void useBad(const Bdd &bad, const char *what) {
        const bool live = session_.has_value();
        unsigned b = in_.next() % (live ? 16 : 8);
        if ((b == 13 || b == 14) && order().empty()) b = 0;
        // The good operands first: at the memory limit even they are refused.
        const Bdd one = live ? session().one() : Bdd(), zero = live ? session().zero() : Bdd();
        const Bdd x = b == 13 || b == 14 ? variable(order().front()) : Bdd();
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
                default: (void)bad.is_one(); break;
            }
        };
        expectThrow(Misuse::Logic, what, use);
    }

    // Handles of ended sessions: stale, whatever session is live now.
    void useEnded() {
        if (ended_.empty()) return;
        const Bdd &old = ended_[in_.below(ended_.size())];
        const Bdd copy = old;
        require(!old.is_live() && !copy.is_live() && !copy.is_null(), "a handle of an ended session");
        if (session_.has_value() && in_.coin()) {
            const Bdd one = session().one();
            expectThrow(Misuse::Logic, "== with a handle of an ended session", [&] { (void)(old == one); });
            return;
        }
        useBad(old, "a handle of an ended session");
    }

    // Non-empty cubes of ended sessions: their variable numbers would name
    // other variables now.
    void useEndedCube() {
        if (endedCubes_.empty()) {
            const Held f = operand();
            require(f.bdd.exists(Cube()) == f.bdd && f.bdd.forall(Cube()) == f.bdd, "the empty cube");
            return;
        }
        const Cube &old = endedCubes_[in_.below(endedCubes_.size())];
        const Held f = operand();
        switch (in_.next() % 5) {
            case 0: expectThrow(Misuse::Logic, "exists of an ended cube", [&] { (void)f.bdd.exists(old); }); break;
            case 1: expectThrow(Misuse::Logic, "forall of an ended cube", [&] { (void)f.bdd.forall(old); }); break;
            case 2:
                expectThrow(Misuse::Logic, "and_exists of an ended cube", [&] { (void)and_exists(f.bdd, f.bdd, old); });
                break;
            case 3: expectThrow(Misuse::Logic, "variables of an ended cube", [&] { (void)old.variables(); }); break;
            default: expectThrow(Misuse::Logic, "as_bdd of an ended cube", [&] { (void)old.as_bdd(); }); break;
        }
    }

    void misuse() {
        switch (in_.next() % 9) {
            case 0: useBad(Bdd(), "an empty Bdd"); break;
            case 1: useEnded(); break;
            case 2: expectThrow(Misuse::Logic, "a second live session", [] { vorna::Session second; }); break;
            case 3: expectThrow(Misuse::Argument, "Session::var(\"1\")", [&] { (void)session().var("1"); }); break;
            case 4: {
                const int p = in_.coin() ? -1 - in_.belowInt(3) : session().var_count() + in_.belowInt(3);
                expectThrow(Misuse::Range, "var_at out of range", [&] { (void)session().var_at(p); });
                break;
            }
            case 5: require(Bdd() != session().one() && Bdd() == Bdd() && vorna::raw::edge(Bdd()).node == nullptr,
                            "an empty Bdd compared");
                break;
            case 6: useEndedCube(); break;
            default: checkVariables(); break;
        }
        require(vorna::Session::current() == &session(), "a misuse changed the live session");
    }

    void checkVariables() {
        const std::vector<std::string> names = session().var_names();
        require(names.size() == order().size() + extraOrder_.size(), "Session::var_names");
        for (std::size_t p = 0; p < order().size(); ++p) {
            require(names[p] == nameOf(order()[p]), "Session::var_names: not the order");
            require(session().var_at(static_cast<int>(p)) == variable(order()[p]), "var_at");
        }
        for (std::size_t j = 0; j < extraOrder_.size(); j += 1 + in_.below(64)) {
            const int k = extraOrder_[j];
            const Bdd y = session().var_at(static_cast<int>(order().size() + j));
            require(names[order().size() + j] == extraName(k) && y.var_name() == extraName(k), "var_at of an extra variable");
            require(y == extraVariable(k) && *session().find(extraName(k)) == y,
                    "an extra variable's handles differ");
        }
    }

    void restartOrVerify() {
        if (in_.next() % 4 == 0) {
            restart();
        } else {
            checkVariables();
        }
    }

    // ---- the check between operations ------------------------------------------

    void notePeakRoots() { peakRoots_ = std::max(peakRoots_, session().statistics().roots); }

    // Between two operations of the layer every node is live but perhaps
    // one: the collector keeps the boundary of the creation list (the
    // newest node when the generation started) for one more collection,
    // and a collection with nothing behind the boundary returns at once,
    // leaving the computed tables as they were.
    static bool staleBoundary() {
        const int c = vornaFirstNewNode->count;
        return c != 0 && c != vornaCount;
    }

    // Every handle's function and the library's records, when `full`
    // (every few steps) or when a generation or a move ran since the last
    // check: new results are checked as they come.
    void verify(bool full) {
        const vorna::SessionStatistics now = session().statistics();
        peakRoots_ = std::max(peakRoots_, now.roots);
        if (full || now.generations != generationsSeen_ || now.moves != movesSeen_) {
            Reader reader;
            forEachHeld([&](const Bdd &b, const Table &t) {
                if (!b.is_live()) finding("a held handle is not live");
                if (reader.of(vorna::raw::edge(b)) != t) finding("a held handle changed its function");
            });
            for (const Held &h : crowd_)
                if (reader.of(vorna::raw::edge(h.bdd)) != h.table) finding("a handle of the crowd changed its function");
            const std::string report = vorna_test::checkInvariants(!staleBoundary());
            if (!report.empty()) finding(report);
            generationsSeen_ = now.generations;
        }
        checkOrder();
        movesSeen_ = now.moves;
        checkKeyed();
        require(now.cache_hits <= now.cache_lookups, "more cache hits than look-ups");
    }

    // The library's variables are ours, in our order.
    void checkOrder() const {
        require(vornaVariableTable.size == static_cast<int>(order().size() + extraOrder_.size()) + 1,
                "the number of variables");
        const int xs = static_cast<int>(order_.size());
        for (int v = 1; v < vornaVariableTable.size; ++v) {
            const int p = vornaVariableTable.table[v].order;
            const char *name = vornaVariableTable.table[v].name;
            const bool placed = isExtra(name) ? p >= xs && p - xs < static_cast<int>(extraOrder_.size()) &&
                                                    extraOrder_[static_cast<std::size_t>(p - xs)] == numberOfName(name)
                                              : p >= 0 && p < xs && order_[static_cast<std::size_t>(p)] == numberOfName(name);
            require(placed, "a variable at another position than set");
        }
    }

    // std::hash<Bdd> must not change while a handle holds the function:
    // the map's keys are found again after generations, moves and new orders.
    void checkKeyed() {
        for (const auto &[b, t] : keyed_)
            if (keyed_.count(b) != 1) finding("unordered_map<Bdd>: a key is not found");
    }

    Bytes &in_;
    std::optional<vorna::Session> session_;
    std::array<int, 3> savedSizes_{};
    bool limited_ = false;
    bool fortified_ = false;  // a diagram fortified in this session may outlive its handles
    long movesSeen_ = 0;
    long generationsSeen_ = 0;
    long peakRoots_ = 0;  // the most handles' roots seen at once
    unsigned steps_ = 0;
    int depth_ = 0;           // enumerations under way
    int subSteps_ = 0;        // operations left to run from inside them
    std::vector<Table> walked_;  // the functions the walks under way hold
    mutable std::vector<int> order_;  // name numbers from the root down (see order())
    mutable long siftsSeen_ = 0;
    std::vector<std::vector<int>> groups_;  // name numbers of each group, from the root down
    std::array<Bdd, kNames> vars_;
    std::array<Held, kSlots> slots_;
    std::vector<Held> bag_;
    std::vector<Held> crowd_;          // thousands of handles (crowd)
    mutable std::vector<int> extraOrder_;  // the extra variables' numbers, from the root down, below order_
    std::vector<Bdd> extraVars_;       // by number: their handles
    std::unordered_map<Bdd, Table> keyed_;
    std::vector<HeldCube> cubes_;
    std::vector<Bdd> ended_;
    std::vector<Cube> endedCubes_;
    std::vector<Table> arguments_;  // functions the session keeps for the maps it numbered
    std::vector<SavedFile> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bytes in(data, size);
    Fuzz fuzz(in);
    fuzz.run();
    return 0;
}
