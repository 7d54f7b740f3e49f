// Every way the operations end the process, each in a child: the exact
// message on standard output, nothing on standard error, exit status 1 and
// the five-second pause.  All children run side by side, so the file costs
// one pause.  Composition with a null or dead g fails only when f depends
// on the variable; otherwise the call returns normally.

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "operations.h"

namespace {

using vorna_test::Ending;
using vorna_test::Library;
using vorna_test::Sizes;
using vorna_test::Stream;

const Vorna_Edge &T = vorna_termTrue;
const Vorna_Edge &F = vorna_termFalse;
const Vorna_Edge &NUL = vorna_termNull;

using vorna_test::AND;

const std::string kIteNullF = "ERROR (Vorna_ITE): f = NULL!\n";
const std::string kIteNullG = "ERROR (Vorna_ITE): g = NULL!\n";
const std::string kIteNullH = "ERROR (Vorna_ITE): h = NULL!\n";
const std::string kIteBadF = "ERROR (Vorna_ITE): Bad f\n";
const std::string kIteBadG = "ERROR (Vorna_ITE): Bad g\n";
const std::string kIteBadH = "ERROR (Vorna_ITE): Bad h\n";

// Restriction, composition and both quantifiers, called alike.
struct Operation {
    const char *name;
    std::function<Vorna_Edge(Vorna_Edge f, int v)> call;
    std::string badF, badV;
};

class OpsFailures : public Library {
protected:
    Sizes sizes() const override { return {1009, 1009, 101}; }
};

// A diagram of the generation before the current one.
Vorna_Edge staleDiagram(Vorna_Edge x, Vorna_Edge y) {
    const Vorna_Edge s = AND(x, y);
    Vorna_IncCounter();
    return s;
}

TEST_F(OpsFailures, EveryFatalPathOfTheOperations) {
    std::vector<vorna_test::ExpectedChild> cases;
    auto fails = [&](std::string what, std::function<void()> body, std::string out) {
        cases.push_back({std::move(what), std::move(body), Stream::Out, std::move(out), Ending::Pauses});
    };
    // A composition that must come back: g is made first (it may start a
    // generation), then f; the child reports whether the call gave f.
    auto returnsF = [&](std::string what, std::function<Vorna_Edge()> makeF, int v,
                        std::function<Vorna_Edge()> makeG) {
        cases.push_back({std::move(what), [=] {
            const Vorna_Edge g = makeG();
            const Vorna_Edge f = makeF();
            std::fputs(Vorna_Compose(f, v, g) == f ? "same\n" : "other\n", stdout);
        }, Stream::Out, "same\n", Ending::Returns});
    };
    // The children capture copies of these; every child starts from them.
    const std::vector<Vorna_Edge> vars = makeVariables(4);
    const Vorna_Edge a = vars[0], b = vars[1], c = vars[2], d = vars[3];
    const int ib = Vorna_GetVariable(b), id = Vorna_GetVariable(d);

    // --- Vorna_ITE: the six checks, null nodes before liveness, f before g
    // before h.
    fails("ITE(null, b, c)", [=] { Vorna_ITE(NUL, b, c); }, kIteNullF);
    fails("ITE(a, null, c)", [=] { Vorna_ITE(a, NUL, c); }, kIteNullG);
    fails("ITE(a, b, null)", [=] { Vorna_ITE(a, b, NUL); }, kIteNullH);
    fails("ITE(dead, b, c)", [=] { Vorna_ITE(staleDiagram(c, d), b, c); }, kIteBadF);
    fails("ITE(a, dead, c)", [=] { Vorna_ITE(a, staleDiagram(c, d), c); }, kIteBadG);
    fails("ITE(a, b, dead)", [=] { Vorna_ITE(a, b, staleDiagram(c, d)); }, kIteBadH);
    fails("ITE(null, null, null)", [=] { Vorna_ITE(NUL, NUL, NUL); }, kIteNullF);
    fails("ITE(dead, b, null): a null h before a dead f", [=] { Vorna_ITE(staleDiagram(c, d), b, NUL); },
          kIteNullH);
    fails("ITE(dead, dead, dead)", [=] {
        const Vorna_Edge s = staleDiagram(c, d);
        Vorna_ITE(s, s, s);
    }, kIteBadF);
    fails("ITE(a, dead, dead)", [=] {
        const Vorna_Edge s = staleDiagram(c, d);
        Vorna_ITE(a, s, Vorna_NOT(s));
    }, kIteBadG);
    // The checks come before the terminal cases: ITE(1, b, h) would
    // otherwise return b without looking at h.
    fails("ITE(1, b, dead)", [=] { Vorna_ITE(T, b, staleDiagram(c, d)); }, kIteBadH);

    // --- The four walks.
    const std::vector<Operation> operations = {
        {"Vorna_Restrict", [](Vorna_Edge f, int v) { return Vorna_Restrict(f, v, 1); },
         "ERROR (Vorna_Restrict): Bad f\n", "ERROR (Vorna_Restrict): Bad v\n"},
        {"Vorna_Compose", [c](Vorna_Edge f, int v) { return Vorna_Compose(f, v, c); },
         "ERROR (Vorna_Compose): Bad f\n", "ERROR (Vorna_Compose): Bad v\n"},
        {"Vorna_A", [](Vorna_Edge f, int v) { return Vorna_A(f, v); }, "ERROR (Vorna_A): Bad f\n",
         "ERROR (Vorna_A): Bad v\n"},
        {"Vorna_E", [](Vorna_Edge f, int v) { return Vorna_E(f, v); }, "ERROR (Vorna_E): Bad f\n",
         "ERROR (Vorna_E): Bad v\n"},
    };
    for (const Operation &op : operations) {
        const std::string n = op.name;
        const auto call = op.call;
        fails(n + " of the null edge", [=] { call(NUL, ib); }, op.badF);
        fails(n + " of a dead f", [=] { call(staleDiagram(a, b), ib); }, op.badF);
        fails(n + " with v = -1", [=] { call(a, -1); }, op.badV);
        fails(n + " with v = size of the variable table", [=] { call(a, vornaVariableTable.size); }, op.badV);
        // A live top node over a successor that is not live: the check of
        // a deeper level of the walk finds it.
        //
        //        a          live
        //       / \.
        //      0   s (b)    selected: not live
        //         / \.
        //        0   c
        fails(n + " of a live node over a selected one", [=] {
            const Vorna_Edge s = AND(b, c);
            const Vorna_Edge top = Vorna_FoaNode(Vorna_GetVariable(a), F, s);
            Vorna_SelectNode(s);
            call(top, id);
        }, op.badF);
        // The same with a stale successor: no call of the library leaves a
        // live node over a stale one, so the root's stamp is set by hand.
        fails(n + " of a live node over a stale one", [=] {
            const Vorna_Edge s = AND(b, c);
            const Vorna_Edge top = Vorna_FoaNode(Vorna_GetVariable(a), F, s);
            Vorna_IncCounter();
            top.node->count = vornaCount;
            call(top, id);
        }, op.badF);
        fails(n + " of a diagram under Vorna_NodeSelect", [=] {
            const Vorna_Edge f = AND(a, b);
            Vorna_NodeSelect(f);
            call(f, id);
        }, op.badF);
    }
    fails("ITE of a live node over a selected one", [=] {
        const Vorna_Edge s = AND(b, c);
        const Vorna_Edge top = Vorna_FoaNode(Vorna_GetVariable(a), F, s);
        Vorna_SelectNode(s);
        Vorna_ITE(top, d, c);  // no rewrite applies; the then half starts at s
    }, kIteBadF);
    fails("ITE of a live node over a stale one", [=] {
        const Vorna_Edge s = AND(b, c);
        const Vorna_Edge top = Vorna_FoaNode(Vorna_GetVariable(a), F, s);
        Vorna_IncCounter();
        top.node->count = vornaCount;
        Vorna_ITE(top, d, c);
    }, kIteBadF);
    fails("ITE of a diagram under Vorna_NodeSelect", [=] {
        const Vorna_Edge f = AND(a, b);
        Vorna_NodeSelect(f);
        Vorna_ITE(f, c, d);
    }, kIteBadF);

    // --- Composition hands g to Vorna_ITE as its f, and only where the walk
    // meets a node of v.
    fails("Compose(a AND b, b, null)", [=] { Vorna_Compose(AND(a, b), ib, NUL); }, kIteNullF);
    fails("Compose(a AND b, b, dead)", [=] {
        const Vorna_Edge g = staleDiagram(c, d);
        Vorna_Compose(AND(a, b), ib, g);
    }, kIteBadF);
    // When f does not depend on v, g is never looked at: the call returns f.
    auto null = [] { return vorna_termNull; };
    auto dead = [=] { return staleDiagram(c, d); };
    auto aAndC = [=] { return AND(a, c); };
    returnsF("Compose(a AND c, b, null): b not in f", aAndC, ib, null);
    returnsF("Compose(a AND c, b, dead): b not in f", aAndC, ib, dead);
    returnsF("Compose(c AND d, b, null): b above f", [=] { return AND(c, d); }, ib, null);
    returnsF("Compose(a AND c, 0, null): the constant's entry, ordered last", aAndC, 0, null);

    const std::vector<vorna_test::ChildResult> results = vorna_test::expectChildren(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string &out = cases[i].message;
        if (out.rfind("ERROR (Vorna_ITE): ", 0) != 0) continue;
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(results[i].out.size(), out.find("NULL") != std::string::npos ? 29u : 25u);
    }
}

}  // namespace
