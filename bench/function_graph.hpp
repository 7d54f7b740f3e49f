// function_graph.hpp - the counts and checks of the benchmarks that go
// through vorna's C++ layer, on its public interface alone: the functions
// reachable from some roots, met through Bdd::then_branch and
// Bdd::else_branch and known by their node and its complement bit
// (Bdd::node_id, Bdd::negated).  The counts are those of the diagrams
// without complement edges (a function and its complement are two
// entries), and the fractions are computed function by function, as a
// library without complement edges computes them, in the same order.
//
// What it keeps lives for one call: a bit per function for the counts, a
// map of the fractions met for the fraction, so that the checks add little
// to a program's peak memory beside the diagrams.
#ifndef VORNA_BENCH_FUNCTION_GRAPH_HPP
#define VORNA_BENCH_FUNCTION_GRAPH_HPP

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vorna.hpp"

namespace bench {

class FunctionGraph {
public:
    // Nothing is kept between calls (see above).
    void clear() {}

    // Distinct non-constant functions reachable from the roots: the node
    // count of the diagrams without complement edges.
    long functionNodes(const std::vector<vorna::Bdd> &roots) const {
        std::vector<std::uint64_t> seen;  // a bit per function: node_id * 2 + negated
        std::vector<vorna::Bdd> stack(roots.begin(), roots.end());
        long count = 0;
        while (!stack.empty()) {
            const vorna::Bdd f = std::move(stack.back());
            stack.pop_back();
            if (f.is_constant()) continue;
            const std::uint64_t key = keyOf(f);
            if (key / 64 >= seen.size()) seen.resize(key / 64 + 1 + seen.size() / 2, 0);
            if ((seen[key / 64] >> (key % 64) & 1) != 0) continue;
            seen[key / 64] |= std::uint64_t{1} << (key % 64);
            ++count;
            stack.push_back(f.then_branch());
            stack.push_back(f.else_branch());
        }
        return count;
    }

    // The fraction of all assignments that satisfy the function.
    double fraction(const vorna::Bdd &root) const {
        std::unordered_map<std::uint64_t, double> memo;
        return fractionOf(root, memo);
    }

private:
    static std::uint64_t keyOf(const vorna::Bdd &f) {
        return std::uint64_t{f.node_id()} * 2 + (f.negated() ? 1 : 0);
    }

    // One frame per level.
    static double fractionOf(const vorna::Bdd &f, std::unordered_map<std::uint64_t, double> &memo) {
        if (f.is_zero()) return 0.0;
        if (f.is_one()) return 1.0;
        const std::uint64_t key = keyOf(f);
        if (auto it = memo.find(key); it != memo.end()) return it->second;
        const double p = (fractionOf(f.then_branch(), memo) + fractionOf(f.else_branch(), memo)) / 2;
        memo.emplace(key, p);
        return p;
    }
};

}  // namespace bench

#endif  // VORNA_BENCH_FUNCTION_GRAPH_HPP
