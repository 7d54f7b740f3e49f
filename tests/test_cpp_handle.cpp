// The handles (vorna/handle.hpp): empty ones, those of an ended session,
// the node view of a Bdd against small diagrams drawn by hand, and cubes
// made from and read as positions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;

namespace {

// Every use of the handle throws std::logic_error whose message says why.
void expectEveryUseThrows(const vorna::Bdd &f, const vorna::Bdd &live, const std::string &why) {
    const std::vector<std::pair<const char *, std::function<void()>>> uses = {
        {"is_one", [&] { (void)f.is_one(); }},
        {"is_constant", [&] { (void)f.is_constant(); }},
        {"negated", [&] { (void)f.negated(); }},
        {"low", [&] { (void)f.low(); }},
        {"high", [&] { (void)f.high(); }},
        {"node_id", [&] { (void)f.node_id(); }},
        {"level", [&] { (void)f.level(); }},
        {"then_branch", [&] { (void)f.then_branch(); }},
        {"~", [&] { (void)~f; }},
        {"& a live one", [&] { (void)(f & live); }},
        {"a live one &", [&] { (void)(live & f); }},
        {"ite", [&] { (void)vorna::ite(live, f, live); }},
        {"exists", [&] { (void)live.exists(f); }},
        {"node_count", [&] { (void)f.node_count(); }},
        {"satcount", [&] { (void)f.satcount(1); }},
        {"support", [&] { (void)f.support(); }},
        {"Cube", [&] { (void)vorna::Cube{f}; }},
    };
    for (const auto &[name, use] : uses) {
        try {
            use();
            ADD_FAILURE() << name << ": no exception";
        } catch (const std::logic_error &e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << name << ": " << e.what();
        }
    }
}

// A default Bdd and a moved-from one hold nothing: equal to each other,
// hash 0, of no session, and every use throws.
TEST(CppHandle, EmptyHandlesHoldNothing) {
    vorna::Session s;
    const vorna::Bdd x = s.var("x");
    vorna::Bdd from = x;
    const vorna::Bdd to = std::move(from);
    const vorna::Bdd none;
    for (const vorna::Bdd *empty : std::vector<const vorna::Bdd *>{&from, &none}) {
        const vorna::Bdd &e = *empty;
        EXPECT_TRUE(e.is_null());
        EXPECT_FALSE(e.is_live());
        EXPECT_FALSE(e.belongs_to(s));
        EXPECT_EQ(e.hash(), 0u);
        EXPECT_TRUE(e == vorna::Bdd());
        EXPECT_FALSE(e == x);
        expectEveryUseThrows(e, x, "empty Bdd");
    }
    EXPECT_EQ(to, x);
    // A default cube belongs to no session.
    EXPECT_TRUE(vorna::Cube().empty());
    EXPECT_THROW((void)vorna::Cube().as_bdd(), std::logic_error);
}

// Handles outlive their session: every use throws, while copying, moving,
// assigning and destroying them stay harmless, in any order, and touch no
// other session (the sanitizer and valgrind runs see the record they
// keep go with the last of them).
TEST(CppHandle, HandlesOfAnEndedSessionThrowAndOutliveIt) {
    auto s = std::make_unique<vorna::Session>();
    const vorna::Bdd a = s->var("a"), b = s->var("b");
    std::vector<vorna::Bdd> many;
    for (int i = 0; i < 50; ++i) many.push_back(i % 2 ? a & b : ~(a ^ b));
    vorna::Bdd f = many[7];
    const vorna::Cube cube{a, b};
    s.reset();
    vorna::Session other;
    const vorna::Bdd y = other.var("y");
    EXPECT_FALSE(f.is_live());
    EXPECT_FALSE(f.is_null());
    expectEveryUseThrows(f, y, "ended session");
    EXPECT_THROW((void)(f == y), std::logic_error);  // an empty Bdd is merely unequal
    EXPECT_THROW((void)y.exists(cube), std::logic_error);
    vorna::Bdd copy = f, moved = std::move(many[3]);
    copy = many[9];
    many.erase(many.begin(), many.begin() + 25);
    f = y;
    EXPECT_TRUE(f.is_live());
    many.clear();
    EXPECT_FALSE(copy.is_live());
    EXPECT_EQ(other.nodes(), 2);
}

// The node view against diagrams drawn by hand.  Then edges are regular;
// a complemented one moves its mark to the edge into the node:
//
//   x        x --else--> 0, x --then--> 1          negated: no
//   ~x       the same node                         negated: yes
//   x & y    x --else--> 0 (a complemented edge to the terminal), --then--> y
//   x ^ y    ~(x ? y : ~y): x --then--> y, x --else--> ~y, negated: yes
TEST(CppHandle, TheNodeViewShowsTheStoredDiagram) {
    vorna::Session s;
    const vorna::Bdd x = s.var("x"), y = s.var("y");
    EXPECT_FALSE(x.negated());
    EXPECT_TRUE(x.low().is_zero());
    EXPECT_TRUE(x.high().is_one());
    EXPECT_TRUE((~x).negated());
    EXPECT_TRUE((~x).low().is_zero());
    EXPECT_TRUE((~x).high().is_one());
    EXPECT_EQ((~x).node_id(), x.node_id());
    EXPECT_NE(x.node_id(), 0u);
    EXPECT_NE(x.node_id(), y.node_id());

    const vorna::Bdd both = x & y;
    EXPECT_FALSE(both.negated());
    EXPECT_EQ(both.var_name(), "x");
    EXPECT_TRUE(both.low().is_zero());
    EXPECT_TRUE(both.low().negated());
    EXPECT_EQ(both.low().node_id(), 0u);
    EXPECT_EQ(both.high(), y);

    const vorna::Bdd either = x ^ y;
    EXPECT_TRUE(either.negated());
    EXPECT_EQ(either.high(), y);
    EXPECT_EQ(either.low(), ~y);
    EXPECT_FALSE(either.high().negated());
    EXPECT_EQ(either.then_branch(), ~y);  // the branches apply the mark
    EXPECT_EQ(either.else_branch(), y);
    EXPECT_EQ((~either).node_id(), either.node_id());
    EXPECT_EQ(vorna::biimp(x, y).node_id(), either.node_id());

    for (const vorna::Bdd &c : {s.one(), s.zero()}) {
        EXPECT_EQ(c.node_id(), 0u);
        EXPECT_EQ(c.negated(), c.is_zero());
        EXPECT_THROW((void)c.low(), std::logic_error);
        EXPECT_THROW((void)c.high(), std::logic_error);
    }

    // A node keeps its number while a handle holds it: through a
    // collection, a new order, and the same function made again.
    const std::uint32_t id = either.node_id(), bothId = both.node_id();
    (void)(x | ~y);
    s.collect();
    EXPECT_EQ((x ^ y).node_id(), id);
    s.set_order({y, x});
    EXPECT_EQ(either.node_id(), id);
    EXPECT_EQ(both.node_id(), bothId);
    EXPECT_EQ(both.var_name(), "y");  // the node's function is kept, its variable is the new top
    EXPECT_EQ(vorna_test::tableOver(both, {x, y}), TruthTable::variable(2, 0) & TruthTable::variable(2, 1));
}

// Cubes from positions of the order, and back: sorted, duplicates once;
// they follow their variables through a new order; an empty list makes the
// session's empty cube; a position past the order is refused.
TEST(CppHandle, CubesFromAndToPositions) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < 5; ++i) x.push_back(s.var("x" + std::to_string(i)));
    const vorna::Cube c = vorna::Cube::from_positions(s, {3, 0, 3, 1});
    EXPECT_EQ(c, (vorna::Cube{x[0], x[1], x[3]}));
    EXPECT_EQ(c.positions(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(vorna_test::truthTableOf(c.as_bdd(), 5),
              TruthTable::variable(5, 0) & TruthTable::variable(5, 1) & TruthTable::variable(5, 3));
    s.set_order({x[4], x[3], x[2], x[1], x[0]});
    EXPECT_EQ(c.positions(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(c.variables(), (std::vector<vorna::Bdd>{x[3], x[1], x[0]}));
    const vorna::Cube none = vorna::Cube::from_positions(s, {});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.as_bdd(), s.one());
    EXPECT_EQ(s.one().support().as_bdd(), s.one());  // the support of a constant keeps its session
    EXPECT_THROW((void)vorna::Cube::from_positions(s, {5}), std::out_of_range);
    EXPECT_THROW((void)vorna::Cube::from_positions(s, {-1}), std::out_of_range);
}

}  // namespace
