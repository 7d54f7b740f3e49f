// Random functions built from random if-then-else, restriction,
// composition and quantification, each result checked against a truth
// table computed here, and canonicity: among the results kept alive, equal
// truth tables are the same edge and different ones different edges.
//
// Small node blocks and small caches, generations started every few steps
// with the kept results refreshed, and explicit collections in between, so
// that collections also run inside operations; after every generation
// change and at the end no kept result may have changed.  The library
// restarts every few hundred steps: node storage only grows, and while it
// is short, operations run out of free records and collect.

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "operations.h"
#include "invariants.h"
#include "truth_table.h"

namespace {

using vorna_test::Library;
using vorna_test::Sizes;
using vorna_test::TruthTable;
using vorna_test::orderedReducedAndLive;
using vorna_test::truthTableOf;

struct RandomRun {
    const char *name;
    int block;
    int iteCache;
    int vars;
    int epochs;           // the library restarts at the start of each
    int steps;            // steps per epoch
    int generationEvery;  // steps between two Vorna_IncCounter
    unsigned seed;
};

void PrintTo(const RandomRun &r, std::ostream *os) { *os << r.name; }

// A truth table packed into words, for fast comparisons.
std::vector<std::uint64_t> pack(const TruthTable &t) {
    std::vector<std::uint64_t> words((t.rows() + 63) / 64, 0);
    for (std::size_t a = 0; a < t.rows(); ++a)
        if (t[a]) words[a / 64] |= std::uint64_t(1) << (a % 64);
    return words;
}

struct Kept {
    Vorna_Edge e;
    TruthTable t;
    std::vector<std::uint64_t> key;
};

class OpsRandom : public Library, public testing::WithParamInterface<RandomRun> {
protected:
    Sizes sizes() const override { return {GetParam().block, GetParam().iteCache, 5}; }

    void SetUp() override {
        Library::SetUp();
        makeAtoms();
    }

    // A new library with the same sizes: node storage starts from one small
    // block again, so collections become frequent again.
    void restart() {
        Vorna_Exit();
        vorna_test::start(sizes());
        atoms_.clear();
        pool_.clear();
        makeAtoms();
    }

    void makeAtoms() {
        const int n = GetParam().vars;
        atoms_.push_back(keep(vorna_termTrue, TruthTable(n, true)));
        atoms_.push_back(keep(vorna_termFalse, TruthTable(n, false)));
        const std::vector<Vorna_Edge> vars = makeVariables(n);
        for (int p = 0; p < n; ++p) atoms_.push_back(keep(vars[p], TruthTable::variable(n, p)));
    }

    Kept keep(Vorna_Edge e, const TruthTable &t) { return {e, t, pack(t)}; }

    // An operand: a constant or variable now and then, else a kept result;
    // negated half of the time.
    Kept operand() {
        const bool atom = pool_.empty() || rng_() % 4 == 0;
        const Kept &k = atom ? atoms_[rng_() % atoms_.size()] : pool_[rng_() % pool_.size()];
        if (rng_() % 2) return k;
        return {Vorna_NOT(k.e), ~k.t, pack(~k.t)};
    }

    // A random function with about one row in `sparsity` true, built by
    // Shannon expansion, one Vorna_ITE per level, from the last variable up.
    Kept randomFunction(int sparsity) {
        const int n = GetParam().vars;
        TruthTable t(n);
        std::vector<bool> rows(t.rows());
        for (std::size_t a = 0; a < t.rows(); ++a) {
            rows[a] = rng_() % sparsity == 0;
            t.set(a, rows[a]);
        }
        return keep(expand(rows, 0), t);
    }
    // rows: the function of the variables at positions p and after, with
    // position p in the lowest bit of the row index.
    Vorna_Edge expand(const std::vector<bool> &rows, int p) {
        if (rows.size() == 1) return rows[0] ? vorna_termTrue : vorna_termFalse;
        std::vector<bool> hi(rows.size() / 2), lo(rows.size() / 2);
        for (std::size_t i = 0; i < hi.size(); ++i) {
            hi[i] = rows[2 * i + 1];
            lo[i] = rows[2 * i];
        }
        const Vorna_Edge h = expand(hi, p + 1);
        const Vorna_Edge l = expand(lo, p + 1);
        return Vorna_ITE(atoms_[2 + p].e, h, l);
    }

    // A variable index: 0 (the constant's entry, ordered last) now and then.
    int variable() { return rng_() % 8 == 0 ? 0 : 1 + int(rng_() % GetParam().vars); }

    // Every kept result still stands for its function.
    void expectKeptUnchanged(const char *when) {
        for (const Kept &k : pool_) {
            ASSERT_TRUE(Vorna_isOK(k.e)) << when;
            ASSERT_TRUE(pack(truthTableOf(k.e, GetParam().vars)) == k.key) << when << ": a kept result changed";
        }
    }

    // A new result against every kept one and every atom.
    void expectCanonical(const Kept &r) {
        auto against = [&](const std::vector<Kept> &set) {
            for (const Kept &k : set) {
                const bool sameFunction = k.key == r.key;
                const bool sameEdge = k.e == r.e;
                ASSERT_EQ(sameFunction, sameEdge)
                    << (sameFunction ? "two edges for one function" : "one edge for two functions");
            }
        };
        against(atoms_);
        against(pool_);
    }

    std::mt19937 rng_{GetParam().seed};
    std::vector<Kept> atoms_;
    std::vector<Kept> pool_;
};

TEST_P(OpsRandom, ResultsMatchTheirTruthTablesAndStayCanonical) {
    const RandomRun &run = GetParam();
    const int n = run.vars;
    constexpr std::size_t kPool = 24;
    int collections = 0;
    int collectionsInsideOperations = 0;
    int generations = 0;
    // Cache entries must point at live nodes only right after a collection.
    int garbageAtGeneration = Vorna_NodeTableGarbage();

    for (int step = 0; step < run.epochs * run.steps; ++step) {
        if (step > 0 && step % run.steps == 0) {
            ASSERT_NO_FATAL_FAILURE(expectKeptUnchanged("at the end of an epoch"));
            collections += Vorna_NodeTableGarbage();
            restart();
            garbageAtGeneration = Vorna_NodeTableGarbage();
        }
        const int choice = int(rng_() % 20);
        Vorna_Edge r{};
        TruthTable expected;
        std::string what;
        const int garbage = Vorna_NodeTableGarbage();
        if (pool_.size() < kPool / 2 || choice >= 18) {
            static const int sparsities[] = {2, 3, 8};
            const Kept k = randomFunction(sparsities[rng_() % 3]);
            r = k.e;
            expected = k.t;
            what = "random function";
        } else if (choice < 8) {
            const Kept f = operand(), g = operand(), h = operand();
            r = Vorna_ITE(f.e, g.e, h.e);
            expected = TruthTable::ite(f.t, g.t, h.t);
            what = "ITE";
        } else if (choice < 11) {
            const Kept f = operand();
            const int v = variable();
            static const unsigned char values[] = {0, 1, 2, 255};
            const unsigned char value = values[rng_() % 4];
            r = Vorna_Restrict(f.e, v, value);
            expected = v == 0 ? f.t : f.t.restrict(v - 1, value != 0);
            what = "Restrict v " + std::to_string(v) + " value " + std::to_string(value);
        } else if (choice < 14) {
            const Kept f = operand(), g = operand();
            int v = variable();
            // A g with variables above v joins every rebuilt level by
            // if-then-else, once per path above v (there is no memo): keep
            // v shallow then, so the cost of the walk stays small.
            const int gTop = g.e.node->v;
            if (gTop != 0 && gTop < v && v > 5) v = 1 + int(rng_() % 5);
            r = Vorna_Compose(f.e, v, g.e);
            expected = v == 0 ? f.t : f.t.compose(v - 1, g.t);
            what = "Compose v " + std::to_string(v);
        } else {
            const Kept f = operand();
            const int v = variable();
            const bool universal = choice < 16;  // 14, 15: A; 16, 17: E
            r = universal ? Vorna_A(f.e, v) : Vorna_E(f.e, v);
            expected = v == 0 ? f.t : universal ? f.t.forall(v - 1) : f.t.exists(v - 1);
            what = std::string(universal ? "A" : "E") + " v " + std::to_string(v);
        }
        if (Vorna_NodeTableGarbage() != garbage) ++collectionsInsideOperations;
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << what);

        ASSERT_TRUE(orderedReducedAndLive(r));
        const Kept result = keep(r, expected);
        ASSERT_TRUE(pack(truthTableOf(r, n)) == result.key) << "wrong function";
        ASSERT_NO_FATAL_FAILURE(expectCanonical(result));
        ASSERT_EQ(vorna_test::checkInvariants(Vorna_NodeTableGarbage() != garbageAtGeneration), "");
        // Constants are atoms already; the pool keeps the rest.
        if (r.node != vorna_termTrue.node) {
            if (pool_.size() < kPool) pool_.push_back(result);
            else pool_[rng_() % kPool] = result;
        }

        if ((step + 1) % run.generationEvery == 0) {
            Vorna_IncCounter();
            garbageAtGeneration = Vorna_NodeTableGarbage();
            ++generations;
            for (const Kept &k : pool_) Vorna_Fresh(k.e);
            ASSERT_NO_FATAL_FAILURE(expectKeptUnchanged("after a new generation"));
            if (generations % 16 == 0) {
                Vorna_Garbage();
                ASSERT_NO_FATAL_FAILURE(expectKeptUnchanged("after a collection"));
            }
        } else if (rng_() % 128 == 0) {
            Vorna_Garbage();
        }
        ASSERT_EQ(vorna_test::checkInvariants(Vorna_NodeTableGarbage() != garbageAtGeneration), "");
    }
    ASSERT_NO_FATAL_FAILURE(expectKeptUnchanged("at the end"));
    collections += Vorna_NodeTableGarbage();
    EXPECT_GT(collections, 0);
    EXPECT_GT(collectionsInsideOperations, 0);
}

// Seven and 101 records per block (and as many unique-table slots); caches
// of one entry up to a few dozen.
INSTANTIATE_TEST_SUITE_P(SmallTables, OpsRandom,
                         testing::Values(RandomRun{"Block7Cache1", 7, 1, 8, 8, 250, 4, 11u},
                                         RandomRun{"Block7Cache31", 7, 31, 10, 8, 150, 3, 23u},
                                         RandomRun{"Block101Cache61", 101, 61, 10, 8, 250, 6, 37u}),
                         [](const testing::TestParamInfo<RandomRun> &run) { return std::string(run.param.name); });

}  // namespace
