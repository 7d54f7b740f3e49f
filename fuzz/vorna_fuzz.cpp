// Differential fuzzing: the input is decoded into a sequence of valid
// library calls, and every result is checked against truth tables kept
// here, every step against the invariant checker.
//
// Input layout: four start-up bytes (block size, ITE cache size, EAx cache
// size, number of registrations of the fuzzer's own cache cleaner), then one
// operation per byte, each followed by the bytes it needs.  A missing byte
// reads as 0, so every input decodes.
//
// The decoder only makes calls the library accepts: every edge it passes is
// live (results go stale at Vorna_IncCounter and are forgotten at the next
// call that may collect unless refreshed or fortified first), and nodes made
// with Vorna_FoaNode lie above both successors.  Any failure report, crash,
// wrong result or broken invariant aborts the process.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "invariants.h"
#include "truth_table.h"
#include "vorna.h"

namespace {

// variableName() writes an index as a single digit and position() uses this value for the
// constant, so raising it past 10 would break the names.
constexpr int kMaxVars = 8;
// Once the pool holds this many results, result() overwrites a slot instead of growing it.
constexpr std::size_t kMaxPool = 24;
using Table = vorna_test::PackedTable<kMaxVars>;

[[noreturn]] void finding(const std::string &what) {
    std::fprintf(stderr, "vorna_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void require(bool holds, const char *what) {
    if (!holds) finding(what);
}

// The mark has to match as well, because a function and its negation share a node and differ only
// in the mark.
bool same(Vorna_Edge a, Vorna_Edge b) { return a.node == b.node && a.mark == b.mark; }
// A count of 0 means fortified and so live in every generation; any other count is live only while
// it equals the current vornaCount.
bool live(const Vorna_Node *n) { return n->count == 0 || n->count == vornaCount; }

class Input {
public:
    // Keeps pointers into the caller's buffer, which must outlive this object.
    Input(const std::uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ >= end_; }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    // With zero or one choice no byte is consumed. A result of 0 for n == 0 is not a valid index,
    // so callers have to rule out the empty case themselves.
    int below(std::size_t n) { return n <= 1 ? 0 : static_cast<int>(byte() % n); }

private:
    const std::uint8_t *p_;
    const std::uint8_t *end_;
};

// Current results go stale at the next Vorna_IncCounter, while Fortified ones stay live through
// it. A Stale one can still be refreshed or fortified until the next operation that may collect.
enum class State { Current, Fortified, Stale };

struct Kept {
    Vorna_Edge edge;
    // The expected function, computed from the operands' tables and not read back from the
    // diagram, so a later comparison shows whether the diagram has changed.
    Table table;
    State state;
};

struct Operand {
    Vorna_Edge edge;
    Table table;
};

// The counters that never decrease while the library runs.
struct Counters {
    // newVariable() reads values[1] as the foa counter, so the order in now() matters.
    long long values[10];
    static Counters now() {
        const Vorna_NodeTable &t = vornaNodeTable;
        return {{t.max, t.foa, t.compare, t.add, t.garbage, t.generated, t.blocknumber,
                 vornaIteCache.search, vornaIteCache.find, vornaIteCache.overwrite}};
    }
};

// What storeEax() put into one cache slot, kept so that the cleaner can work out independently
// whether the entry should have survived.
struct EaxShadow {
    Vorna_Node *f;
    Vorna_Edge result;
};

class Session;
// The cleaner callback takes no argument, so this pointer is its only way to the running session.
Session *current = nullptr;

class Session {
public:
    explicit Session(Input &in) : in_(in) { startLibrary(); }
    // The pool has to be checked while the library is still up. The pointer is cleared only after
    // Vorna_Exit, so a cleaner called during the exit would still find its session.
    ~Session() {
        verifyAll();
        check();
        Vorna_Exit();
        current = nullptr;
    }

    void step() {
        // The numbers of the cases are tied to mayCollect(): an operation that may collect must be
        // numbered 0 to 9 or 14, or stale edges would reach it.
        const int op = in_.byte() % 20;
        // This must come before the operation, since the collection may happen inside it and leave
        // stale edges pointing at swept nodes.
        if (mayCollect(op)) forgetStale();
        switch (op) {
            case 0: newVariable(); break;
            case 1: case 2: case 3: case 4: ite(); break;
            case 5: restrict(); break;
            case 6: compose(); break;
            case 7: quantify(true); break;
            case 8: quantify(false); break;
            case 9: foaNode(); break;
            case 10: incCounter(); break;
            case 11: fresh(); break;
            case 12: fortify(); break;
            case 13: drop(); break;
            case 14: garbage(); break;
            case 15: selection(); break;
            case 16: statistics(); break;
            case 17: storeEax(); break;
            case 18: restartOrResize(); break;
            default: verifyAll(); break;
        }
        check();
    }

    // Called from the cleaner registered with Vorna_AddCache: the library's
    // own cleaners have run, nothing is swept yet.
    void duringCollection() {
        ++cleanerCalls_;
        const std::string report = vorna_test::checkInvariants(true);
        if (!report.empty()) finding("inside a cleaner: " + report);
        // An entry must be valid exactly when both its key node and its result node are live.
        // Dropped entries leave the shadow too, so a second registered cleaner in the same
        // collection checks only the survivors.
        for (auto it = eax_.begin(); it != eax_.end();) {
            const bool valid = vornaEAxCache.table[it->first].ok != 0;
            const bool want = live(it->second.f) && live(it->second.result.node);
            if (valid != want) finding("the EAx cleaner kept or dropped the wrong entry");
            it = valid ? std::next(it) : eax_.erase(it);
        }
    }

private:
    // ---- start-up ------------------------------------------------------

    void startLibrary() {
        // The sizes are set before Vorna_Init. The ranges are 2 to 31 for blocks, 1 to 40 for the
        // ITE cache, 1 to 8 for the EAx cache and 0 to 2 registrations; a byte of 31, for example,
        // gives a block size of 2 + 31 % 30 = 3.
        vornaBlockSize = 2 + in_.byte() % 30;
        vornaIteCacheSize = 1 + in_.byte() % 40;
        vornaEAxCacheSize = 1 + in_.byte() % 8;
        const int registrations = in_.byte() % 3;
        Vorna_Init();
        current = this;
        registrations_ = registrations;
        for (int i = 0; i < registrations; ++i) Vorna_AddCache(cleaner);
        // After a restart these still hold edges and slots of the library instance that was shut
        // down, so none of them may be carried over.
        vars_.clear();
        pool_.clear();
        eax_.clear();
        cleanerCalls_ = 0;
        // Collections are counted relative to this value, so the counter need not start at 0.
        garbageAtStart_ = garbageAtGeneration_ = vornaNodeTable.garbage;
        // A new baseline, so that check() does not compare the new start's counters with those
        // from before a restart.
        last_ = Counters::now();
    }

    static void cleaner() {
        if (current != nullptr) current->duringCollection();
    }

    // ---- operands --------------------------------------------------------

    static bool mayCollect(int op) { return op <= 9 || op == 14; }

    // Stale results are not refreshed in time for the next possible
    // collection: forget them.
    void forgetStale() {
        // The order of the survivors is kept, since later input bytes select results by their
        // position in the pool.
        std::vector<Kept> kept;
        for (const Kept &k : pool_)
            if (k.state != State::Stale) kept.push_back(k);
        pool_ = kept;
    }

    // A live function: a constant, a variable or a live result, perhaps
    // negated.
    Operand operand() {
        // The constant is a choice from the start, so the list is never empty and the modulo below
        // is defined even without variables or results.
        std::vector<Operand> choices = {{vorna_termTrue, Table::constant(true)}};
        for (std::size_t i = 0; i < vars_.size(); ++i)
            choices.push_back({vars_[i], Table::variable(static_cast<int>(i))});
        for (const Kept &k : pool_)
            if (k.state != State::Stale) choices.push_back({k.edge, k.table});
        const std::uint8_t b = in_.byte();
        // The low bit decides on negation and the other seven bits select. With two variables and
        // an empty pool, byte 5 gives index 2, which is the second variable, and its low bit
        // negates it.
        Operand o = choices[(b >> 1) % choices.size()];
        // Edge and table are complemented together, so they keep describing the same function.
        if (b & 1) o = {Vorna_NOT(o.edge), ~o.table};
        return o;
    }

    // Levels count from 0 at the top. Node labels start at 1, hence the subtraction; the
    // constant's label 0 maps to kMaxVars, below all variables.
    int position(Vorna_Edge e) const { return e.node->v == 0 ? kMaxVars : e.node->v - 1; }

    // A variable index, 0 (the constant, which changes nothing) included.
    int variableIndex() { return in_.below(vars_.size() + 1); }

    // ---- results ---------------------------------------------------------

    Table tableOf(Vorna_Edge e) {
        // The memo is keyed by node address, so it is built anew for each call and not kept across
        // operations that may collect.
        std::unordered_map<const Vorna_Node *, Table> memo;
        return Table::fromDiagram(e, memo);
    }

    // Takes in the result of an operation: it must be a live edge with the expected function, and
    // it must be the same edge as any constant, variable or live kept result with that function.
    // Only then does it join the pool.
    void result(Vorna_Edge r, const Table &want, const char *what) {
        // Tested first, because the checks after it look into the node.
        if (r.node == nullptr) finding(std::string(what) + " returned the null edge");
        if (!Vorna_isOK(r)) finding(std::string(what) + " returned an edge that is not live");
        if (tableOf(r) != want) finding(std::string(what) + " computed the wrong function");
        if (want == Table::constant(true) || want == Table::constant(false))
            require(same(r, want == Table::constant(true) ? vorna_termTrue : vorna_termFalse),
                    "a constant function not on a constant edge");
        for (std::size_t i = 0; i < vars_.size(); ++i)
            if (Table::variable(static_cast<int>(i)) == want && !same(vars_[i], r))
                finding(std::string(what) + ": a variable's function on another edge");
        for (const Kept &k : pool_)
            if (k.state != State::Stale && k.table == want && !same(k.edge, r))
                finding(std::string(what) + ": one function on two edges");
        // Recorded as Current even if the edge lies on a fortified node, such as a variable's. It
        // is then treated as stale earlier than necessary, which loses a candidate but never uses
        // a dead edge.
        const Kept k = {r, want, State::Current};
        // In a full pool the next input byte picks the slot to replace. No library call is made
        // for the replaced edge, so a fortified node stays fortified.
        if (pool_.size() < kMaxPool) pool_.push_back(k);
        else pool_[in_.below(kMaxPool)] = k;
    }

    void verifyAll() {
        // One memo serves the whole pass, as no library operation that could collect runs between
        // the entries.
        std::unordered_map<const Vorna_Node *, Table> memo;
        for (const Kept &k : pool_) {
            if (k.state == State::Stale) continue;
            require(Vorna_isOK(k.edge), "a kept result is no longer live");
            if (Table::fromDiagram(k.edge, memo) != k.table) finding("a kept result changed its function");
        }
    }

    void check() {
        // True if a collection has run since the last Vorna_IncCounter or start, not merely during
        // the last step.
        const bool collected = vornaNodeTable.garbage != garbageAtGeneration_;
        const std::string report = vorna_test::checkInvariants(collected);
        if (!report.empty()) finding(report);
        const Counters now = Counters::now();
        for (int i = 0; i < 10; ++i)
            if (now.values[i] < last_.values[i]) finding("a counter went down");
        last_ = now;
        require(vornaIteCache.find <= vornaIteCache.search, "more ITE hits than look-ups");
        // Two registrations and three collections since the start, for example, require exactly
        // six calls.
        require(cleanerCalls_ == registrations_ * (vornaNodeTable.garbage - garbageAtStart_),
                "the client's cleaner did not run once per registration and collection");
    }

    // ---- operations ------------------------------------------------------

    static std::string variableName(int i) { return std::string(1, 'v') + char('0' + i); }

    void newVariable() {
        // With all variables in place, this operation instead looks up an existing name again,
        // which must give the known edge and leave the foa counter alone.
        if (vars_.size() == kMaxVars) {
            const int i = in_.below(kMaxVars);
            const std::string name = variableName(i);
            const Counters before = Counters::now();
            const Vorna_Edge again = Vorna_FoaTerminal(name.c_str());
            require(same(again, vars_[i]) && same(again, Vorna_FindTerminal(name.c_str())),
                    "two edges for one name");
            // Variable names are numbered from 1 but orders from 0. The constant's order equals
            // the number of variables, which is kMaxVars on this path.
            require(name == Vorna_GetVariableName(Vorna_NOT(again)) &&
                        name == Vorna_GetIthVariableName(i + 1) &&
                        Vorna_GetVariableChar(again) == 'v' && Vorna_GetVariableOrder(again) == i &&
                        Vorna_GetVariableOrder(vorna_termFalse) == kMaxVars,
                    "a variable accessor");
            require(Counters::now().values[1] == before.values[1], "a known name made a node");
            require(Vorna_FindTerminal("1").node == nullptr, "the constant's name found a node");
            return;
        }
        const std::string name = variableName(static_cast<int>(vars_.size()));
        require(Vorna_FindTerminal(name.c_str()).node == nullptr, "a new name was known");
        const Vorna_Edge x = Vorna_FoaTerminal(name.c_str());
        // The count of 0 makes a variable permanently live, which is why vars_ needs no state and
        // operand() offers its entries without a check.
        require(x.node != nullptr && x.mark == 0 && x.node->count == 0, "a variable's edge");
        // Indices follow the order of creation, so vars_[i] carries label i + 1 and matches table
        // variable i.
        require(x.node->v == static_cast<int>(vars_.size()) + 1, "a variable's index");
        vars_.push_back(x);
    }

    void ite() {
        // Separate declarators are evaluated from left to right, so the bytes go to f, g and h in
        // that order. Calls placed directly in an argument list would have no fixed order, and one
        // input could decode differently between compilers.
        const Operand f = operand(), g = operand(), h = operand();
        result(Vorna_ITE(f.edge, g.edge, h.edge), Table::ite(f.table, g.table, h.table), "Vorna_ITE");
    }

    void restrict() {
        const Operand f = operand();
        const int v = variableIndex();
        // The raw byte is passed on, so any nonzero value has to act as 1.
        const std::uint8_t value = in_.byte();
        // The library numbers variables from 1 and the tables from 0. Index 0 must leave the
        // function as it is, which the table cannot express, so it is handled apart.
        const Table want = v == 0 ? f.table : f.table.restrict(v - 1, value != 0);
        result(Vorna_Restrict(f.edge, v, value), want, "Vorna_Restrict");
    }

    void compose() {
        const Operand f = operand();
        const int v = variableIndex();
        const Operand g = operand();
        const Table want = v == 0 ? f.table : f.table.compose(v - 1, g.table);
        result(Vorna_Compose(f.edge, v, g.edge), want, "Vorna_Compose");
    }

    void quantify(bool universal) {
        const Operand f = operand();
        const int v = variableIndex();
        if (universal)
            result(Vorna_A(f.edge, v), v == 0 ? f.table : f.table.forall(v - 1), "Vorna_A");
        else
            result(Vorna_E(f.edge, v), v == 0 ? f.table : f.table.exists(v - 1), "Vorna_E");
    }

    // A node made directly, labelled with a variable above both successors.
    void foaNode() {
        const Operand pf = operand(), pt = operand();
        // The new label must lie above both successors and belong to an existing variable. With
        // three variables, a successor at position 2 and a constant at position 8, this is min(2,
        // 8, 3) = 2, so q can be 0 or 1.
        const int above = std::min({position(pf.edge), position(pt.edge), static_cast<int>(vars_.size())});
        const int q = in_.below(static_cast<std::size_t>(above));
        // A successor labelled with the top variable, or having no variables at all, leaves no
        // label to choose.
        if (above == 0) return;
        const Vorna_Edge r = Vorna_FoaNode(q + 1, pf.edge, pt.edge);
        // A node with equal successors is redundant, so the call has to hand back the successor
        // itself.
        if (same(pf.edge, pt.edge)) require(same(r, pf.edge), "Vorna_FoaNode(v, e, e) is not e");
        // The first successor applies where the variable is 0 and the second where it is 1, so the
        // table takes pt first.
        result(r, Table::ite(Table::variable(q), pt.table, pf.table), "Vorna_FoaNode");
    }

    void incCounter() {
        Vorna_IncCounter();
        // check() measures from here whether the new generation has seen a collection.
        garbageAtGeneration_ = vornaNodeTable.garbage;
        for (Kept &k : pool_)
            if (k.state == State::Current) k.state = State::Stale;
    }

    // May return a stale result, so it suits only operations that cannot collect. The pointer is
    // valid until the pool next changes.
    Kept *anyKept() { return pool_.empty() ? nullptr : &pool_[in_.below(pool_.size())]; }

    void fresh() {
        if (Kept *k = anyKept()) {
            Vorna_Fresh(k->edge);
            // A fortified result keeps its state, since refreshing does not take the fortification
            // away.
            if (k->state == State::Stale) k->state = State::Current;
            require(Vorna_isOK(k->edge), "Vorna_Fresh left the edge not live");
        }
    }

    void fortify() {
        if (Kept *k = anyKept()) {
            // Read from the node and not from the entry's state: another entry, or a variable, may
            // share the node and have it fortified already, in which case numf must not rise.
            const bool wasFortified = k->edge.node->count == 0;
            const int numf = vornaNodeTable.numf;
            Vorna_Fortify(k->edge);
            k->state = State::Fortified;
            require(k->edge.node->count == 0, "Vorna_Fortify left the node unfortified");
            if (wasFortified) require(vornaNodeTable.numf == numf, "fortifying a fortified node raised numf");
        }
    }

    void drop() {
        // Only the pool entry goes; the library is not told, and a fortified node remains
        // fortified.
        if (!pool_.empty()) pool_.erase(pool_.begin() + in_.below(pool_.size()));
    }

    void garbage() {
        const int before = vornaNodeTable.garbage;
        Vorna_Garbage();
        // The call may decide not to collect, so the boundary is checked only if the counter
        // moved.
        if (vornaNodeTable.garbage != before)
            require(vornaFirstNewNode == vornaFreshNodes, "a collection left nodes before the boundary");
        verifyAll();
        if (in_.byte() & 1) {
            const int once = vornaNodeTable.garbage;
            // Nothing has changed since the first call, so there must be nothing left to collect.
            Vorna_Garbage();
            require(vornaNodeTable.garbage == once, "a second collection in a row did something");
        }
    }

    // ---- diagram measures, checked against walks of our own --------------

    static void reachable(const Vorna_Node *n, std::unordered_map<const Vorna_Node *, int> &stamps) {
        // Records each node once with its count before any selection. The visited test uses this
        // map and not the count, which the library's own walks alter.
        if (n == nullptr || stamps.count(n)) return;
        stamps.emplace(n, n->count);
        reachable(n->f.node, stamps);
        reachable(n->t.node, stamps);
    }

    static long long longestPath(const Vorna_Node *n, std::unordered_map<const Vorna_Node *, long long> &memo) {
        if (n == nullptr) return 0;
        auto it = memo.find(n);
        if (it != memo.end()) return it->second;
        // Length is counted in nodes, so the constant alone has length 1 and a single variable has
        // length 2.
        const long long value = 1 + std::max(longestPath(n->f.node, memo), longestPath(n->t.node, memo));
        return memo.emplace(n, value).first->second;
    }

    // Visits and level sum of the unfolded tree below n, n at level 1.
    struct Tree {
        double visits, levels;
    };
    static Tree unfolded(const Vorna_Node *n, std::unordered_map<const Vorna_Node *, Tree> &memo) {
        if (n == nullptr) return {0, 0};
        auto it = memo.find(n);
        if (it != memo.end()) return it->second;
        const Tree lo = unfolded(n->f.node, memo), hi = unfolded(n->t.node, memo);
        // Hanging a subtree one level lower adds 1 for each of its visits, hence levels + visits
        // for both sides. The constant gives {1, 1}, so a variable has 3 visits and a level sum of
        // 1 + 2 + 2 = 5, an average of 5/3.
        const Tree value = {1 + lo.visits + hi.visits, 1 + lo.levels + lo.visits + hi.levels + hi.visits};
        return memo.emplace(n, value).first->second;
    }

    // Called on selected and on unselected diagrams alike, so the library's measures must not
    // depend on the selection.
    void measures(Vorna_Edge e) {
        std::unordered_map<const Vorna_Node *, long long> paths;
        require(Vorna_NodeMaxLevel(e) == longestPath(e.node, paths), "Vorna_NodeMaxLevel");
        std::unordered_map<const Vorna_Node *, Tree> trees;
        const Tree t = unfolded(e.node, trees);
        const double want = t.levels / t.visits;
        // The tolerance is relative, as the library may add and divide in another order and round
        // differently.
        require(std::fabs(Vorna_NodeAvgLevel(e) - want) <= 1e-9 * want, "Vorna_NodeAvgLevel");
    }

    // Select and repair, or count, any kept diagram (stale ones too: the
    // walks do not check liveness, and nothing is collected meanwhile).
    void selection() {
        Vorna_Edge e = vorna_termTrue;
        if (Kept *k = anyKept()) e = k->edge;
        std::unordered_map<const Vorna_Node *, int> stamps;
        reachable(e.node, stamps);
        switch (in_.byte() % 3) {
            case 0:
                Vorna_NodeSelect(e);
                // Selection stores the complement of the count, so 5 becomes -6 and 0 becomes -1.
                // The old value can be recovered, and the node no longer passes as live.
                for (const auto &[n, count] : stamps) require(n->count == ~count, "a node not selected");
                require(Vorna_isSelected(e) && !Vorna_isOK(e), "a selected node");
                measures(e);
                Vorna_NodeRepair(e);
                break;
            case 1:
                // There is no repair call here: Vorna_NodeNumber itself must undo the selection,
                // which the stamp check at the end confirms.
                Vorna_NodeSelect(e);
                require(Vorna_NodeNumber(e) == 1, "Vorna_NodeNumber of a selected diagram");
                break;
            default:
                require(Vorna_NodeNumber(e) == static_cast<int>(stamps.size()), "Vorna_NodeNumber");
                measures(e);
                break;
        }
        for (const auto &[n, count] : stamps) require(n->count == count, "a stamp not restored");
    }

    void statistics() {
        int used = 0, longest = 0;
        double total = 0;
        for (int h = 0; h < vornaNodeTable.size; ++h) {
            // Empty chains count neither as used nor towards the average, which is taken over the
            // used chains only.
            if (vornaNodeTable.table[h] == nullptr) continue;
            ++used;
            int length = 0;
            for (const Vorna_Node *n = vornaNodeTable.table[h]; n != nullptr; n = n->next) ++length;
            longest = std::max(longest, length);
            total += length;
        }
        require(Vorna_ListUsed() == used, "Vorna_ListUsed");
        require(Vorna_ListMaxLength() == longest, "Vorna_ListMaxLength");
        const double average = Vorna_ListAvgLength();
        // Without any chain the average is 0/0, hence NaN, which no equality test would match.
        // Otherwise exact comparison works, since both sides divide the same whole numbers.
        if (used == 0) require(std::isnan(average), "Vorna_ListAvgLength of no chain");
        else require(average == total / used, "Vorna_ListAvgLength");
        require(Vorna_NodeTableNum() == vornaNodeTable.num && Vorna_NodeTableGarbage() == vornaNodeTable.garbage &&
                    Vorna_IteCacheFind() == vornaIteCache.find,
                "a counter accessor");
    }

    // The EAx cache belongs to clients; the library must keep it clean.
    void storeEax() {
        const Operand f = operand(), r = operand();
        // A slot may already be taken; the cache entry and its shadow are then overwritten
        // together and stay in step.
        const int slot = in_.below(static_cast<std::size_t>(vornaEAxCache.size));
        Vorna_EAxCacheEntry &e = vornaEAxCache.table[slot];
        e.f = f.edge.node;
        e.result = r.edge;
        // Any byte will do, because whether the entry survives a collection depends only on the
        // two nodes.
        e.keymark = in_.byte();
        e.ok = 1;
        eax_[slot] = {f.edge.node, r.edge};
    }

    // Either a new start with other sizes, or other sizes for later blocks.
    void restartOrResize() {
        const std::uint8_t b = in_.byte();
        if (b % 4 == 0) {
            // The restart discards the pool, so this is the last chance to check its results.
            verifyAll();
            Vorna_Exit();
            // Reads four more start-up bytes from the current place in the input.
            startLibrary();
        } else {
            // Gives 1 to 23, so a block size of 1, which start-up does not produce, can occur
            // here.
            vornaBlockSize = 1 + b % 23;
        }
    }

    // Held by reference, so the Input must outlive the session.
    Input &in_;
    std::vector<Vorna_Edge> vars_;
    std::vector<Kept> pool_;
    // Keyed by slot number in vornaEAxCache.table.
    std::map<int, EaxShadow> eax_;
    int registrations_ = 0;
    int cleanerCalls_ = 0;
    int garbageAtStart_ = 0;
    int garbageAtGeneration_ = 0;
    Counters last_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input in(data, size);
    {
        // The inner scope ends the session, with its final checks and Vorna_Exit, before the
        // function returns, so each input begins with a newly started library. Each step consumes
        // at least its operation byte, so the loop ends; an empty input just starts the library
        // with zero bytes and shuts it down.
        Session session(in);
        while (!in.done()) session.step();
    }
    return 0;
}
