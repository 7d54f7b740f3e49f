// What the tests of the Boolean operations share: gates over the public
// interface, a check of the diagram invariants below an edge, and a library
// with four variables whose functions are compared with truth tables.
#ifndef VORNA_TESTS_OPERATIONS_H
#define VORNA_TESTS_OPERATIONS_H

#include <set>
#include <vector>

#include "fixture.h"
#include "truth_table.h"

namespace vorna_test {

inline Vorna_Edge NOT(Vorna_Edge e) { return Vorna_NOT(e); }
inline Vorna_Edge AND(Vorna_Edge a, Vorna_Edge b) { return Vorna_ITE(a, b, vorna_termFalse); }
inline Vorna_Edge OR(Vorna_Edge a, Vorna_Edge b) { return Vorna_ITE(a, vorna_termTrue, b); }
inline Vorna_Edge XOR(Vorna_Edge a, Vorna_Edge b) { return Vorna_ITE(a, Vorna_NOT(b), b); }

// Live, then edges regular, no redundant node, successors ordered below.
inline ::testing::AssertionResult orderedReducedAndLive(Vorna_Edge e) {
    std::set<const Vorna_Node *> seen;
    std::vector<const Vorna_Node *> todo{e.node};
    const Vorna_Variable *vars = vornaVariableTable.table;
    while (!todo.empty()) {
        const Vorna_Node *n = todo.back();
        todo.pop_back();
        if (n->v == 0 || !seen.insert(n).second) continue;
        if (n->count != 0 && n->count != vornaCount) return ::testing::AssertionFailure() << "a node is not live";
        if (n->t.mark != 0) return ::testing::AssertionFailure() << "a complemented then edge";
        if (n->f.node == n->t.node && n->f.mark == n->t.mark)
            return ::testing::AssertionFailure() << "a redundant node";
        if (vars[n->f.node->v].order <= vars[n->v].order || vars[n->t.node->v].order <= vars[n->v].order)
            return ::testing::AssertionFailure() << "a successor not ordered below its node";
        todo.push_back(n->f.node);
        todo.push_back(n->t.node);
    }
    return ::testing::AssertionSuccess();
}

// Variables a, b, c, d (indices 1 to 4, positions 0 to 3).
class FourVariables : public Library {
protected:
    static constexpr int kVars = 4;

    void SetUp() override {
        Library::SetUp();
        const std::vector<Vorna_Edge> v = makeVariables(kVars);
        a = v[0], b = v[1], c = v[2], d = v[3];
    }
    TruthTable tt(Vorna_Edge e) const { return truthTableOf(e, kVars); }
    static TruthTable var(int p) { return TruthTable::variable(kVars, p); }

    // The canonical edge of a truth table, built by Shannon expansion with
    // Vorna_ITE; its own truth table is checked, so an identity with it is a
    // canonicity check.
    Vorna_Edge fromTable(const TruthTable &t, int p = 0) {
        if (p == kVars) return t[0] ? vorna_termTrue : vorna_termFalse;
        const Vorna_Edge hi = fromTable(t.restrict(p, true), p + 1);
        const Vorna_Edge lo = fromTable(t.restrict(p, false), p + 1);
        const Vorna_Edge r = Vorna_ITE(vornaVariableTable.table[p + 1].term, hi, lo);
        EXPECT_EQ(tt(r), t);
        return r;
    }

    Vorna_Edge a{}, b{}, c{}, d{};
};

}  // namespace vorna_test

#endif
