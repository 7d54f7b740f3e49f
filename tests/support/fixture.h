// A started library for each test, with the sizes the test asks for; the
// three size globals are put back afterwards to the values they had before
// the test changed them.
#ifndef VORNA_TESTS_FIXTURE_H
#define VORNA_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorna.h"

namespace vorna_test {

// The values of the size globals when the library was loaded, read before
// any test runs (the library's defaults live in src/vornaMain.cpp alone; the
// tests of the defaults themselves state them as literals).
inline const int kLoadedBlockSize = vornaBlockSize;
inline const int kLoadedIteCacheSize = vornaIteCacheSize;
inline const int kLoadedEAxCacheSize = vornaEAxCacheSize;

// The three size globals together; by default the ones the library was
// loaded with.
struct Sizes {
    int block = kLoadedBlockSize;
    int iteCache = kLoadedIteCacheSize;
    int eaxCache = kLoadedEAxCacheSize;
};

inline Sizes currentSizes() { return {vornaBlockSize, vornaIteCacheSize, vornaEAxCacheSize}; }

inline void setSizes(const Sizes &sizes) {
    vornaBlockSize = sizes.block;
    vornaIteCacheSize = sizes.iteCache;
    vornaEAxCacheSize = sizes.eaxCache;
}

// Sets the sizes and starts the library.
inline void start(const Sizes &sizes = Sizes()) {
    setSizes(sizes);
    Vorna_Init();
}

// Captures the size globals when made and puts them back when destroyed, so
// a test that changes them leaves them as it found them, also when an
// assertion ends it early.
class KeepSizes {
public:
    KeepSizes() : saved_(currentSizes()) {}
    ~KeepSizes() { setSizes(saved_); }
    KeepSizes(const KeepSizes &) = delete;
    KeepSizes &operator=(const KeepSizes &) = delete;

private:
    Sizes saved_;
};

class Library : public ::testing::Test {
protected:
    // Override to start with other sizes.
    virtual Sizes sizes() const { return Sizes(); }
    void SetUp() override { start(sizes()); }
    void TearDown() override { Vorna_Exit(); }

    // Variables x0, x1, ... in creation order.
    std::vector<Vorna_Edge> makeVariables(int n, const std::string &prefix = "x") {
        std::vector<Vorna_Edge> vars;
        for (int i = 0; i < n; ++i) vars.push_back(Vorna_FoaTerminal((prefix + std::to_string(i)).c_str()));
        return vars;
    }

private:
    // Made before SetUp, destroyed after TearDown.
    const KeepSizes keepSizes_;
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
