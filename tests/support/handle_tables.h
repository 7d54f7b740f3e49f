// The truth table of a vorna::Bdd read node by node through the handle's
// own inspection (top_variable, then_branch, else_branch), with the
// oracle's tables doing the arithmetic: for the tests where raw edges and
// the library's variable table say nothing, because several sessions live
// at once, in one thread or in several.
#ifndef VORNA_TESTS_HANDLE_TABLES_H
#define VORNA_TESTS_HANDLE_TABLES_H

#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

namespace vorna_test {

namespace detail {
struct HandleReader {
    int n;
    std::unordered_map<vorna::Bdd, int> bitOf;
    std::unordered_map<vorna::Bdd, TruthTable> memo;

    TruthTable read(const vorna::Bdd &f) {
        if (f.is_constant()) return TruthTable(n, f.is_one());
        const auto known = memo.find(f);
        if (known != memo.end()) return known->second;
        const auto bit = bitOf.find(f.top_variable());
        if (bit == bitOf.end()) throw std::logic_error("tableOf: the function depends on a variable outside the list");
        TruthTable t = TruthTable::ite(TruthTable::variable(n, bit->second), read(f.then_branch()), read(f.else_branch()));
        return memo.emplace(f, std::move(t)).first->second;
    }
};
}  // namespace detail

// The table of f over the variables x, bit p of a row being the value of
// x[p], whatever their positions in the order.
inline TruthTable tableOf(const vorna::Bdd &f, const std::vector<vorna::Bdd> &x) {
    detail::HandleReader reader{static_cast<int>(x.size()), {}, {}};
    for (std::size_t p = 0; p < x.size(); ++p) reader.bitOf.emplace(x[p], static_cast<int>(p));
    return reader.read(f);
}

}  // namespace vorna_test

#endif
