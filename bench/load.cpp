// load: the time vorna::load takes per node, for files of 10^5 to 2*10^6
// nodes, each loaded into a session with the default options (as a
// program would), so that a load whose time grows faster than its file
// shows as a rising time per node.
//
// A file holds random cubes of 12 literals over 48 variables, one root a
// cube, about 12 nodes each (cubes share few nodes).  Each size is loaded
// in turn with the others, several rounds; the table gives the median per
// size, the ratio of the largest size's time per node to the smallest's,
// and the peak resident set of the process at the end.
//
//   build/bench/load [rounds]        (default 5)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vorna.hpp"

namespace {

constexpr int kVars = 48;
constexpr int kLength = 12;

// A file of about `nodes` nodes, and the nodes it holds.
std::pair<std::string, long> makeFile(long nodes, unsigned seed) {
    vorna::Session s;
    std::vector<vorna::Bdd> x;
    for (int i = 0; i < kVars; ++i) x.push_back(s.var("v" + std::to_string(i)));
    std::mt19937 rng(seed);
    std::vector<std::pair<std::string, vorna::Bdd>> roots;
    std::vector<int> pool(kVars);
    for (int i = 0; i < kVars; ++i) pool[static_cast<std::size_t>(i)] = i;
    std::vector<vorna::Bdd> functions;
    long made = 0;
    while (made < nodes) {
        std::vector<vorna::Literal> literals;
        for (int k = 0; k < kLength; ++k) {
            const std::size_t j = static_cast<std::size_t>(k) + rng() % (pool.size() - static_cast<std::size_t>(k));
            std::swap(pool[static_cast<std::size_t>(k)], pool[j]);
            literals.push_back(vorna::Literal{x[static_cast<std::size_t>(pool[static_cast<std::size_t>(k)])], (rng() & 1u) != 0});
        }
        roots.emplace_back(std::to_string(roots.size()), vorna::cube(literals));
        if (roots.size() % 16384 == 0) {
            std::vector<vorna::Bdd> all;
            for (const auto &r : roots) all.push_back(r.second);
            made = vorna::node_count(all);
        }
    }
    std::vector<vorna::Bdd> all;
    for (const auto &r : roots) all.push_back(r.second);
    const long total = vorna::node_count(all);
    std::ostringstream out;
    vorna::save(out, roots);
    return {out.str(), total};
}

struct Loaded {
    double seconds;
    long collections;
    std::size_t peakNodeBytes;
};

Loaded load(const std::string &bytes, std::size_t roots) {
    vorna::Session s;
    std::istringstream in(bytes);
    const auto t0 = std::chrono::steady_clock::now();
    const auto got = vorna::load(s, in);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const vorna::SessionStatistics st = s.statistics();
    if (got.size() != roots) {
        std::fprintf(stderr, "load: %zu roots, expected %zu\n", got.size(), roots);
        std::exit(1);
    }
    return Loaded{seconds, st.collections, st.peak_node_bytes};
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::vector<long> sizes = {100000, 200000, 500000, 1000000, 2000000};
    struct File {
        std::string bytes;
        long nodes;
        std::size_t roots;
        std::vector<double> seconds;
        long collections = 0;
        std::size_t peakNodeBytes = 0;
    };
    std::vector<File> files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto [bytes, nodes] = makeFile(sizes[i], 7u + static_cast<unsigned>(i));
        vorna::Session s;  // counts the roots back
        std::istringstream in(bytes);
        const std::size_t roots = vorna::load(s, in).size();
        files.push_back(File{std::move(bytes), nodes, roots, {}});
    }
    for (int r = 0; r < rounds; ++r)
        for (File &f : files) {
            const Loaded l = load(f.bytes, f.roots);
            f.seconds.push_back(l.seconds);
            f.collections = l.collections;
            f.peakNodeBytes = l.peakNodeBytes;
        }
    std::printf("| nodes | roots | file MiB | load s | ns per node | collections | node bytes per node at the peak |\n"
                "|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<double> perNode;
    for (File &f : files) {
        std::sort(f.seconds.begin(), f.seconds.end());
        const double median = f.seconds[f.seconds.size() / 2];
        perNode.push_back(median / static_cast<double>(f.nodes) * 1e9);
        std::printf("| %ld | %zu | %.1f | %.3f | %.0f | %ld | %.1f |\n", f.nodes, f.roots,
                    static_cast<double>(f.bytes.size()) / (1 << 20), median, perNode.back(), f.collections,
                    static_cast<double>(f.peakNodeBytes) / static_cast<double>(f.nodes));
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("\nper node, largest over smallest: %.2f; %d rounds; peak RSS %ld MiB\n",
                perNode.back() / perNode.front(), rounds, ru.ru_maxrss / 1024);
    return 0;
}
