// The safe-point hook (Session::set_safe_point_hook) while an operation is
// stopped at its safe point: a hook that calls back into the session
// (collect, reorder, set_order, an operation) gets std::logic_error naming
// the call, and nothing happens; when the hook lets the error out, it
// abandons the operation and reaches the operation's caller, like anything
// a hook throws.  A hook may remove or replace itself while it runs: the
// running hook stays whole until it returns, and the replacement is what
// runs at the next safe point.  Each case runs in a child, since a session
// corrupted under a running operation ends the process; the child checks
// its functions against truth tables read through the handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "handle_tables.h"
#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

namespace {

using vorna_test::complain;
using vorna_test::tableOf;
using vorna_test::TruthTable;

constexpr int kVars = 12;

// Two random functions over twelve variables, in a session that stops at a
// safe point every 16 cache misses: their exclusive or reaches dozens.
struct Fixture {
    vorna::Session s{[] {
        vorna::Options o;
        o.safe_point_steps = 16;
        return o;
    }()};
    std::vector<vorna::Bdd> x;
    TruthTable tf, tg;
    vorna::Bdd f, g;
    std::vector<std::string> order;
    std::vector<vorna::Bdd> reversed;  // the variables from the bottom up

    explicit Fixture(unsigned seed) {
        for (int i = 0; i < kVars; ++i) x.push_back(s.var("x" + std::to_string(i)));
        std::mt19937 rng(seed);
        tf = vorna_test::randomTable(rng, kVars);
        tg = vorna_test::randomTable(rng, kVars);
        f = vorna_test::fromTable(tf, x);
        g = vorna_test::fromTable(tg, x);
        order = s.var_names();
        reversed.assign(x.rbegin(), x.rend());
    }

    // Complains about anything that differs from the start.
    void expectIntact() {
        try {
            if (s.var_names() != order) complain("the order changed");
            if (tableOf(f, x) != tf || tableOf(g, x) != tg) complain("a held function changed");
            if (tableOf(f & ~g, x) != (tf & ~tg)) complain("f & ~g is wrong");
        } catch (const std::exception &e) {
            complain(std::string("the session after the hook: ") + e.what());
        }
    }
};

// A call back into the session, and the name its error must give.
struct Call {
    const char *name;
    std::function<void(Fixture &)> run;
};

std::vector<Call> calls() {
    return {
        {"collect", [](Fixture &t) { t.s.collect(); }},
        {"reorder", [](Fixture &t) { (void)t.s.reorder(); }},
        {"set_order", [](Fixture &t) { t.s.set_order(t.reversed); }},
        {"operator&", [](Fixture &t) { (void)(t.x[0] & t.x[1]); }},
    };
}

// Complains unless e is std::logic_error and its message names the call.
void expectRefusal(const Call &call, const std::logic_error &e) {
    if (std::string(e.what()).find(call.name) == std::string::npos)
        complain(std::string("the error does not name ") + call.name + ": " + e.what());
}

// At every safe point the hook tries the call.  Caught inside the hook, the
// refusal lets the operation go on to the right result; let out, it
// abandons the operation, which throws it to its caller.  Either way the
// session holds what it held, in its order, and goes on.
TEST(CppSafePoints, AHookThatCallsTheSessionIsRefused) {
    std::vector<vorna_test::SoundChild> cases;
    for (const Call &call : calls()) {
        cases.push_back({std::string(call.name) + " from a hook that catches the error", [call] {
                             Fixture t(31);
                             int tries = 0;
                             t.s.set_safe_point_hook([&] {
                                 ++tries;
                                 try {
                                     call.run(t);
                                     complain(std::string(call.name) + " ran inside the hook");
                                 } catch (const std::logic_error &e) {
                                     expectRefusal(call, e);
                                 }
                             });
                             const vorna::Bdd h = t.f ^ t.g;
                             t.s.set_safe_point_hook({});
                             if (tries == 0) complain("the operation reached no safe point");
                             if (tableOf(h, t.x) != (t.tf ^ t.tg)) complain("f ^ g is wrong");
                             t.expectIntact();
                         }});
        cases.push_back({std::string(call.name) + " from a hook that lets the error out", [call] {
                             Fixture t(32);
                             t.s.set_safe_point_hook([&] { call.run(t); });
                             try {
                                 (void)(t.f ^ t.g);
                                 complain("the operation finished");
                             } catch (const std::logic_error &e) {
                                 expectRefusal(call, e);
                             }
                             t.s.set_safe_point_hook({});
                             t.expectIntact();
                             if (tableOf(t.f ^ t.g, t.x) != (t.tf ^ t.tg)) complain("f ^ g is wrong afterwards");
                         }});
    }
    vorna_test::expectSoundChildren(cases);
}

// A one-shot hook: it removes itself, or puts another in its place, and
// then goes on using what it captured (a string larger than any small-
// object buffer, so that the closure lives on the heap and a closure freed
// under it is a use after free for the sanitizers and valgrind).  It runs
// once; the replacement runs at every later safe point, in this operation
// and the next.
TEST(CppSafePoints, AHookMayRemoveOrReplaceItself) {
    const std::string tag(64, 'h');
    const auto oneShot = [tag](bool replace) {
        return [tag, replace] {
            Fixture t(33);
            int first = 0, second = 0;
            bool whole = true;
            t.s.set_safe_point_hook([&t, &first, &second, &whole, tag, replace] {
                ++first;
                if (replace) {
                    t.s.set_safe_point_hook([&second, tag] {
                        if (tag.size() == 64) ++second;
                    });
                } else {
                    t.s.set_safe_point_hook({});
                }
                // The closure that runs is still whole.
                whole = whole && tag == std::string(64, 'h') && first == 1;
            });
            const vorna::Bdd h = t.f ^ t.g;
            if (tableOf(h, t.x) != (t.tf ^ t.tg)) complain("f ^ g is wrong");
            const int secondAfterOne = second;
            const vorna::Bdd k = t.f | t.g;
            if (tableOf(k, t.x) != (t.tf | t.tg)) complain("f | g is wrong");
            if (!whole) complain("the running hook was destroyed under it");
            if (first != 1) complain("the first hook ran " + std::to_string(first) + " times");
            if (replace && secondAfterOne == 0) complain("the replacement did not run in the operation");
            if (replace && second <= secondAfterOne) complain("the replacement did not run in the next operation");
            if (!replace && second != 0) complain("a removed hook ran");
            t.expectIntact();
        };
    };
    vorna_test::expectSoundChildren({{"a hook that removes itself", oneShot(false)},
                                     {"a hook that replaces itself", oneShot(true)}});
}

}  // namespace
