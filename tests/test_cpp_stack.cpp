// Deep diagrams (vorna/stack.hpp): the recursions of every operation go
// one level of the order down per call, and continue on stacks the session
// owns, so chains of 10^5 levels work from a thread with a default stack.
// Every operation runs in a std::thread; its result is read from the store
// (truth_table.h) at chosen assignments and compared with the functions
// evaluated directly, level by level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::StoredDiagram;

namespace {

constexpr int kDepth = 100000;
using Values = std::vector<bool>;  // by position, which is the variable's number here

// The chains, made node by node from the bottom (make_node: no recursion):
//   parity   v_i ? ~p : p               (one node a level, complement edges)
//   mixed    v_i ? (i even ? ~q : 1) : q
//   all      v_i ? a : 0
bool parityOf(const Values &v) {
    bool p = false;
    for (int i = kDepth - 1; i >= 0; --i) p = v[static_cast<std::size_t>(i)] ? !p : p;
    return p;
}
bool mixedOf(const Values &v) {
    bool q = false;
    for (int i = kDepth - 1; i >= 0; --i) q = v[static_cast<std::size_t>(i)] ? (i % 2 == 0 ? !q : true) : q;
    return q;
}
bool allOf(const Values &v) { return std::all_of(v.begin(), v.end(), [](bool b) { return b; }); }

// The decimal digits of 2^k, in limbs of 10^18.
std::string powerOfTwo(int k) {
    __extension__ typedef unsigned __int128 Wide;
    constexpr std::uint64_t kBase = 1000000000000000000ull;
    std::vector<std::uint64_t> limbs{1};  // least significant first
    while (k > 0) {
        const int step = std::min(k, 59);
        k -= step;
        Wide carry = 0;
        for (std::uint64_t &l : limbs) {
            const Wide v = (static_cast<Wide>(l) << step) + carry;
            l = static_cast<std::uint64_t>(v % kBase);
            carry = v / kBase;
        }
        for (; carry != 0; carry /= kBase) limbs.push_back(static_cast<std::uint64_t>(carry % kBase));
    }
    std::string out = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string d = std::to_string(limbs[i]);
        out += std::string(18 - d.size(), '0') + d;
    }
    return out;
}

std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CppStack, ChainsOfAHundredThousandLevelsInEveryOperationFromAThread) {
    std::thread worker([] {
        vorna::Session s;
        std::vector<vorna::Bdd> v;
        for (int i = 0; i < kDepth; ++i) v.push_back(s.var("v" + std::to_string(i)));
        vorna::Bdd parity = s.zero(), mixed = s.zero(), all = s.one();
        for (int i = kDepth - 1; i >= 0; --i) {
            const vorna::Bdd &x = v[static_cast<std::size_t>(i)];
            parity = vorna::make_node(x, parity, ~parity);
            mixed = vorna::make_node(x, mixed, i % 2 == 0 ? ~mixed : s.one());
            all = vorna::make_node(x, s.zero(), all);
        }
        // Assignments: random ones, all true, all true but near the bottom.
        std::vector<Values> points;
        std::mt19937 rng(5);
        for (int k = 0; k < 6; ++k) {
            Values p(kDepth);
            for (int i = 0; i < kDepth; ++i) p[static_cast<std::size_t>(i)] = (rng() & 1u) != 0;
            points.push_back(p);
        }
        points.emplace_back(kDepth, true);
        points.emplace_back(kDepth, true);
        points.back()[kDepth - 2] = false;
        const std::size_t last = kDepth - 1, middle = kDepth / 2;
        auto with = [](Values p, std::size_t at, bool value) {
            p[at] = value;
            return p;
        };
        // Each result against its oracle at every point.
        auto expect = [&](const char *what, const vorna::Bdd &r, auto oracle) {
            const StoredDiagram d(r);
            for (std::size_t k = 0; k < points.size(); ++k)
                EXPECT_EQ(d.value(points[k]), oracle(points[k])) << what << " at point " << k;
        };
        vorna::Bdd both = parity & mixed;
        expect("&", both, [](const Values &p) { return parityOf(p) && mixedOf(p); });
        expect("^", parity ^ mixed, [](const Values &p) { return parityOf(p) != mixedOf(p); });
        expect("ite", vorna::ite(mixed, parity, all),
               [](const Values &p) { return mixedOf(p) ? parityOf(p) : allOf(p); });
        expect("exists", both.exists(vorna::Cube{v[0], v[middle], v[last]}), [&](const Values &p) {
            for (int m = 0; m < 8; ++m)
                if (parityOf(with(with(with(p, 0, (m & 1) != 0), middle, (m & 2) != 0), last, (m & 4) != 0)) &&
                    mixedOf(with(with(with(p, 0, (m & 1) != 0), middle, (m & 2) != 0), last, (m & 4) != 0)))
                    return true;
            return false;
        });
        // (The root's variable: its image depends on every level below.)
        expect("compose", parity.compose(v[0], mixed),
               [&](const Values &p) { return parityOf(with(p, 0, mixedOf(p))); });
        expect("rename", vorna::rename(mixed, {{v[0], v[last]}, {v[last], v[0]}}), [&](const Values &p) {
            Values q = p;
            q[0] = p[last];
            q[last] = p[0];
            return mixedOf(q);
        });
        const vorna::Bdd differ = parity ^ mixed;
        expect("cofactor", vorna::cofactor(differ, {{v[1], true}, {v[last - 1], false}}), [&](const Values &p) {
            const Values q = with(with(p, 1, true), last - 1, false);
            return parityOf(q) != mixedOf(q);
        });
        const vorna::Bdd care = v[3] & ~v[last - 3];
        expect("constrain", vorna::constrain(differ, care), [&](const Values &p) {
            const Values q = with(with(p, 3, true), last - 3, false);
            return parityOf(q) != mixedOf(q);
        });
        // restrict agrees with the function inside the care set.
        std::vector<Values> inside;
        for (const Values &p : points) inside.push_back(with(with(p, 3, true), last - 3, false));
        std::swap(points, inside);
        expect("restrict", vorna::restrict(both, care), [](const Values &p) { return parityOf(p) && mixedOf(p); });
        std::swap(points, inside);
        // rel_next under the identity relation of current (even) and next
        // (odd) variables gives the states back.
        std::vector<vorna::Bdd> current, next;
        for (int i = 0; i < kDepth; i += 2) {
            current.push_back(v[static_cast<std::size_t>(i)]);
            next.push_back(v[static_cast<std::size_t>(i + 1)]);
        }
        vorna::Bdd same = s.one(), states = s.zero();
        for (int i = kDepth / 2 - 1; i >= 0; --i) {
            const vorna::Bdd &c = current[static_cast<std::size_t>(i)], &n = next[static_cast<std::size_t>(i)];
            same = vorna::make_node(c, vorna::make_node(n, same, s.zero()), vorna::make_node(n, s.zero(), same));
            states = vorna::make_node(c, states, ~states);
        }
        auto currentParity = [](const Values &p) {
            bool odd = false;
            for (int i = 0; i < kDepth; i += 2) odd = odd != p[static_cast<std::size_t>(i)];
            return odd;
        };
        expect("rel_next", vorna::rel_next(states, same, current, next), currentParity);
        EXPECT_TRUE(vorna::leq(both, parity));
        EXPECT_FALSE(vorna::leq(parity, both));
        EXPECT_EQ(parity.satcount_exact(kDepth), powerOfTwo(kDepth - 1));
        EXPECT_EQ(all.satcount_exact(kDepth), "1");
        EXPECT_EQ(parity.node_count(), kDepth + 1);
        EXPECT_EQ(static_cast<std::size_t>(vorna::node_count({parity, mixed, all})),
                  StoredDiagram({parity, mixed, all}).size());

        std::ostringstream dot;
        vorna::to_dot(dot, parity, "parity");
        EXPECT_EQ(occurrences(dot.str(), "shape=circle"), static_cast<std::size_t>(kDepth));
        EXPECT_EQ(occurrences(dot.str(), " -> "), static_cast<std::size_t>(2 * kDepth + 1));

        // Saved, dropped and collected, loaded: the load makes the chains
        // anew.  (Into this session: a new one would spend its time making
        // the 10^5 variables, which is not what this test is about.)
        std::stringstream file;
        vorna::save(file, {{"both", both}, {"all", all}});
        both = vorna::Bdd();
        all = vorna::Bdd();
        s.collect();
        const long made = s.statistics().nodes_made;
        const auto loaded = vorna::load(s, file);
        ASSERT_EQ(loaded.size(), 2u);
        EXPECT_GE(s.statistics().nodes_made - made, kDepth);
        expect("loaded", loaded[0].second, [](const Values &p) { return parityOf(p) && mixedOf(p); });
        expect("loaded", loaded[1].second, allOf);
    });
    worker.join();
}

}  // namespace
