// Soak tests: long random runs through many generations with tiny node
// blocks, and a diagram 20,000 levels deep.
//
// VORNA_SOAK_OPS sets the number of random operations (default 2,000,000);
// VORNA_SOAK_SEED the seed (default 1).  The build passes fewer operations
// to sanitizer builds, and the valgrind step fewer still.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "fixture.h"
#include "invariants.h"
#include "truth_table.h"

namespace vorna_test {
namespace {

long long envNumber(const char *name, long long fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoll(text) : fallback;
}

std::string name(char prefix, std::size_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%zu", prefix, i);
    return text;
}

// ---------------------------------------------------------------------------
// Random operations over twelve variables
// ---------------------------------------------------------------------------

constexpr int kVars = 12;
using Table = PackedTable<kVars>;

struct TableHash {
    std::size_t operator()(const Table &t) const { return t.hash(); }
};

struct Kept {
    Vorna_Edge edge;
    Table table;
};

class RandomRun {
public:
    explicit RandomRun(std::uint64_t seed) : rng_(seed) {
        for (int i = 0; i < kVars; ++i) {
            vars_.push_back(Vorna_FoaTerminal(name('s', i).c_str()));
            varTables_.push_back(Table::variable(i));
        }
        for (int i = 0; i < kWorkingSet; ++i) kept_.push_back(literal());
    }

    // One random operation; its result replaces a random member of the
    // working set.
    void step() {
        const Kept a = operand(), b = operand(), c = operand();
        const int p = pick(kVars);
        const int v = p + 1;
        Kept r;
        switch (pick(20)) {
            case 0: case 1: case 2: case 3:
                r = {Vorna_ITE(a.edge, b.edge, vorna_termFalse), Table::ite(a.table, b.table, Table::constant(false))};
                break;
            case 4: case 5: case 6:
                r = {Vorna_ITE(a.edge, vorna_termTrue, b.edge), Table::ite(a.table, Table::constant(true), b.table)};
                break;
            case 7: case 8:
                r = {Vorna_ITE(a.edge, Vorna_NOT(b.edge), b.edge), Table::ite(a.table, ~b.table, b.table)};
                break;
            case 9: case 10:
                r = {Vorna_ITE(a.edge, b.edge, c.edge), Table::ite(a.table, b.table, c.table)};
                break;
            case 11: case 12: {
                const bool value = pick(2) != 0;
                r = {Vorna_Restrict(a.edge, v, value ? 1 : 0), a.table.restrict(p, value)};
                break;
            }
            case 13: case 14:
                r = {Vorna_Compose(a.edge, v, b.edge), a.table.compose(p, b.table)};
                break;
            case 15:
                r = {Vorna_A(a.edge, v), a.table.forall(p)};
                break;
            case 16:
                r = {Vorna_E(a.edge, v), a.table.exists(p)};
                break;
            case 17: {
                // A node made directly, above both successors.
                const int top = std::min(position(a.edge), position(b.edge));
                if (top == 0) {
                    r = literal();
                    break;
                }
                const int q = pick(top);
                r = {Vorna_FoaNode(q + 1, a.edge, b.edge), Table::ite(varTables_[q], b.table, a.table)};
                break;
            }
            default:
                // Keeps the diagrams from growing without bound.
                r = literal();
                r = {Vorna_ITE(r.edge, a.edge, vorna_termFalse), Table::ite(r.table, a.table, Table::constant(false))};
                break;
        }
        kept_[pick(kWorkingSet)] = r;
        ++ops_;
        if (--untilGeneration_ <= 0) newGeneration();
    }

    // Every member of the working set against its table, and equal
    // functions on equal edges; then the invariant checker.
    void verify() {
        std::unordered_map<const Vorna_Node *, Table> memo;
        std::unordered_map<Table, Vorna_Edge, TableHash> canonical;
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            ASSERT_TRUE(Vorna_isOK(kept_[i].edge)) << "member " << i << " after " << ops_ << " operations";
            ASSERT_TRUE(Table::fromDiagram(kept_[i].edge, memo) == kept_[i].table)
                << "member " << i << " after " << ops_ << " operations";
            auto [it, added] = canonical.emplace(kept_[i].table, kept_[i].edge);
            ASSERT_TRUE(added || it->second == kept_[i].edge)
                << "one function on two edges, member " << i << " after " << ops_ << " operations";
        }
        ASSERT_EQ(checkInvariants(Vorna_NodeTableGarbage() != garbageAtGeneration_), "")
            << "after " << ops_ << " operations";
    }

    long long generations() const { return generations_; }

private:
    static constexpr int kWorkingSet = 48;

    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

    int position(Vorna_Edge e) const { return e.node->v == 0 ? kVars : e.node->v - 1; }

    Kept literal() {
        const int p = pick(kVars);
        const bool negated = pick(2) != 0;
        return {negated ? Vorna_NOT(vars_[p]) : vars_[p], negated ? ~varTables_[p] : varTables_[p]};
    }

    Kept operand() {
        Kept k = pick(8) == 0 ? literal() : kept_[pick(kWorkingSet)];
        if (pick(2)) k = {Vorna_NOT(k.edge), ~k.table};
        return k;
    }

    // Most of the working set is refreshed, a little is dropped, and now and
    // then a member is fortified for good.
    void newGeneration() {
        Vorna_IncCounter();
        ++generations_;
        garbageAtGeneration_ = Vorna_NodeTableGarbage();
        for (Kept &k : kept_) {
            const int choice = pick(1000);
            if (choice < 100) k = literal();  // dropped; literals are fortified
            else if (choice == 100 && fortified_ < 64) Vorna_Fortify(k.edge), ++fortified_;
            else Vorna_Fresh(k.edge);
        }
        if (pick(4) == 0) Vorna_Garbage();
        untilGeneration_ = 5 + pick(80);
    }

    std::mt19937_64 rng_;
    std::vector<Vorna_Edge> vars_;
    std::vector<Table> varTables_;
    std::vector<Kept> kept_;
    long long ops_ = 0;
    long long generations_ = 0;
    int untilGeneration_ = 100;
    int garbageAtGeneration_ = 0;
    int fortified_ = 0;
};

TEST(Soak, MillionsOfRandomOperationsThroughManyGenerations) {
    const KeepSizes keepSizes;
    const long long ops = envNumber("VORNA_SOAK_OPS", 2000000);
    const auto seed = static_cast<std::uint64_t>(envNumber("VORNA_SOAK_SEED", 1));
    start(Sizes{211, 4099, 97});
    {
        RandomRun run(seed);
        for (long long i = 1; i <= ops; ++i) {
            run.step();
            if (i % 100000 == 0) {
                run.verify();
                if (testing::Test::HasFatalFailure()) break;
            }
        }
        run.verify();
        std::printf("%lld operations, %lld generations, %d collections, %d blocks, at most %d nodes\n",
                    ops, run.generations(), Vorna_NodeTableGarbage(), Vorna_NodeTableBlockNumber(),
                    Vorna_NodeTableMax());
        EXPECT_GT(run.generations(), ops / 1000);
        EXPECT_GT(Vorna_NodeTableGarbage(), run.generations() / 10);
    }
    Vorna_Exit();
}

// ---------------------------------------------------------------------------
// A diagram 20,000 levels deep
// ---------------------------------------------------------------------------

// The chain of nodes x_first, x_(first+step), ... down to the terminal, each
// joined to the rest by op, built from the bottom so that every call is
// shallow.
Vorna_Edge chain(const std::vector<Vorna_Edge> &x, std::size_t first, std::size_t step, bool conjunction) {
    std::vector<std::size_t> members;
    for (std::size_t i = first; i < x.size(); i += step) members.push_back(i);
    Vorna_Edge acc = conjunction ? vorna_termTrue : vorna_termFalse;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        acc = conjunction ? Vorna_ITE(x[*it], acc, vorna_termFalse) : Vorna_ITE(x[*it], vorna_termTrue, acc);
    return acc;
}

// Variable i's node, then the deep successor, for every level: the shape of
// a conjunction chain (deep on the then side) or a disjunction chain (deep
// on the else side).
bool isChain(Vorna_Edge e, const std::vector<Vorna_Edge> &x, std::size_t count, bool conjunction) {
    const Vorna_Node *n = e.node;
    for (std::size_t i = 0; i < count; ++i) {
        if (n->v != x[i].node->v) return false;
        const Vorna_Edge exit = conjunction ? n->f : n->t;
        if (exit.node != vorna_termTrue.node) return false;
        n = (conjunction ? n->t : n->f).node;
    }
    return n == vorna_termTrue.node;
}

TEST(Soak, DiagramsTwentyThousandLevelsDeep) {
    constexpr std::size_t kLevels = 20000;
    // The walks below take about 3 MiB of stack in Release and 12 MiB in an
    // ASan Debug build: with the soft limit at 1 MiB first, they pass only
    // because Vorna_Init lifts it.
    struct rlimit stack;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    stack.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &stack), 0);
    start();
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    EXPECT_EQ(stack.rlim_cur, RLIM_INFINITY);
    std::vector<Vorna_Edge> x;
    for (std::size_t i = 0; i < kLevels; ++i) x.push_back(Vorna_FoaTerminal(name('d', i).c_str()));
    const int last = x.back().node->v;

    const Vorna_Edge all = chain(x, 0, 1, true);
    const Vorna_Edge any = chain(x, 0, 1, false);
    ASSERT_TRUE(isChain(all, x, kLevels, true));
    ASSERT_TRUE(isChain(any, x, kLevels, false));

    // If-then-else recursing through every level: the even and the odd
    // halves of the conjunction meet level by level.
    const Vorna_Edge even = chain(x, 0, 2, true), odd = chain(x, 1, 2, true);
    EXPECT_EQ(Vorna_ITE(even, odd, vorna_termFalse), all);
    EXPECT_EQ(Vorna_ITE(Vorna_NOT(odd), vorna_termFalse, even), all);

    // Restriction, composition and quantification of the lowest variable
    // walk the whole disjunction down its else side.
    const Vorna_Edge allButLast = chain(std::vector<Vorna_Edge>(x.begin(), x.end() - 1), 0, 1, false);
    EXPECT_EQ(Vorna_Restrict(any, last, 0), allButLast);
    EXPECT_EQ(Vorna_Restrict(any, last, 1), vorna_termTrue);
    EXPECT_EQ(Vorna_Compose(any, last, vorna_termFalse), allButLast);
    EXPECT_EQ(Vorna_Compose(any, last, x.front()), allButLast);  // joined above through ITE
    EXPECT_EQ(Vorna_A(any, last), allButLast);
    EXPECT_EQ(Vorna_E(any, last), vorna_termTrue);
    EXPECT_EQ(Vorna_A(all, last), vorna_termFalse);

    // The measures and the generation walks recurse as deep.
    EXPECT_EQ(Vorna_NodeNumber(any), static_cast<int>(kLevels) + 1);
    EXPECT_EQ(Vorna_NodeMaxLevel(any), static_cast<int>(kLevels) + 1);
    EXPECT_EQ(Vorna_NodeNumber(all), static_cast<int>(kLevels) + 1);
    Vorna_NodeSelect(any);
    EXPECT_TRUE(Vorna_isSelected(x.back()));
    Vorna_NodeRepair(any);
    EXPECT_EQ(checkInvariants(), "");

    Vorna_IncCounter();
    Vorna_Fresh(any);
    Vorna_Garbage();
    EXPECT_TRUE(isChain(any, x, kLevels, false));
    EXPECT_EQ(checkInvariants(true), "");
    Vorna_IncCounter();
    Vorna_Fortify(any);
    Vorna_Garbage();
    EXPECT_TRUE(isChain(any, x, kLevels, false));
    EXPECT_EQ(checkInvariants(true), "");
    Vorna_Exit();
}

}  // namespace
}  // namespace vorna_test
