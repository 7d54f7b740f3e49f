// Variable creation while the library's private index of names cannot be
// allocated.  The index only speeds look-ups up: when its allocation fails,
// creation goes on without a message and every look-up still finds every
// name (the entries the index lacks are scanned), and the index is built
// once memory is there again.  This program replaces malloc with one that,
// while armed, fails every request of 256 bytes or more: the index asks for
// 512 bytes at 32 variables and for four times as much each time it grows,
// while names are copied in smaller requests and the variable table grows
// with realloc.

#include <cstddef>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"

extern "C" void *__libc_malloc(std::size_t size);

namespace {
bool gArmed = false;
}

extern "C" void *malloc(std::size_t size) {
    return gArmed && size >= 256 ? nullptr : __libc_malloc(size);
}

namespace {

std::string name(int i) { return "n" + std::to_string(i); }

// Creates variables up to `count`, armed over [armFrom, armTo).
void createVariables(int count, int armFrom, int armTo) {
    for (int i = vornaVariableTable.size - 1; i < count; ++i) {
        gArmed = i >= armFrom && i < armTo;
        const std::string n = name(i);
        Vorna_FoaTerminal(n.c_str());
        gArmed = false;
    }
}

// Every name made so far is found at its entry, and one more is not.
void expectAllFound() {
    for (int i = 1; i < vornaVariableTable.size; ++i) {
        const std::string n = name(i - 1);
        EXPECT_EQ(Vorna_FindTerminal(n.c_str()), vornaVariableTable.table[i].term) << n;
    }
    EXPECT_EQ(Vorna_FindTerminal(name(vornaVariableTable.size).c_str()), vorna_termNull);
}

struct Case {
    const char *what;
    int armFrom, armTo;  // variables made while malloc fails
};

TEST(VariableFailures, LookUpsFindEveryNameWhileTheIndexCannotBeAllocated) {
    const Case cases[] = {
        {"never built until variable 3000", 0, 3000},
        {"built at 32 variables, its growth at 65 fails", 40, 200},
        {"the first build fails, the next growth succeeds", 25, 40},
    };
    std::vector<std::function<void()>> bodies;
    for (const Case &c : cases) {
        bodies.push_back([c] {
            vorna_test::start();
            createVariables(c.armTo, c.armFrom, c.armTo);
            expectAllFound();
            createVariables(c.armTo + 300, 0, 0);
            expectAllFound();
            EXPECT_EQ(vornaVariableTable.size, c.armTo + 301);
            Vorna_Exit();
        });
    }
    const std::vector<vorna_test::ChildResult> results = vorna_test::runChildren(bodies);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const vorna_test::ChildResult &r = results[i];
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exitCode, vorna_test::kBodyReturned);
        EXPECT_EQ(r.out, "") << "the child's checks failed";
        EXPECT_EQ(r.err, "") << "no message";
    }
}

}  // namespace
