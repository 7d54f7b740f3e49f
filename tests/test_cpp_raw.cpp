// The conversions between sessions and the C library (vorna/raw.hpp):
// a program that never calls them never starts the library; converted
// functions are the same functions in the other's order, with the missing
// variables made last; and what raw::bdd refuses leaves the session as it
// was.  The library is started and ended by each test that uses it
// (vorna_test::Library), and read through its node records.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"
#include "random_tables.h"
#include "stack_limit.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;

namespace {

// Everything but vorna::raw, in a child: the library's node table stays
// null.  Earlier tests of this process may have started and ended the
// library (which leaves its pointer behind), so the child forgets that
// first; the first conversion at the end shows that the check sees a start.
TEST(CppRaw, AProgramThatNeverConvertsNeverStartsTheLibrary) {
    const vorna_test::ChildResult r = vorna_test::runChild([] {
        vornaNodeTable.table = nullptr;
        {
            vorna::Options o;
            o.reordering = true;
            o.reorder_threshold = 64;
            vorna::Session s(o);
            std::vector<vorna::Bdd> a, b;
            for (int i = 0; i < 8; ++i) a.push_back(s.var("a" + std::to_string(i)));
            for (int i = 0; i < 8; ++i) b.push_back(s.var("b" + std::to_string(i)));
            vorna::Bdd f = s.zero();
            for (int i = 0; i < 8; ++i) f = (f & (a[static_cast<std::size_t>(i)] | b[static_cast<std::size_t>(i)])) ^ a[static_cast<std::size_t>(i)];
            const vorna::Bdd g = vorna::ite(f, a[1], ~b[2]).exists(vorna::Cube{a[0], b[0]});
            (void)vorna::compose(g, {{a[1], b[3]}});
            (void)vorna::rename(g, {{a[1], b[1]}, {b[1], a[1]}});
            (void)vorna::rel_next(g, f, {a[0]}, {b[0]});
            (void)g.satcount_exact(16);
            (void)g.cubes();
            std::stringstream file;
            vorna::save(file, {{"g", g}});
            vorna::Session t;
            (void)vorna::load(t, file);
            std::ostringstream dot;
            vorna::to_dot(dot, g);
            (void)s.reorder();
            std::vector<vorna::Bdd> reversed;
            for (int p = s.var_count() - 1; p >= 0; --p) reversed.push_back(s.var_at(p));
            s.set_order(reversed);
        }
        if (vornaNodeTable.table != nullptr) std::_Exit(1);
        vorna::Session s;
        (void)vorna::raw::edge(s.var("x"));
        std::_Exit(vornaNodeTable.table != nullptr ? 0 : 2);
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
    EXPECT_EQ(r.exitCode, 0) << (r.exitCode == 1 ? "the library was started" : "the conversion did not start it");
}

class CppRawLibrary : public vorna_test::Library {};

// The library's variables made in the reverse of the session's order, and
// one variable the session lacks: conversions each way keep the function
// (read by name from the store and from the library's records), go back to
// the very function they came from, and make the missing variable last.
TEST_F(CppRawLibrary, ConversionsKeepTheFunctionAcrossOrders) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    for (auto it = names.rbegin(); it != names.rend(); ++it) (void)Vorna_FoaTerminal(it->c_str());
    const Vorna_Edge z = Vorna_FoaTerminal("z");
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (const std::string &n : names) x.push_back(s.var(n));
    // The library's variable index of each name: bit of the table.
    std::vector<int> bitOf(static_cast<std::size_t>(vornaVariableTable.size), -1);
    for (int v = 1; v < vornaVariableTable.size; ++v)
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == vornaVariableTable.table[v].name) bitOf[static_cast<std::size_t>(v)] = static_cast<int>(i);
    auto libraryTable = [&](Vorna_Edge e) {
        TruthTable t(5);
        for (std::size_t a = 0; a < t.rows(); ++a) t.set(a, vorna_test::evaluate(e, a, bitOf));
        return t;
    };
    std::mt19937 rng(9);
    for (int round = 0; round < 50; ++round) {
        const TruthTable t = vorna_test::randomTable(rng, 5, vorna_test::randomDensity(rng));
        const vorna::Bdd f = vorna_test::fromTable(t, x);
        const Vorna_Edge e = vorna::raw::edge(f);
        ASSERT_EQ(libraryTable(e), t) << round;
        const vorna::Bdd back = vorna::raw::bdd(s, e);
        ASSERT_EQ(back, f) << round;
        ASSERT_EQ(vorna_test::tableOver(back, x), t) << round;
    }
    EXPECT_EQ(s.var_count(), 5);
    const vorna::Bdd withZ = vorna::raw::bdd(s, Vorna_ITE(z, vorna::raw::edge(x[0]), vorna_termFalse));
    EXPECT_EQ(s.var_names(), (std::vector<std::string>{"a", "b", "c", "d", "e", "z"}));
    EXPECT_EQ(withZ, x[0] & *s.find("z"));
    EXPECT_TRUE(vorna::raw::bdd(s, vorna_termNull).is_null());
    EXPECT_EQ(vorna::raw::edge(vorna::Bdd()).node, nullptr);
}

// What raw::bdd refuses, with the session as it was: a library variable
// whose name a session cannot have (std::invalid_argument), and an edge
// that is not live (std::logic_error).
TEST_F(CppRawLibrary, RefusedEdgesLeaveTheSessionAsItWas) {
    vorna::Session s;
    const vorna::Bdd a = s.var("a");
    // A variable the session lacks comes before the refused one: it is
    // not made either.
    const Vorna_Edge fresh = Vorna_FoaTerminal("fresh");
    const Vorna_Edge nameless = Vorna_FoaTerminal("");
    const std::vector<std::string> names = s.var_names();
    const int nodes = s.nodes();
    try {
        const Vorna_Edge both = Vorna_ITE(fresh, nameless, vorna_termFalse);
        (void)vorna::raw::bdd(s, Vorna_ITE(vorna::raw::edge(a), both, vorna_termFalse));
        ADD_FAILURE() << "a variable without a name came into the session";
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("empty variable name"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.var_names(), names);
    EXPECT_LE(s.nodes(), nodes);

    // A node of a generation two back that was not refreshed is reclaimed.
    const Vorna_Edge old = Vorna_ITE(vorna::raw::edge(a), Vorna_FoaTerminal("b"), vorna_termFalse);
    Vorna_IncCounter();
    Vorna_IncCounter();
    Vorna_Garbage();
    if (Vorna_isOK(old) != 0) GTEST_SKIP() << "the library kept the node";
    EXPECT_THROW((void)vorna::raw::bdd(s, old), std::logic_error);
    EXPECT_EQ(s.var_names(), names);
}

// raw::bdd before the library has ever started: std::logic_error, without
// touching the edge.  In a child that forgets earlier starts.
TEST(CppRaw, BeforeTheLibraryStartsRawBddThrows) {
    const vorna_test::ChildResult r = vorna_test::runChild([] {
        vornaNodeTable.table = nullptr;
        vorna::Session s;
        Vorna_Node bogus{};
        try {
            (void)vorna::raw::bdd(s, Vorna_Edge{&bogus, 0});
        } catch (const std::logic_error &e) {
            std::fputs(e.what(), stdout);
            std::fflush(stdout);
            std::_Exit(s.var_count() == 0 ? 0 : 3);
        }
        std::_Exit(4);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("not been started"), std::string::npos) << r.out;
}

// The library lifts the stack limit as it starts and ends the process
// where it cannot; raw::edge checks first and throws std::runtime_error,
// and the session goes on.  In a child with a hard stack limit and without
// the capability to lift it.
TEST(CppRaw, ALibraryThatCannotStartIsRefused) {
    const vorna_test::ChildResult r = vorna_test::runChild([] {
        vornaNodeTable.table = nullptr;
        vorna_test::forbidUnlimitedStack();
        vorna::Session s;
        const vorna::Bdd a = s.var("a"), b = s.var("b");
        try {
            (void)vorna::raw::edge(a & b);
        } catch (const std::runtime_error &e) {
            std::fputs(e.what(), stdout);
            std::fflush(stdout);
            std::_Exit((a | b).node_count() == 3 && vornaNodeTable.table == nullptr ? 0 : 3);
        }
        std::_Exit(4);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("vorna: raw::edge: the C library cannot start"), std::string::npos) << r.out;
}

}  // namespace
