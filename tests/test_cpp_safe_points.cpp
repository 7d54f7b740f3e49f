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
#include <optional>
#include <random>
#include <sstream>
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

// The pairs x_i <-> y_i of the first and of the second half of 2n
// variables, every x above every y: their conjunction makes some 3 * 2^n
// nodes in one operation.
struct Halves {
    std::vector<vorna::Bdd> x, y;
    vorna::Bdd f, g;
    Halves(vorna::Session &s, int n) {
        for (int i = 0; i < n; ++i) x.push_back(s.var("x" + std::to_string(i)));
        for (int i = 0; i < n; ++i) y.push_back(s.var("y" + std::to_string(i)));
        f = g = s.one();
        for (int i = 0; i < n / 2; ++i) f &= vorna::biimp(x[i], y[i]);
        for (int i = n / 2; i < n; ++i) g &= vorna::biimp(x[i], y[i]);
    }
    // Whether h is the conjunction of the pairs lower <= i < upper, on
    // random points, half of them made to satisfy it.
    bool pairs(const vorna::Bdd &h, int lower, int upper, unsigned seed) const {
        std::mt19937 rng(seed);
        const auto n = static_cast<int>(x.size());
        for (int k = 0; k < 200; ++k) {
            std::vector<bool> xs(n), ys(n);
            for (int i = 0; i < n; ++i) xs[i] = (rng() & 1) != 0, ys[i] = (rng() & 1) != 0;
            if (k % 2 == 0)
                for (int i = lower; i < upper; ++i) ys[i] = xs[i];
            bool expected = true;
            for (int i = lower; i < upper; ++i) expected = expected && xs[i] == ys[i];
            // The order is the one the variables were made in (no sifting).
            std::vector<bool> point(xs);
            point.insert(point.end(), ys.begin(), ys.end());
            if (h.eval(point) != expected) return false;
        }
        return true;
    }
};

// A hook that drops the last handles of the running operation's operands:
// their nodes stay until the operation ends, through the collections its
// restarts at the memory limit make, so the operation finishes or is
// undone, and the session goes on.  A hook that ends the session abandons
// the operation with std::logic_error; the session ends when it has
// unwound, and its handles are then handles of an ended session.
TEST(CppSafePoints, AHookMayDropTheOperandsOrEndTheSession) {
    vorna_test::expectSoundChildren({
        {"a hook that drops both operands under a tight limit", [] {
             for (const std::size_t mib : {2, 3}) {
                 vorna::Options o;
                 o.memory_limit = mib << 20;
                 vorna::Session s(o);
                 Halves t(s, 16);
                 vorna::Bdd f = t.f, g = t.g;
                 t.f = t.g = vorna::Bdd();
                 bool dropped = false;
                 s.set_safe_point_hook([&] {
                     if (!dropped) dropped = true, f = vorna::Bdd(), g = vorna::Bdd();
                 });
                 try {
                     const vorna::Bdd h = f & g;
                     if (!t.pairs(h, 0, 16, 1)) complain("f & g is wrong");
                 } catch (const vorna::memory_limit_error &) {
                 }
                 s.set_safe_point_hook({});
                 if (!dropped) complain("the operation reached no safe point");
                 if (s.statistics().collections == 0) complain("nothing collected in the operation");
                 const vorna::Bdd k = t.x[0] & t.y[0];
                 if (!t.pairs(vorna::biimp(t.x[1], t.y[1]), 1, 2, 2) || k.node_count() != 3)
                     complain("the session does not go on");
             }
         }},
        {"a hook that ends the session", [] {
             std::optional<vorna::Session> s(std::in_place);
             Halves t(*s, 16);
             s->set_safe_point_hook([&] { s.reset(); });
             try {
                 (void)(t.f & t.g);
                 complain("the operation finished");
             } catch (const std::logic_error &e) {
                 if (std::string(e.what()).find("ended from its safe-point hook") == std::string::npos)
                     complain(std::string("the error: ") + e.what());
             }
             if (s.has_value() || t.f.is_live()) complain("the session did not end");
             try {
                 (void)(t.f | t.g);
                 complain("an operation on handles of the ended session ran");
             } catch (const std::logic_error &) {
             }
         }},
        {"a hook that ends the session during a load", [] {
             std::ostringstream file;
             {
                 vorna::Session source;
                 Halves t(source, 16);
                 vorna::save(file, {{"f", t.f & t.g}});
             }
             std::optional<vorna::Session> s(std::in_place);
             s->set_safe_point_hook([&] { s.reset(); });
             std::istringstream in(file.str());
             try {
                 (void)vorna::load(*s, in);
                 complain("the load finished");
             } catch (const std::logic_error &e) {
                 if (std::string(e.what()).find("ended from its safe-point hook") == std::string::npos)
                     complain(std::string("the error: ") + e.what());
             }
             if (s.has_value()) complain("the session did not end");
         }},
    });
}

}  // namespace
