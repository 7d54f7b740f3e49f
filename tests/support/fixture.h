// A started library for each test, with the sizes the test asks for; the
// defaults of the three size globals are restored afterwards.
#ifndef VORNA_TESTS_FIXTURE_H
#define VORNA_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorna.h"

namespace vorna_test {

struct Sizes {
    int block = 50021;
    int iteCache = 500057;
    int eaxCache = 100043;
};

// Sets the sizes and starts the library.
inline void start(const Sizes &sizes = Sizes()) {
    vornaBlockSize = sizes.block;
    vornaIteCacheSize = sizes.iteCache;
    vornaEAxCacheSize = sizes.eaxCache;
    Vorna_Init();
}

inline void restoreDefaultSizes() {
    const Sizes defaults;
    vornaBlockSize = defaults.block;
    vornaIteCacheSize = defaults.iteCache;
    vornaEAxCacheSize = defaults.eaxCache;
}

class Library : public ::testing::Test {
protected:
    // Override to start with other sizes.
    virtual Sizes sizes() const { return Sizes(); }
    void SetUp() override { start(sizes()); }
    void TearDown() override {
        Vorna_Exit();
        restoreDefaultSizes();
    }

    // Variables x0, x1, ... in creation order.
    std::vector<Vorna_Edge> makeVariables(int n, const std::string &prefix = "x") {
        std::vector<Vorna_Edge> vars;
        for (int i = 0; i < n; ++i) vars.push_back(Vorna_FoaTerminal((prefix + std::to_string(i)).c_str()));
        return vars;
    }
};

}  // namespace vorna_test

// Edges are equal when node and mark are; global, so that gtest finds them.
inline bool operator==(const Vorna_Edge &a, const Vorna_Edge &b) {
    return a.node == b.node && a.mark == b.mark;
}
inline bool operator!=(const Vorna_Edge &a, const Vorna_Edge &b) { return !(a == b); }

// Lets gtest print an edge in failure messages.
inline void PrintTo(const Vorna_Edge &e, std::ostream *os) {
    *os << "{node " << static_cast<const void *>(e.node) << ", mark " << int(e.mark) << "}";
}

#endif
