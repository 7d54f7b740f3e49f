// function_graph.hpp - the counts and checks of the benchmarks that go
// through vorna's C++ layer, on its public interface alone: the functions
// reachable from some roots, met once through Bdd::then_branch and
// Bdd::else_branch, numbered, so that every count after the first is a walk
// over integers.  The graph is that of the diagrams without complement
// edges (a function and its complement are two entries), so its node counts
// and fractions are computed as a library without complement edges
// computes them, in the same order.
#ifndef VORNA_BENCH_FUNCTION_GRAPH_HPP
#define VORNA_BENCH_FUNCTION_GRAPH_HPP

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "vorna.hpp"

namespace bench {

// Holds a handle of every function it has met: clear() it before anything
// is built, so that it keeps nothing alive that the session could collect.
class FunctionGraph {
public:
    static constexpr int kFalse = -1, kTrue = -2;

    void clear() {
        if (!ids_.empty()) *this = FunctionGraph();
    }

    // Distinct non-constant functions reachable from the roots: the node
    // count of the diagrams without complement edges.
    long functionNodes(const std::vector<vorna::Bdd> &roots) {
        std::vector<int> stack;
        for (const vorna::Bdd &r : roots) stack.push_back(of(r));
        ++stamp_;
        long count = 0;
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (n < 0 || stamps_[at(n)] == stamp_) continue;
            stamps_[at(n)] = stamp_;
            ++count;
            stack.push_back(hi_[at(n)]);
            stack.push_back(lo_[at(n)]);
        }
        return count;
    }

    // The fraction of all assignments that satisfy the function.
    double fraction(const vorna::Bdd &root) {
        const int top = of(root);
        std::vector<double> memo(hi_.size(), -1.0);
        return fractionNode(top, memo);
    }

private:
    static std::size_t at(int n) { return static_cast<std::size_t>(n); }

    // The index of f, its cofactors numbered first; one frame per level.
    int of(const vorna::Bdd &f) {
        if (f.is_zero()) return kFalse;
        if (f.is_one()) return kTrue;
        if (auto it = ids_.find(f); it != ids_.end()) return it->second;
        const int id = static_cast<int>(hi_.size());
        ids_.emplace(f, id);
        hi_.push_back(kFalse);
        lo_.push_back(kFalse);
        stamps_.push_back(0);
        const int h = of(f.then_branch());
        const int l = of(f.else_branch());
        hi_[at(id)] = h;
        lo_[at(id)] = l;
        return id;
    }

    double fractionNode(int n, std::vector<double> &memo) {
        if (n == kFalse) return 0.0;
        if (n == kTrue) return 1.0;
        if (memo[at(n)] < 0) memo[at(n)] = (fractionNode(hi_[at(n)], memo) + fractionNode(lo_[at(n)], memo)) / 2;
        return memo[at(n)];
    }

    struct Hash {
        std::size_t operator()(const vorna::Bdd &f) const { return f.hash(); }
    };
    std::unordered_map<vorna::Bdd, int, Hash> ids_;
    std::vector<int> hi_, lo_;
    std::vector<unsigned> stamps_;
    unsigned stamp_ = 0;
};

}  // namespace bench

#endif  // VORNA_BENCH_FUNCTION_GRAPH_HPP
