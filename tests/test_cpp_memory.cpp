// The C++ layer manages memory itself: handles keep their functions through
// collections, the growth of the store in place and new orders; the memory
// limit undoes the operation that reaches it; a handle of an ended session
// throws and touches no session.  Every function is checked against its
// truth table, kept beside it and computed independently, the diagrams
// read from the store by variable name.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <unordered_set>
#include <vector>

#include <sys/resource.h>

#include <cstdio>

#include "child.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;

namespace {

constexpr int kVars = 12;

std::string name(int i) { return "x" + std::to_string(i); }

using vorna_test::tableByName;

struct Function {
    vorna::Bdd f;
    TruthTable t;
};

// Random operations on a pool of functions over x0..x(n-1), each result
// beside its truth table.
class RandomFunctions {
public:
    RandomFunctions(vorna::Session &s, int n, unsigned seed) : n_(n), rng_(seed) {
        for (int i = 0; i < n; ++i) vars_.push_back(s.var(name(i)));
    }

    Function variable(int i) const { return {vars_[static_cast<std::size_t>(i)], TruthTable::variable(n_, i)}; }

    Function any() { return variable(pick(n_)); }

    // A random sum of random products: diagrams of some hundred nodes.
    Function sum() {
        Function f{vars_[0] & ~vars_[0], TruthTable(n_)};
        for (int t = 0; t < 4; ++t) {
            Function term{~f.f | f.f, ~TruthTable(n_)};
            for (int i = 0; i < n_; ++i) {
                const int l = pick(3);
                if (l == 1) term = {term.f & vars_[i], term.t & TruthTable::variable(n_, i)};
                if (l == 2) term = {term.f & ~vars_[i], term.t & ~TruthTable::variable(n_, i)};
            }
            f = {f.f ^ term.f, f.t ^ term.t};
        }
        return f;
    }

    // One operation on a and b (and a third function for ite).
    Function combine(const Function &a, const Function &b, const Function &c) {
        switch (pick(8)) {
            case 0: return {a.f & b.f, a.t & b.t};
            case 1: return {a.f | ~b.f, a.t | ~b.t};
            case 2: return {a.f ^ b.f, a.t ^ b.t};
            case 3: return {vorna::ite(a.f, b.f, c.f), TruthTable::ite(a.t, b.t, c.t)};
            case 4: {
                const int p = pick(n_), q = pick(n_);
                return {a.f.exists(vorna::Cube{vars_[p], vars_[q]}), a.t.exists(p).exists(q)};
            }
            case 5: {
                const int p = pick(n_);
                return {a.f.forall(vorna::Cube{vars_[p]}), a.t.forall(p)};
            }
            case 6: {
                const int p = pick(n_), q = pick(n_);
                return {vorna::and_exists(a.f, b.f, vorna::Cube{vars_[p], vars_[q]}), (a.t & b.t).exists(p).exists(q)};
            }
            default: return {~a.f, ~a.t};
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    int n_;
    std::mt19937 rng_;
    std::vector<vorna::Bdd> vars_;
};

// Values in variables, vectors, maps, deques, optionals and objects moved
// from one to the other keep their functions through the session's own
// collections and the growth of its records, starting from tiny sizes (the
// small memory limit makes the session collect when its records fill).
TEST(CppMemory, HandlesKeepTheirFunctionsThroughCollectionsAndGrowth) {
    vorna::Options options;
    options.block_size = 61;
    options.memory_limit = std::size_t(2) << 20;
    vorna::Session s(options);
    RandomFunctions random(s, kVars, 1234);

    std::vector<Function> pool;
    for (int i = 0; i < 12; ++i) pool.push_back(random.sum());
    std::map<int, Function> byKey;
    std::deque<Function> queue;
    std::optional<Function> single;
    Function local = random.any();

    auto check = [&](const Function &x, const char *where) {
        ASSERT_EQ(tableByName(x.f, kVars), x.t) << where;
    };
    for (int step = 0; step < 30000; ++step) {
        Function &a = pool[static_cast<std::size_t>(random.pick(12))];
        const Function &b = pool[static_cast<std::size_t>(random.pick(12))];
        const Function &c = pool[static_cast<std::size_t>(random.pick(12))];
        Function r = random.combine(a, b, c);
        if (r.f.is_constant()) r = random.sum();
        switch (random.pick(6)) {
            case 0: byKey[random.pick(6)] = r; break;               // a copy in a map
            case 1: queue.push_back(std::move(r)); break;           // moved into a deque
            case 2: single = std::move(r); break;                   // moved into an optional
            case 3: local = r; break;
            case 4: if (!queue.empty()) { a = std::move(queue.front()); queue.pop_front(); } break;
            default: a = std::move(r); break;
        }
        if (queue.size() > 8) queue.erase(queue.begin(), queue.begin() + 4);
        if (step % 500 == 499) {
            for (const Function &x : pool) check(x, "pool");
            for (const auto &kv : byKey) check(kv.second, "map");
            for (const Function &x : queue) check(x, "deque");
            if (single) check(*single, "optional");
            check(local, "local");
        }
    }
    const vorna::SessionStatistics st = s.statistics();
    EXPECT_GE(st.collections, 10);
    EXPECT_GT(st.block_size, options.block_size);
}

// The records grow in place with a function held in many places at once,
// by copies and by handles of their own to the same function: every handle
// keeps its function, its node and its hash; a moved-from handle stays
// empty, and enumerated cubes and the variables of a cube stay as they were.
TEST(CppMemory, GrowthInPlaceKeepsEveryHandle) {
    vorna::Options options;
    options.block_size = 61;
    vorna::Session s(options);
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 8; ++i) x.push_back(s.var(name(i)));
    const vorna::Bdd f = (x[0] & x[1]) | (x[2] & ~x[3]) | (x[4] ^ x[5]);
    const TruthTable tf = tableByName(f, 8);
    const vorna::Bdd copy = f;
    const vorna::Bdd same = (x[4] ^ x[5]) | (x[0] & x[1]) | (x[2] & ~x[3]);  // a root of its own
    std::vector<vorna::Bdd> many(50, f);
    std::map<std::string, vorna::Bdd> named{{"f", f}, {"g", ~f}};
    auto owned = std::make_unique<vorna::Bdd>(f);
    vorna::Bdd from = f;
    const vorna::Bdd to = std::move(from);
    const std::vector<std::vector<vorna::Literal>> cubes = f.cubes();
    const vorna::Cube cube{x[1], x[5]};
    std::unordered_set<vorna::Bdd> keys{f, ~f, x[0], s.one()};
    const std::uint32_t id = f.node_id();

    const int recordsBefore = s.statistics().block_size;
    // A function over 8 more variables, large enough to outgrow 61 slots.
    std::vector<vorna::Bdd> y;
    for (int i = 8; i < 16; ++i) y.push_back(s.var(name(i)));
    vorna::Bdd big = s.zero();
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) big |= (i + j) % 3 == 0 ? (x[i] & y[j]) : (x[i] ^ y[j] ^ x[(i + j) % 8]);
    std::vector<vorna::Bdd> minterms;  // until the records grow: 16 nodes each
    for (int k = 0; s.statistics().block_size == recordsBefore; ++k) {
        ASSERT_LT(k, 1 << 16);
        vorna::Bdd m = s.one();
        for (int i = 0; i < 16; ++i) m &= (k >> i & 1) != 0 ? (i < 8 ? x[i] : y[i - 8]) : ~(i < 8 ? x[i] : y[i - 8]);
        minterms.push_back(m);
    }
    ASSERT_GT(s.statistics().block_size, recordsBefore);
    EXPECT_EQ(f.node_id(), id);

    for (const vorna::Bdd *b : std::vector<const vorna::Bdd *>{&f, &copy, &same, &to, owned.get(), &named["f"], &many.front(), &many.back()}) {
        EXPECT_EQ(*b, f);
        EXPECT_EQ(tableByName(*b, 8), tf);
    }
    EXPECT_EQ(named["g"], ~f);
    EXPECT_TRUE(from.is_null());
    EXPECT_THROW((void)(from & f), std::logic_error);
    EXPECT_EQ(f.cubes(), cubes);
    EXPECT_EQ(cube.variables(), (std::vector<vorna::Bdd>{x[1], x[5]}));
    EXPECT_EQ(f.exists(cube), f.exists(x[1]).exists(x[5]));
    // Keys hashed before the move are found after it, by any equal handle.
    for (const vorna::Bdd &k : {f, same, ~f, x[0], s.one(), ~s.zero()}) EXPECT_EQ(keys.count(k), 1u);
    EXPECT_EQ(keys.count(x[1]), 0u);
    EXPECT_EQ(std::hash<vorna::Bdd>()(same), std::hash<vorna::Bdd>()(f));
}

// While a walk holds edges into a diagram and calls back (for_each_cube),
// the callback's own work may grow the records (in place, under the walk's
// feet); the walk sees every cube.
TEST(CppMemory, ACallbackThatBuildsMuchGrowsTheStoreUnderTheWalk) {
    vorna::Options options;
    options.block_size = 61;
    vorna::Session s(options);
    RandomFunctions random(s, kVars, 99);
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kVars; ++i) x.push_back(*s.find(name(i)));
    const vorna::Bdd f = (x[0] & ~x[3]) | (x[1] & x[2]) | (x[4] & x[5] & ~x[0]);
    const int recordsBefore = s.statistics().block_size;
    std::vector<vorna::Bdd> built;
    TruthTable covered(kVars);
    f.for_each_cube([&](const std::vector<vorna::Literal> &cube) {
        vorna::Bdd term = s.one();
        for (const vorna::Literal &l : cube) term &= l.value ? l.var : ~l.var;
        covered = covered | tableByName(term, kVars);
        for (int k = 0; k < 40; ++k) {
            Function a = random.any(), b = random.any();
            built.push_back(random.combine(a, b, random.any()).f ^ (built.empty() ? s.one() : built.back()));
        }
    });
    EXPECT_EQ(covered, tableByName(f, kVars));
    EXPECT_GT(s.statistics().block_size, recordsBefore);
}

// The callback may drop the last handle of the diagram being walked and
// make the session collect: the walk keeps the diagram itself, so its
// cubes still cover exactly the function (checked against the truth table
// taken before the walk).  Ending the session from the callback stops the
// walk with std::logic_error.
TEST(CppMemory, AWalkKeepsItsDiagramWhateverTheCallbackDrops) {
    vorna::Options options;
    options.block_size = 61;
    auto s = std::make_unique<vorna::Session>(options);  // ended from inside the walk below
    RandomFunctions random(*s, 10, 5);
    std::optional<vorna::Bdd> f = random.sum().f;
    for (int k = 0; k < 3; ++k) f = *f ^ random.sum().f;
    const TruthTable expected = tableByName(*f, 10);
    TruthTable covered(10);
    std::vector<vorna::Bdd> junk;
    const vorna::Bdd walked = *f;
    const long before = s->statistics().collections;
    int calls = 0;
    std::optional<vorna::Bdd> walker = walked;
    walker->for_each_cube([&](const std::vector<vorna::Literal> &cube) {
        if (calls++ == 0) {
            f.reset();
            walker.reset();  // the handle the walk was called on
        }
        TruthTable term = ~TruthTable(10);
        for (const vorna::Literal &l : cube) {
            const int i = std::stoi(l.var.var_name().substr(1));
            term = term & (l.value ? TruthTable::variable(10, i) : ~TruthTable::variable(10, i));
        }
        covered = covered | term;
        for (int k = 0; k < 20; ++k) junk.push_back(random.sum().f);
        if (junk.size() > 40) junk.clear();
        s->collect();
    });
    EXPECT_EQ(covered, expected);
    EXPECT_GE(s->statistics().collections, before + calls);

    const vorna::Bdd g = random.sum().f;
    int seen = 0;
    EXPECT_THROW(g.for_each_cube([&](const std::vector<vorna::Literal> &) {
        ++seen;
        s.reset();
    }), std::logic_error);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(g.is_live());
    EXPECT_THROW((void)(g & g), std::logic_error);
}

// A new order changes the shapes of the diagrams at once (the swaps of
// levels), so it cannot wait for the walk: from a callback it throws
// std::logic_error, and the walk goes on over the diagram where it was.
TEST(CppMemory, ANewOrderFromInsideAWalkThrows) {
    vorna::Session s;
    const vorna::Bdd a = s.var("a"), b = s.var("b"), c = s.var("c");
    const vorna::Bdd f = (a & b) | (~a & c) | (b ^ c);
    vorna::Bdd covered = s.zero();
    f.for_each_cube([&](const std::vector<vorna::Literal> &cube) {
        EXPECT_THROW(s.set_order({c, b, a}), std::logic_error);
        vorna::Bdd term = s.one();
        for (const vorna::Literal &l : cube) term &= l.value ? l.var : ~l.var;
        covered |= term;
    });
    EXPECT_EQ(covered, f);
    EXPECT_EQ(s.var_names(), (std::vector<std::string>{"a", "b", "c"}));
    s.set_order({c, b, a});
    EXPECT_EQ(s.var_names(), (std::vector<std::string>{"c", "b", "a"}));
}

// Small tables under a limit of 3 MiB.
vorna::Options threeMegabytes() {
    vorna::Options options;
    options.block_size = 1009;
    options.memory_limit = std::size_t(3) << 20;
    return options;
}

// A product of six random parities of the 20 variables (each with a
// variable beside it), drawn from the seed: some hundreds of nodes.
vorna::Bdd parityProduct(vorna::Session &s, const std::vector<vorna::Bdd> &x, int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    vorna::Bdd f = s.one();
    for (int term = 0; term < 6; ++term) {
        vorna::Bdd parity = s.zero();
        for (std::size_t i = 0; i < x.size(); ++i)
            if (rng() % 3 == 0) parity ^= x[i];
        f &= parity | x[rng() % x.size()];
    }
    return f;
}

// Reaching the memory limit throws vorna::memory_limit_error, drops the
// result of the operation that reached it, keeps every Bdd made before, and
// leaves the session usable: once handles are dropped, operations succeed.
TEST(CppMemory, TheMemoryLimitUndoesTheOperationAndKeepsTheSession) {
    const vorna::Options options = threeMegabytes();
    vorna::Session s(options);
    RandomFunctions random(s, 20, 7);
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 20; ++i) x.push_back(*s.find(name(i)));

    // Products of ever more random parities, all kept, until the limit.
    std::vector<std::pair<vorna::Bdd, int>> kept;  // (function, seed of its recipe)
    auto recipe = [&](int seed) { return parityProduct(s, x, seed); };
    bool reached = false;
    for (int seed = 0; seed < 100000 && !reached; ++seed) {
        try {
            kept.emplace_back(recipe(seed), seed);
        } catch (const vorna::memory_limit_error &e) {
            reached = true;
            EXPECT_NE(std::string(e.what()).find("memory limit"), std::string::npos) << e.what();
        }
    }
    ASSERT_TRUE(reached);
    ASSERT_GT(kept.size(), 10u);
    EXPECT_LE(s.statistics().storage_bytes, options.memory_limit);
    // Everything made before is intact: the same recipe gives the same function.
    kept.resize(kept.size() / 4);
    for (const auto &[f, seed] : kept) EXPECT_EQ(f, recipe(seed));
    EXPECT_EQ(tableByName(kept.front().first, 20), tableByName(recipe(kept.front().second), 20));
}

// The session holds the functions that a map names (its numbers key the
// operation cache) without a handle of the caller's.  At the memory limit
// it lets them go: a caller who has dropped every handle gets the room
// back, the next operation at the latest.
TEST(CppMemory, AtTheLimitTheMapsLetGoOfTheirFunctions) {
    const vorna::Options options = threeMegabytes();
    vorna::Session s(options);
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 20; ++i) x.push_back(s.var(name(i)));
    auto recipe = [&](int seed) { return parityProduct(s, x, seed); };
    // Functions until the limit, each then named by a map.
    int made = 0;
    {
        std::vector<vorna::Bdd> kept;
        try {
            for (;; ++made) kept.push_back(recipe(made));
        } catch (const vorna::memory_limit_error &) {
        }
        ASSERT_GT(made, 10);
        for (std::size_t i = 0; i < kept.size(); i += x.size()) {
            std::vector<std::pair<vorna::Bdd, vorna::Bdd>> map;
            for (std::size_t j = 0; j < x.size() && i + j < kept.size(); ++j) map.emplace_back(x[j], kept[i + j]);
            ASSERT_EQ(vorna::compose(x[0], map), kept[i]);
        }
    }
    // Half as many again: past the limit if the maps still held the first.
    const int half = made / 2;
    int errors = 0;
    std::vector<vorna::Bdd> again;
    for (int seed = 0; seed < half && errors < 3;) {
        try {
            again.push_back(recipe(100000 + seed));
            ++seed;
        } catch (const vorna::memory_limit_error &) {
            ++errors;
        }
    }
    EXPECT_LE(errors, 1);
    ASSERT_EQ(again.size(), static_cast<std::size_t>(half));
    EXPECT_EQ(tableByName(again.back(), 20), tableByName(recipe(100000 + half - 1), 20));
}

// A handle of an ended session throws on every use and is dropped without
// touching the live session, also when a later session is live.
TEST(CppMemory, HandlesOfAnEndedSessionThrow) {
    vorna::Bdd old, oldVar;
    std::vector<vorna::Bdd> oldMany;
    {
        vorna::Session s;
        oldVar = s.var("a");
        old = oldVar & s.var("b");
        oldMany.assign(10, old);
    }
    EXPECT_FALSE(old.is_live());
    EXPECT_THROW((void)vorna::raw::edge(old), std::logic_error);
    EXPECT_THROW((void)~old, std::logic_error);

    vorna::Session later;
    const vorna::Bdd a = later.var("a");
    const int nodes = later.nodes();
    const vorna::SessionStatistics before = later.statistics();
    EXPECT_THROW((void)(old & a), std::logic_error);
    EXPECT_THROW((void)(a | old), std::logic_error);
    EXPECT_THROW(old.is_one(), std::logic_error);
    EXPECT_THROW((void)(old == a), std::logic_error);
    EXPECT_THROW(vorna::Cube{oldVar}, std::logic_error);
    EXPECT_THROW(old.satcount(2), std::logic_error);
    vorna::Bdd copy = old;  // copies stay stale
    EXPECT_FALSE(copy.is_live());
    copy = a;
    EXPECT_TRUE(copy.is_live());
    oldMany.clear();
    old = vorna::Bdd();
    later.collect();
    EXPECT_EQ(later.nodes(), nodes);
    EXPECT_EQ(later.statistics().nodes_made, before.nodes_made);
    EXPECT_EQ(later.statistics().cache_lookups, before.cache_lookups);
    EXPECT_EQ(later.var("a"), a);
}

// The root a handle of an ended session named is freed with its session,
// and the allocator tends to give the next session's roots the same
// addresses: comparing or assigning must still see that the handle is
// stale.
TEST(CppMemory, AnEndedHandleIsStaleWhateverAddressItsRootHad) {
    vorna::Bdd old;
    for (int round = 0; round < 5; ++round) {
        vorna::Session s;
        std::vector<vorna::Bdd> live;
        for (int i = 0; i < 40; ++i) live.push_back(s.var(name(i % 8)) ^ s.var("y" + std::to_string(i)));
        if (!old.is_null()) {
            for (const vorna::Bdd &h : live) {
                EXPECT_THROW((void)(old == h), std::logic_error);
                vorna::Bdd copy = old;
                copy = h;
                EXPECT_TRUE(copy.is_live());
                EXPECT_EQ(copy, h);
                vorna::Bdd other = h;
                other = old;
                EXPECT_FALSE(other.is_live());
            }
        }
        old = live[7];
    }
}

// A cube names its variables by their numbers in its session, which name
// other variables in a later one: a non-empty cube of an ended session
// throws on every use that reads its variables.
TEST(CppMemory, CubesOfAnEndedSessionThrow) {
    vorna::Cube old;
    {
        vorna::Session s;
        const vorna::Bdd a = s.var("a");
        (void)s.var("b");
        old = vorna::Cube{a};
    }
    vorna::Session later;
    const vorna::Bdd b = later.var("b"), a = later.var("a");
    EXPECT_THROW((void)(a & b).exists(old), std::logic_error);
    EXPECT_THROW((void)(a & b).forall(old), std::logic_error);
    EXPECT_THROW((void)vorna::and_exists(a, b, old), std::logic_error);
    EXPECT_THROW((void)old.variables(), std::logic_error);
    EXPECT_THROW((void)old.as_bdd(), std::logic_error);
    EXPECT_THROW((void)old.contains(b), std::logic_error);
    EXPECT_THROW((void)(old == vorna::Cube{b}), std::logic_error);
    EXPECT_EQ(old.size(), 1u);
    EXPECT_EQ((a & b).exists(vorna::Cube()), a & b);  // the empty cube belongs to every session
    EXPECT_EQ((a & b).exists(vorna::Cube{a}), b);
}

// A new variable order is reached by swaps of levels in the store:
// functions keep their truth tables (by variable name), their nodes and
// their hashes, the diagrams stay canonical, and the node count is that of
// the new order, counted from the truth table as the distinct subfunctions
// of each level.
TEST(CppMemory, SetOrderSwapsIntoTheNewOrder) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 8; ++i) x.push_back(s.var(name(i)));
    // x0 x1 .. x7: the pairs (x0, x4), (x1, x5), ... lie far apart.
    const vorna::Bdd f = (x[0] & x[4]) | (x[1] & x[5]) | (x[2] & x[6]) | (x[3] & x[7]);
    const vorna::Bdd g = (x[0] ^ x[4]) & ~x[2];
    const TruthTable tf = tableByName(f, 8), tg = tableByName(g, 8);
    const vorna::Cube c{x[4], x[1]};

    // Nodes of the diagram of t in an order (names from the root down),
    // counted as distinct subfunctions up to complement, plus the terminal.
    auto nodesIn = [](const TruthTable &t, const std::vector<int> &order) {
        std::vector<TruthTable> level{t};
        std::size_t nodes = 1;
        for (int p : order) {
            std::vector<TruthTable> next, here;
            for (const TruthTable &u : level) {
                if (u.dependsOn(p)) {
                    bool seen = false;
                    for (const TruthTable &w : here) seen = seen || w == u || w == ~u;
                    if (!seen) here.push_back(u);
                }
                for (bool v : {false, true}) {
                    const TruthTable r = u.restrict(p, v);
                    bool seen = false;
                    for (const TruthTable &w : next) seen = seen || w == r;
                    if (!seen) next.push_back(r);
                }
            }
            nodes += here.size();
            level = next;
        }
        return static_cast<int>(nodes);
    };

    EXPECT_EQ(f.node_count(), nodesIn(tf, {0, 1, 2, 3, 4, 5, 6, 7}));
    const std::unordered_set<vorna::Bdd> keys{f, g, ~g};
    const std::uint32_t fId = f.node_id(), gId = g.node_id();
    s.set_order({x[0], x[4], x[1], x[5], x[2], x[6], x[3], x[7]});
    EXPECT_EQ(f.node_id(), fId);
    EXPECT_EQ(g.node_id(), gId);
    EXPECT_EQ(vorna_test::StoredDiagram({f, g}).defect(), "");
    for (const vorna::Bdd &k : {f, g, ~g}) EXPECT_EQ(keys.count(k), 1u);
    EXPECT_EQ(tableByName(f, 8), tf);
    EXPECT_EQ(tableByName(g, 8), tg);
    EXPECT_EQ(f.node_count(), nodesIn(tf, {0, 4, 1, 5, 2, 6, 3, 7}));
    EXPECT_EQ(g.node_count(), nodesIn(tg, {0, 4, 1, 5, 2, 6, 3, 7}));
    EXPECT_EQ(s.var_at(1), x[4]);
    EXPECT_EQ(x[4].level(), 1);
    EXPECT_EQ(s.var_names(), (std::vector<std::string>{"x0", "x4", "x1", "x5", "x2", "x6", "x3", "x7"}));
    EXPECT_EQ(tableByName(f.exists(c), 8), tf.exists(4).exists(1));
    EXPECT_EQ(c.variables(), (std::vector<vorna::Bdd>{x[4], x[1]}));
    EXPECT_EQ((x[0] & x[4]) | (x[1] & x[5]) | (x[2] & x[6]) | (x[3] & x[7]), f);

    EXPECT_THROW(s.set_order({x[0], x[1]}), std::invalid_argument);
    EXPECT_THROW(s.set_order({x[0], x[0], x[1], x[5], x[2], x[6], x[3], x[7]}), std::invalid_argument);
    EXPECT_THROW(s.set_order({f, x[4], x[1], x[5], x[2], x[6], x[3], x[7]}), std::invalid_argument);
}

// Sizes that cannot be had throw when the session starts, and a session
// can start afterwards.
TEST(CppMemory, SizesBeyondTheLimitThrowAtTheStart) {
    vorna::Options huge;
    huge.block_size = 2000000000;
    EXPECT_THROW(vorna::Session s(huge), vorna::memory_limit_error);
    vorna::Options small;
    small.memory_limit = 1000;
    EXPECT_THROW(vorna::Session s(small), vorna::memory_limit_error);
    vorna::Session s;
    EXPECT_TRUE((s.var("x") | ~s.var("x")).is_one());
}

// A session starts within its limit and can always go on once its handles
// are dropped, even at the smallest limit that admits its sizes.
TEST(CppMemory, TheSmallestLimitThatAdmitsTheSizesLeavesTheSessionUsable) {
    vorna::Options o;
    o.block_size = 71;
    auto admitted = [&](std::size_t limit) {
        o.memory_limit = limit;
        try {
            vorna::Session s(o);
            return true;
        } catch (const vorna::memory_limit_error &) {
            return false;
        }
    };
    std::size_t refused = 1000, enough = std::size_t(1) << 20;
    while (enough - refused > 1) {
        const std::size_t mid = refused + (enough - refused) / 2;
        (admitted(mid) ? enough : refused) = mid;
    }
    o.memory_limit = enough;
    vorna::Session s(o);
    EXPECT_LE(s.statistics().storage_bytes, o.memory_limit);  // admitted means within the limit
    bool reached = false;
    {
        std::vector<vorna::Bdd> x, kept;
        for (int i = 0; i < 12; ++i) x.push_back(s.var(name(i)));
        try {
            for (int i = 0; i < 20736; ++i)
                kept.push_back(x[i % 12] & x[i / 12 % 12] & ~x[i / 144 % 12] & x[i / 1728 % 12]);
        } catch (const vorna::memory_limit_error &) {
            reached = true;
        }
    }
    EXPECT_TRUE(reached);
    const vorna::Bdd a = s.var(name(0)), b = s.var(name(1));
    EXPECT_EQ(tableByName(a & ~b, 2), tableByName(a, 2) & ~tableByName(b, 2));
}

// A child's standard error without the warnings AddressSanitizer prints
// when a program switches stacks ("==pid==WARNING: ASan doesn't fully
// support makecontext...", and the lines that follow them), which say
// nothing of the program; its error reports stay.
std::string withoutSanitizerNotes(const std::string &err) {
    std::string out;
    std::size_t at = 0;
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        const bool note = line.rfind("==", 0) == 0 && line.find("WARNING: ASan ") != std::string::npos;
        if (!note && line.rfind("False positive error reports may follow", 0) != 0 &&
            line.rfind("For details see https://github.com/google/sanitizers", 0) != 0)
            out += line;
        at = end;
    }
    return out;
}

// The recursions continue on stacks the session owns: under a finite hard
// stack limit of 8 MiB (the old way of making room, raising the limit, is
// not open) a session starts and runs operations on diagrams 10^5 levels
// deep.  In a child, since the limit cannot be raised again.
TEST(CppMemory, AFiniteHardStackLimitIsNoBarToDeepDiagrams) {
    const vorna_test::ChildResult r = vorna_test::runChild([] {
        const struct rlimit eight = {8u << 20, 8u << 20};
        if (setrlimit(RLIMIT_STACK, &eight) != 0) std::_Exit(3);
        constexpr int kDepth = 100000;
        vorna::Session s;
        std::vector<vorna::Bdd> x;
        for (int i = 0; i < kDepth; ++i) x.push_back(s.var("v" + std::to_string(i)));
        vorna::Bdd odd = s.zero(), all = s.one();
        for (int i = kDepth - 1; i >= 0; --i) {
            odd = vorna::make_node(x[static_cast<std::size_t>(i)], odd, ~odd);
            all = vorna::make_node(x[static_cast<std::size_t>(i)], s.zero(), all);
        }
        const vorna::Bdd either = odd ^ all;  // one recursion through every level
        std::vector<bool> values(kDepth, true);  // odd: false (kDepth is even), all: true
        if (!vorna_test::valueAt(either, values)) std::_Exit(4);
        values[7] = values[8] = false;  // both false
        if (vorna_test::valueAt(either, values)) std::_Exit(5);
        std::fputs("deep", stdout);
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "deep");
    EXPECT_EQ(withoutSanitizerNotes(r.err), "");
}

}  // namespace

// Twenty thousand distinct functions, each a root node of its own, held,
// dropped in random order (and collected: the store keeps only the
// variables' nodes) and taken again.  Each function is a minterm, so the
// oracle is its own number: it holds at that assignment and at no other.
TEST(CppMemory, TwentyThousandDistinctFunctionsAreHeldDroppedAndTakenAgain) {
    constexpr int kBits = 16, kCount = 20000;
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kBits; ++i) x.push_back(s.var(name(i)));
    auto minterm = [&](int k) {
        vorna::Bdd f = s.one();
        for (int i = kBits - 1; i >= 0; --i) f &= (k >> i & 1) != 0 ? x[static_cast<std::size_t>(i)] : ~x[static_cast<std::size_t>(i)];
        return f;
    };
    auto bits = [&](int k) {
        std::vector<bool> v(kBits);
        for (int i = 0; i < kBits; ++i) v[static_cast<std::size_t>(i)] = (k >> i & 1) != 0;
        return v;
    };
    std::vector<vorna::Bdd> held;
    std::vector<std::size_t> hashes;
    for (int k = 0; k < kCount; ++k) {
        held.push_back(minterm(k));
        hashes.push_back(held.back().hash());
    }
    EXPECT_GE(s.statistics().nodes, kCount);
    std::mt19937 rng(7);
    std::vector<int> order(kCount);
    for (int k = 0; k < kCount; ++k) order[static_cast<std::size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), rng);
    for (int k : order) held[static_cast<std::size_t>(k)] = vorna::Bdd();
    s.collect();
    EXPECT_EQ(s.statistics().nodes, kBits);
    std::shuffle(order.begin(), order.end(), rng);
    for (int k : order) held[static_cast<std::size_t>(k)] = minterm(k);
    for (int k = 0; k < kCount; k += 97) {
        const vorna::Bdd &f = held[static_cast<std::size_t>(k)];
        ASSERT_TRUE(f.eval(bits(k))) << k;
        ASSERT_FALSE(f.eval(bits(k ^ 1))) << k;
        ASSERT_FALSE(f.eval(bits((k + 1) % kCount))) << k;
        ASSERT_EQ(f, minterm(k));
    }
    std::unordered_set<vorna::Bdd> distinct(held.begin(), held.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCount));
}
