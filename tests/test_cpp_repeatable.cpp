// The same program does the same work in every run: a session's decisions
// (when to collect, grow, sift, restart, resize its cache, throw at the
// memory limit) depend on what the program asked for, never on where the
// allocator put its memory.  One workload that collects, grows and sifts
// under a memory limit runs in children whose memory lies at different
// addresses, as it would in runs with different address-space layouts;
// every field of SessionStatistics but the seconds must come out the same.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "queens.hpp"
#include "vorna.hpp"

namespace {

// The number of fields of an aggregate: the most initialisers it takes.
struct AnyField {
    template <class T>
    operator T() const;  // declared only: used in unevaluated operands
};
template <class T, class... Fields>
constexpr auto takes(int) -> decltype(T{Fields{}...}, bool()) {
    return true;
}
template <class T, class...>
constexpr bool takes(long) {
    return false;
}
template <class T, class... Fields>
constexpr std::size_t fieldCount() {
    if constexpr (takes<T, Fields..., AnyField>(0)) return fieldCount<T, Fields..., AnyField>();
    else return sizeof...(Fields);
}

// The fields of SessionStatistics that measure time, and so differ from run
// to run.
constexpr std::size_t kTimeFields = 5;  // collection_, reorder_, restart_, generation_, move_seconds

// Every field that counts work or sizes, one "name value" line each.
std::pair<std::string, std::size_t> workDone(const vorna::SessionStatistics &st) {
    std::ostringstream out;
    std::size_t fields = 0;
    const auto field = [&](const char *name, auto value) {
        out << name << ' ' << value << '\n';
        ++fields;
    };
    field("collections", st.collections);
    field("restarts", st.restarts);
    field("reorderings", st.reorderings);
    field("reorder_swaps", st.reorder_swaps);
    field("nodes_made", st.nodes_made);
    field("nodes", st.nodes);
    field("peak_nodes", st.peak_nodes);
    field("cache_lookups", st.cache_lookups);
    field("cache_hits", st.cache_hits);
    field("op_cache_size", st.op_cache_size);
    field("cache_bytes", st.cache_bytes);
    field("node_bytes", st.node_bytes);
    field("peak_node_bytes", st.peak_node_bytes);
    field("growth_room_bytes", st.growth_room_bytes);
    field("sift_peak_bytes", st.sift_peak_bytes);
    field("memory_limit", st.memory_limit);
    field("storage_bytes", st.storage_bytes);
    field("generations", st.generations);
    field("moves", st.moves);
    field("nodes_rebuilt", st.nodes_rebuilt);
    field("block_size", st.block_size);
    field("ite_cache_size", st.ite_cache_size);
    return {out.str(), fields};
}

// The solutions of n queens, by backtracking.
int queensSolutions(int n, int row = 0, unsigned cols = 0, unsigned down = 0, unsigned up = 0) {
    if (row == n) return 1;
    int count = 0;
    for (int c = 0; c < n; ++c) {
        const unsigned col = 1u << c, d = 1u << (row + c), u = 1u << (row - c + n);
        if ((cols & col) == 0 && (down & d) == 0 && (up & u) == 0) count += queensSolutions(n, row + 1, cols | col, down | d, up | u);
    }
    return count;
}

// Queens 9 under a limit of 16 MiB with automatic reordering: growth of
// the records, a couple of sifts and the collections before them, in a
// fifth of a second.  Before the session starts, the
// child takes `pages` pages from the allocator and from mmap, so that
// everything the session allocates lies elsewhere.
void workload(int pages) {
    std::vector<void *> taken;
    for (int i = 0; i < pages; ++i) taken.push_back(std::malloc(4096 + 24 * static_cast<std::size_t>(i)));
    if (pages > 0 && mmap(nullptr, static_cast<std::size_t>(pages) * 4096, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED)
        std::_Exit(3);
    vorna::Options o;
    o.memory_limit = std::size_t(16) << 20;
    o.reordering = true;
    vorna::Session s(o);
    std::string solutions;
    try {
        const vorna::Bdd q = vorna_examples::queens(s, 9);
        solutions = q.satcount_exact(81);
    } catch (const vorna::memory_limit_error &) {
        solutions = "memory_limit_error";
    }
    std::printf("solutions %s\n%s", solutions.c_str(), workDone(s.statistics()).first.c_str());
    for (void *p : taken) std::free(p);
}

std::map<std::string, std::string> lines(const std::string &text) {
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string name, value;
    while (in >> name >> value) fields[name] = value;
    return fields;
}

TEST(CppRepeatable, TheSameWorkloadDoesTheSameWorkWhereverItsMemoryLies) {
    EXPECT_EQ(workDone(vorna::SessionStatistics()).second + kTimeFields, fieldCount<vorna::SessionStatistics>())
        << "a field of SessionStatistics that this test neither compares nor knows to measure time";
    const std::vector<int> shifts = {0, 1, 7, 300};
    std::vector<std::function<void()>> runs;
    for (const int pages : shifts) runs.push_back([pages] { workload(pages); });
    const std::vector<vorna_test::ChildResult> results = vorna_test::runChildren(runs);

    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("the run after " + std::to_string(shifts[i]) + " pages");
        ASSERT_TRUE(results[i].exited && results[i].exitCode == vorna_test::kBodyReturned) << results[i].err;
        EXPECT_EQ(results[i].err, "");
    }
    const std::map<std::string, std::string> first = lines(results[0].out);
    EXPECT_EQ(first.at("solutions"), std::to_string(queensSolutions(9)));
    for (const char *work : {"collections", "reorderings", "reorder_swaps"})
        EXPECT_NE(first.at(work), "0") << "the workload made no " << work;
    EXPECT_GT(std::stol(first.at("block_size")), vorna::Options().block_size) << "the records did not grow";
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i].out, results[0].out) << "the run after " << shifts[i] << " pages differs from the first";
}

}  // namespace
