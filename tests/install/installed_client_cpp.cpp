// A C++ client of an installed vorna that asks for C++14: the package's
// target lifts it to the C++17 that vorna.hpp needs (a C++14 compile of the
// header stops at its #error instead).
#include <iostream>

#include "vorna.hpp"

static_assert(__cplusplus >= 201703L, "vorna::vorna did not lift the client to C++17");

int main() {
    vorna::Session s;
    const vorna::Bdd x = s.var("x"), y = s.var("y");
    std::cout << (vorna::leq(x & y, x) && vorna::satcount(x | y, vorna::Cube{x, y}) == 3 ? "ok" : "wrong") << "\n";
    return 0;
}
