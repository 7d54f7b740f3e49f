// Edge and node primitives: marks, raw successors, liveness and selection
// stamps, and what the primitives do with the null edge.

#include <climits>
#include <vector>

#include "fixture.h"

namespace {

using vorna_test::Library;

class CoreEdges : public Library {
protected:
    // A node that is neither a variable's nor fortified: "if v7 then x else
    // NOT x" for a variable x, so its else edge is stored complemented.
    //
    //        n (v 7)
    //   else:/ \ :then
    //  NOT x    x
    Vorna_Edge makeMixedNode() {
        x_ = Vorna_FoaTerminal("x");
        return Vorna_FoaNode(7, Vorna_NOT(x_), x_);
    }
    Vorna_Edge x_{};
};

Vorna_Edge edge(Vorna_Node *node, unsigned char mark) {
    Vorna_Edge e;
    e.node = node;
    e.mark = mark;
    return e;
}

TEST_F(CoreEdges, NotAndTransferMarkFollowTheirTruthTables) {
    Vorna_Node *const t = vorna_termTrue.node;
    // Mark bytes other than 0 and 1 never come from the library, but the
    // rules are stated for any byte: NOT gives 1 only for mark 0, and
    // TransferMark gives 1 exactly when the two bytes differ.
    struct Case {
        unsigned char in;
        unsigned char transfer;
        unsigned char notMark;
        unsigned char transferMark;
    } cases[] = {
        {0, 0, 1, 0}, {0, 1, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 0},
        {2, 1, 0, 1}, {2, 2, 0, 0}, {0, 2, 1, 1}, {255, 255, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mark " << int(c.in) << ", transfer " << int(c.transfer));
        EXPECT_EQ(Vorna_NOT(edge(t, c.in)), edge(t, c.notMark));
        EXPECT_EQ(Vorna_TransferMark(edge(t, c.in), c.transfer), edge(t, c.transferMark));
    }
}

TEST_F(CoreEdges, NegationOfTheConstantsAndOfAnyEdgeIsAnInvolution) {
    EXPECT_EQ(Vorna_NOT(vorna_termTrue), vorna_termFalse);
    EXPECT_EQ(Vorna_NOT(vorna_termFalse), vorna_termTrue);
    EXPECT_EQ(Vorna_TransferMark(vorna_termFalse, 1), vorna_termTrue);
    const Vorna_Edge n = makeMixedNode();
    for (Vorna_Edge e : {n, Vorna_NOT(n), x_, vorna_termTrue}) {
        EXPECT_EQ(Vorna_NOT(Vorna_NOT(e)), e);
        EXPECT_EQ(Vorna_TransferMark(e, 0), e);
        EXPECT_EQ(Vorna_TransferMark(e, 1), Vorna_NOT(e));
    }
}

TEST_F(CoreEdges, NotAndTransferMarkAcceptTheNullEdge) {
    EXPECT_EQ(Vorna_NOT(vorna_termNull), edge(nullptr, 1));
    EXPECT_EQ(Vorna_NOT(edge(nullptr, 1)), vorna_termNull);
    EXPECT_EQ(Vorna_TransferMark(vorna_termNull, 1), edge(nullptr, 1));
    EXPECT_EQ(Vorna_TransferMark(vorna_termNull, 0), vorna_termNull);
}

TEST_F(CoreEdges, SuccessorsAreReturnedRawWhateverTheIncomingMark) {
    const Vorna_Edge n = makeMixedNode();
    ASSERT_EQ(n.mark, 0);
    for (Vorna_Edge e : {n, Vorna_NOT(n)}) {
        EXPECT_EQ(Vorna_GetElse(e), Vorna_NOT(x_));
        EXPECT_EQ(Vorna_GetThen(e), x_);
        EXPECT_EQ(Vorna_GetVariable(e), 7);
    }
    // The terminal node's successors are the null edge.
    EXPECT_EQ(Vorna_GetThen(vorna_termTrue), vorna_termNull);
    EXPECT_EQ(Vorna_GetElse(vorna_termTrue), vorna_termNull);
    EXPECT_EQ(Vorna_GetThen(vorna_termFalse), vorna_termNull);
    EXPECT_EQ(Vorna_GetElse(vorna_termFalse), vorna_termNull);
    EXPECT_EQ(Vorna_GetVariable(vorna_termTrue), 0);
    EXPECT_EQ(Vorna_GetVariable(vorna_termFalse), 0);
}

TEST_F(CoreEdges, LivenessFollowsTheGenerationStampNotTheMark) {
    const Vorna_Edge n = makeMixedNode();
    EXPECT_EQ(Vorna_isOK(vorna_termTrue), 1);
    EXPECT_EQ(Vorna_isOK(vorna_termFalse), 1);
    EXPECT_EQ(Vorna_isOK(n), 1);
    EXPECT_EQ(Vorna_isOK(Vorna_NOT(n)), 1);

    Vorna_IncCounter();
    EXPECT_EQ(Vorna_isOK(n), 0) << "a node of the last generation is stale";
    EXPECT_EQ(Vorna_isOK(Vorna_NOT(n)), 0);
    EXPECT_EQ(Vorna_isOK(x_), 1) << "a variable's node is fortified";
    EXPECT_EQ(Vorna_isOK(vorna_termTrue), 1);
    EXPECT_EQ(Vorna_isOK(vorna_termFalse), 1);

    Vorna_Fresh(n);
    EXPECT_EQ(Vorna_isOK(n), 1);
}

// Selection on every kind of stamp: fortified, current, stale and the
// extremes.  Selecting holds the bitwise complement; selecting twice is
// selecting once; deselecting restores the stamp exactly.
TEST_F(CoreEdges, SelectionComplementsTheStampAndRestoresItExactly) {
    const Vorna_Edge n = makeMixedNode();
    Vorna_IncCounter();
    Vorna_IncCounter();  // vornaCount is 3, so 1 and 2 are stale stamps
    const int stamps[] = {0, 1, 2, 3, INT_MAX};
    for (int stamp : stamps) {
        SCOPED_TRACE(testing::Message() << "stamp " << stamp);
        n.node->count = stamp;
        EXPECT_EQ(Vorna_isSelected(n), 0);
        Vorna_SelectNode(n);
        EXPECT_EQ(n.node->count, ~stamp);
        EXPECT_EQ(Vorna_isSelected(n), 1) << "exactly 1, not just nonzero";
        EXPECT_EQ(Vorna_isSelected(Vorna_NOT(n)), 1);
        EXPECT_EQ(Vorna_isOK(n), 0) << "a selected node is never live";
        Vorna_SelectNode(Vorna_NOT(n));
        EXPECT_EQ(n.node->count, ~stamp) << "selecting again changes nothing";
        Vorna_DeselectNode(n);
        EXPECT_EQ(n.node->count, stamp);
        EXPECT_EQ(Vorna_isSelected(n), 0);
        Vorna_DeselectNode(n);
        EXPECT_EQ(n.node->count, stamp) << "deselecting an unselected node changes nothing";
    }
    n.node->count = 3;
}

TEST_F(CoreEdges, SelectedTerminalIsNotLiveUntilDeselected) {
    Vorna_SelectNode(vorna_termFalse);
    EXPECT_EQ(vorna_termTrue.node->count, -1);
    EXPECT_EQ(Vorna_isOK(vorna_termTrue), 0);
    EXPECT_EQ(Vorna_isSelected(vorna_termTrue), 1);
    Vorna_DeselectNode(vorna_termTrue);
    EXPECT_EQ(vorna_termTrue.node->count, 0);
    EXPECT_EQ(Vorna_isOK(vorna_termFalse), 1);
}

// The primitives that would read a node leave the null edge alone and give
// neutral answers.
TEST_F(CoreEdges, NodeReadingPrimitivesGiveNeutralValuesForTheNullEdge) {
    for (Vorna_Edge null : {vorna_termNull, edge(nullptr, 1)}) {
        EXPECT_EQ(Vorna_isOK(null), 0);
        EXPECT_EQ(Vorna_isSelected(null), 0);
        EXPECT_EQ(Vorna_GetThen(null), vorna_termNull);
        EXPECT_EQ(Vorna_GetElse(null), vorna_termNull);
        EXPECT_EQ(Vorna_GetVariable(null), -1);
        Vorna_SelectNode(null);
        Vorna_DeselectNode(null);
    }
    EXPECT_EQ(vorna_termNull.node, nullptr);
    EXPECT_EQ(vorna_termNull.mark, 0);
}

}  // namespace
