// Variables: creation by name, look-up, the variable table's entries and
// orders, the shape of a variable's own node, and the accessors, including
// their answers for the constants, the null edge and indices out of range.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Creates variables by name and checks that the global variable table, the accessors and the
// look-ups all tell the same story. Entry 0 stands for the constants, so the first variable gets
// index 1 but order 0, an offset that runs through the expected values. Calls that should change
// nothing are bracketed by two snapshots of the counters. The largest test keeps a map from name
// to index beside the library, and the last one makes a variable while the node store is nearly
// full.
const Vorna_Edge &T() { return vorna_termTrue; }
const Vorna_Edge &F() { return vorna_termFalse; }

std::string numbered(const char *prefix, int i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

// Includes foa and compare, so a call that merely searches the unique table and adds nothing still
// shows up as a change.
struct Snapshot {
    int tableSize, order0, num, max, numf, foa, compare, add, garbage, generated;
    static Snapshot now() {
        const Vorna_NodeTable &t = vornaNodeTable;
        // Values are matched to members by position, so both lists must keep the same order.
        return {vornaVariableTable.size, vornaVariableTable.table[0].order, t.num, t.max, t.numf,
                t.foa, t.compare, t.add, t.garbage, t.generated};
    }
    // Comparing raw bytes works because the members are all int and leave no padding; a member of
    // another type could bring in padding bytes with arbitrary contents.
    bool operator==(const Snapshot &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

class CoreVariables : public vorna_test::Library {
protected:
    vorna_test::Sizes sizes() const override { return {101, 101, 101}; }
};

TEST_F(CoreVariables, VariablesTakeTheNextIndexAndOrder) {
    const char *names[] = {"a", "b", "A", "", "a long name with spaces"};
    const int count = sizeof names / sizeof names[0];
    std::vector<Vorna_Edge> edges;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        const int numf = vornaNodeTable.numf;
        const Vorna_Edge e = Vorna_FoaTerminal(names[i]);
        edges.push_back(e);
        // For the third name i is 2: its index is 3, the table size becomes 4, its order is 2 and
        // entry 0 then holds 3.
        const int index = i + 1;
        ASSERT_EQ(vornaVariableTable.size, index + 1);
        const Vorna_Variable &entry = vornaVariableTable.table[index];
        EXPECT_STREQ(entry.name, names[i]);
        EXPECT_EQ(entry.order, i);
        EXPECT_EQ(entry.term, e);
        EXPECT_EQ(entry.flag, 0);
        EXPECT_EQ(vornaVariableTable.table[0].order, i + 1) << "entry 0 counts the variables";

        // The variable's own node: "if v then true else false", fortified.
        EXPECT_EQ(e.mark, 0);
        EXPECT_EQ(Vorna_GetVariable(e), index);
        EXPECT_EQ(Vorna_GetElse(e), F());
        EXPECT_EQ(Vorna_GetThen(e), T());
        EXPECT_EQ(e.node->count, 0);
        EXPECT_EQ(vornaNodeTable.numf, numf + 1);
    }
    // Runs after all creations, so it also shows that later variables leave earlier entries
    // intact. Complemented edges must give the same name and order, since the mark plays no part
    // in the look-up.
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(Vorna_GetVariableName(edges[i]), names[i]);
        EXPECT_STREQ(Vorna_GetVariableName(Vorna_NOT(edges[i])), names[i]);
        EXPECT_EQ(Vorna_GetVariableChar(edges[i]), names[i][0]);
        EXPECT_EQ(Vorna_GetVariableOrder(Vorna_NOT(edges[i])), i);
        EXPECT_STREQ(Vorna_GetIthVariableName(i + 1), names[i]);
        EXPECT_EQ(Vorna_FindTerminal(names[i]), edges[i]);
    }
    EXPECT_EQ(vornaVariableTable.table[0].order, count);
    EXPECT_STREQ(vornaVariableTable.table[0].name, "1");
    EXPECT_EQ(vornaVariableTable.table[0].flag, 1);
    EXPECT_EQ(vornaVariableTable.table[0].term, vorna_termNull);
}

TEST_F(CoreVariables, KnownNamesAndTheConstantsNameChangeNothing) {
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    Vorna_FoaTerminal("y");
    struct Case {
        const char *what;
        Vorna_Edge (*call)(const char *);
        const char *name;
        bool isX;
    } cases[] = {
        {"same name again", Vorna_FoaTerminal, "x", true},
        {"find a known name", Vorna_FindTerminal, "x", true},
        {"the constant's name", Vorna_FoaTerminal, "1", false},
        {"find the constant's name", Vorna_FindTerminal, "1", false},
        {"find an unknown name", Vorna_FindTerminal, "z", false},
        {"find differs in case", Vorna_FindTerminal, "X", false},
        {"find the empty name", Vorna_FindTerminal, "", false},
    };
    // As the snapshot holds foa, asking again for x must be answered from the variable table
    // without another Vorna_FoaNode call. The constant's name yields the null edge, not a
    // constant.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = Snapshot::now();
        const Vorna_Edge e = c.call(c.name);
        EXPECT_EQ(e, c.isX ? x : vorna_termNull);
        EXPECT_TRUE(Snapshot::now() == before);
    }
}

TEST_F(CoreVariables, NamesAreComparedByteForByte) {
    const Vorna_Edge lower = Vorna_FoaTerminal("x");
    const Vorna_Edge upper = Vorna_FoaTerminal("X");
    const Vorna_Edge longer = Vorna_FoaTerminal("x1");
    EXPECT_NE(lower.node, upper.node);
    EXPECT_NE(lower.node, longer.node);
    // Three variables plus entry 0; folding case or stopping at the shorter name would leave
    // fewer.
    EXPECT_EQ(vornaVariableTable.size, 4);
    EXPECT_EQ(Vorna_FindTerminal("X"), upper);
    EXPECT_EQ(Vorna_FindTerminal("x1"), longer);
}

// The table keeps its own copy of every name, and keeps the names right
// while the table is reallocated as it grows.
TEST_F(CoreVariables, NamesAreCopiedAndSurviveGrowth) {
    char buffer[] = "first";
    const Vorna_Edge first = Vorna_FoaTerminal(buffer);
    EXPECT_NE(vornaVariableTable.table[1].name, buffer);
    // The new text has the same length, so it fits the buffer; a table that had kept the pointer
    // would now report it as the variable's name.
    std::strcpy(buffer, "other");
    EXPECT_STREQ(Vorna_GetVariableName(first), "first");
    EXPECT_EQ(Vorna_FindTerminal("first"), first);
    EXPECT_EQ(Vorna_FindTerminal("other"), vorna_termNull);

    std::vector<Vorna_Edge> many;
    for (int i = 0; i < 300; ++i) many.push_back(Vorna_FoaTerminal(numbered("v", i).c_str()));
    for (int i = 0; i < 300; ++i) {
        const std::string name = numbered("v", i);
        // The variable made first holds index 1 and order 0, so v0 has index 2 and order 1.
        ASSERT_STREQ(Vorna_GetIthVariableName(i + 2), name.c_str());
        ASSERT_EQ(Vorna_GetVariableOrder(many[i]), i + 1);
        ASSERT_EQ(Vorna_FindTerminal(name.c_str()), many[i]);
    }
    EXPECT_STREQ(Vorna_GetVariableName(first), "first");
}

TEST_F(CoreVariables, ConstantsReadAsEntryZero) {
    for (int variables = 0; variables <= 2; ++variables) {
        SCOPED_TRACE(testing::Message() << variables << " variables");
        if (variables > 0) Vorna_FoaTerminal(numbered("x", variables).c_str());
        for (Vorna_Edge c : {T(), F()}) {
            EXPECT_STREQ(Vorna_GetVariableName(c), "1");
            EXPECT_EQ(Vorna_GetVariableChar(c), '1');
            // With two variables their orders are 0 and 1 and the constants read 2, so the answer
            // moves with each creation.
            EXPECT_EQ(Vorna_GetVariableOrder(c), variables) << "the constant sorts below every variable";
        }
        EXPECT_STREQ(Vorna_GetIthVariableName(0), "1");
    }
}

TEST_F(CoreVariables, AccessorsGiveNeutralValuesOutsideTheTable) {
    Vorna_FoaTerminal("x");
    // One variable gives two entries, so 2 is the first index past the end.
    for (int i : {-1, 2, 3, 1 << 30}) EXPECT_EQ(Vorna_GetIthVariableName(i), nullptr) << "index " << i;
    Vorna_Edge null = vorna_termNull;
    // The null edge is tried with both marks because a marked one no longer equals vorna_termNull;
    // the answers must depend on the missing node alone.
    for (int mark : {0, 1}) {
        null.mark = static_cast<unsigned char>(mark);
        EXPECT_EQ(Vorna_GetVariableName(null), nullptr);
        EXPECT_EQ(Vorna_GetVariableChar(null), '\0');
        EXPECT_EQ(Vorna_GetVariableOrder(null), -1);
    }
    // A node whose index names no entry (Vorna_FoaNode does not check v).
    const Vorna_Edge stray = Vorna_FoaNode(50, F(), T());
    EXPECT_EQ(Vorna_GetVariableName(stray), nullptr);
    EXPECT_EQ(Vorna_GetVariableChar(stray), '\0');
    EXPECT_EQ(Vorna_GetVariableOrder(stray), -1);
}

// Many variables, under names that differ in one byte or share long
// prefixes, with look-ups of known and unknown names in between: the table's
// size, entries and orders, and every look-up, agree with the test's own map
// of names to indices (the first entry of that name).  After Vorna_Exit and
// Vorna_Init no name of the earlier state is known.
TEST(CoreVariablesMany, TableAndLookUpsAgreeWithAMapOfNames) {
    const vorna_test::KeepSizes keepSizes;
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        vorna_test::start({50021, 101, 101});
        // In the second session v0 is the telling name: the first session created it, so finding
        // it here would mean old state survived Vorna_Exit.
        for (const char *name : {"x", "v0", "p"}) EXPECT_EQ(Vorna_FindTerminal(name), vorna_termNull);
        std::map<std::string, int> index{{"1", 0}};
        std::vector<std::string> names;
        for (int i = 0; i < 20000; ++i) {
            // The three forms never collide. In the last one the leading character encodes i % 90
            // and the number i / 90, which together fix i: 5 gives "&0" and 95 gives "&1".
            std::string name = i % 3 == 0 ? numbered("v", i)
                               : i % 3 == 1 ? std::string(40, 'p') + std::to_string(i)
                                            : std::string(1, static_cast<char>('!' + i % 90)) + numbered("", i / 90);
            names.push_back(name);
            const Vorna_Edge e = Vorna_FoaTerminal(name.c_str());
            // The size is read before the insertion, so with the constant's name already at 0 the
            // first new name gets 1, the index the library should assign.
            const auto [it, created] = index.emplace(name, static_cast<int>(index.size()));
            ASSERT_TRUE(created) << name;
            ASSERT_EQ(vornaVariableTable.size, static_cast<int>(index.size()));
            const Vorna_Variable &entry = vornaVariableTable.table[it->second];
            ASSERT_STREQ(entry.name, name.c_str());
            ASSERT_EQ(entry.order, it->second - 1);
            ASSERT_EQ(entry.term, e);
            ASSERT_EQ(entry.flag, 0);
            if (i % 7 == 0) {
                // Half of i always picks a name already made, even at i = 0. Every generated name
                // ends in a digit, so adding a question mark gives an unknown name with a known
                // one as its prefix.
                const std::string &known = names[static_cast<std::size_t>(i) / 2];
                const Snapshot before = Snapshot::now();
                ASSERT_EQ(Vorna_FoaTerminal(known.c_str()), vornaVariableTable.table[index[known]].term);
                ASSERT_EQ(Vorna_FindTerminal((known + "?").c_str()), vorna_termNull);
                ASSERT_TRUE(Snapshot::now() == before) << "a known name creates nothing";
            }
        }
        EXPECT_EQ(vornaVariableTable.table[0].order, 20000);
        // The map also holds the constant's name, so this pass checks that finding it returns
        // entry 0's null edge.
        for (const auto &[name, i] : index) {
            ASSERT_EQ(Vorna_FindTerminal(name.c_str()), vornaVariableTable.table[i].term) << name;
            ASSERT_STREQ(Vorna_GetIthVariableName(i), name.c_str());
        }
        Vorna_Exit();
    }
}

// Making a variable may collect first (free list down to one record, older
// nodes on the creation list); the variable's node is fortified at once.
TEST(CoreVariablesCollect, MakingAVariableMayCollectFirst) {
    const vorna_test::KeepSizes keepSizes;
    // The terminal node counts in num but takes no record from the block, so three nodes bring num
    // to 4, equal to generated, with one record still free. That is the state in which the next
    // creation collects.
    vorna_test::start({4, 101, 101});
    Vorna_FoaNode(20, F(), T());
    Vorna_FoaNode(21, F(), T());
    Vorna_FoaNode(22, F(), T());
    Vorna_IncCounter();
    ASSERT_EQ(vornaNodeTable.num, vornaNodeTable.generated);
    const Vorna_Edge x = Vorna_FoaTerminal("x");
    EXPECT_EQ(vornaNodeTable.garbage, 1);
    EXPECT_EQ(vornaNodeTable.blocknumber, 1);
    EXPECT_EQ(x.node->count, 0);
    // Nodes 20 and 21 go, while 22 stays as the boundary: 4 - 2 + 1 = 3.
    EXPECT_EQ(vornaNodeTable.num, 3) << "two reclaimed, the variable's node added";
    // Gives the creation list a newer node, which becomes the boundary at the next counter step.
    // The variable's node then lies before it and is examined, surviving only because it is
    // fortified.
    Vorna_FoaNode(23, F(), x);
    Vorna_IncCounter();
    Vorna_Garbage();
    EXPECT_EQ(Vorna_isOK(x), 1);
    EXPECT_EQ(Vorna_FindTerminal("x"), x);
    Vorna_Exit();
}

}  // namespace
