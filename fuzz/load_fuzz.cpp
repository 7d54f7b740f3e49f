// Fuzzing the loader of vorna/io.hpp: any input must either load or throw
// vorna::file_error (or vorna::memory_limit_error, for a file that announces
// more bytes or nodes than the memory limit leaves room for) and leave the
// session as it was; what loads must be the
// functions the file describes, and must come back unchanged through save
// and load.  Any other exception, a crash, a leak or a wrong function
// aborts.
//
// Input layout: one control byte, then the file.
//  - bit 0 clear: the file's length field and checksum are made right
//    before loading, so that most inputs reach the parser and the builder;
//    set: the bytes are loaded as they are.
//  - bits 1-2: variables the session holds before loading, from the root
//    down: none, "a b c", "c b a" (against the order of most seeds) or
//    "x c y a".
//  - bit 3: a store of the fewest records, and a safe point at every step
//    of the rebuilding, so that the records grow while the roots are made.
//  - bit 4: automatic sifting from the first node on, so that the session
//    sifts in the middle of the load and the rebuilding starts again in
//    the new order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vorna.hpp"

namespace {

void require(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "load_fuzz: %s\n", what);
    std::abort();
}

namespace file = vorna::detail::file;

// Puts the actual length into the header and the checksum at the end.
void seal(std::string &bytes) {
    if (bytes.size() < file::kHeaderBytes + file::kChecksumBytes) return;
    const std::uint64_t length = bytes.size();
    for (std::size_t i = 0; i < 8; ++i) bytes[file::kLengthAt + i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
    const std::size_t body = bytes.size() - file::kChecksumBytes;
    const std::uint32_t crc = file::crc32(bytes, body);
    for (std::size_t i = 0; i < 4; ++i) bytes[body + i] = static_cast<char>((crc >> (8 * i)) & 0xFFu);
}

// The value of root `ref` of the file under `value` (by file variable),
// read from the file's own nodes.
bool valueInFile(const file::Contents &c, std::uint32_t ref, const std::vector<bool> &value) {
    bool negated = (ref & 1u) != 0;
    std::uint32_t node = ref >> 1;
    while (node != 0) {
        const file::Node &n = c.nodes[node];
        if (value[n.var]) {
            node = n.hi;
        } else {
            negated ^= (n.lo & 1u) != 0;
            node = n.lo >> 1;
        }
    }
    return !negated;
}

// Every root against the file's nodes under a few assignments.
void checkFunctions(vorna::Session &s, const file::Contents &c, const std::vector<std::pair<std::string, vorna::Bdd>> &roots) {
    require(roots.size() == c.roots.size(), "a root lost");
    std::vector<int> position;
    for (const std::string &name : c.names) position.push_back(s.find(name)->level());
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int round = 0; round < 16; ++round) {
        std::vector<bool> inFile(c.names.size()), inSession(static_cast<std::size_t>(s.var_count()));
        for (std::size_t j = 0; j < c.names.size(); ++j) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            inFile[j] = (seed >> 33 & 1u) != 0;
            inSession[static_cast<std::size_t>(position[j])] = inFile[j];
        }
        for (std::size_t r = 0; r < roots.size(); ++r) {
            require(roots[r].first == c.roots[r].first, "a root's name changed");
            require(roots[r].second.eval(inSession) == valueInFile(c, c.roots[r].second, inFile), "a wrong function");
        }
    }
}

void preload(vorna::Session &s, int which) {
    static const std::vector<std::vector<std::string>> names = {{}, {"a", "b", "c"}, {"c", "b", "a"}, {"x", "c", "y", "a"}};
    for (const std::string &n : names[static_cast<std::size_t>(which)]) s.var(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((control & 1u) == 0) seal(bytes);

    vorna::Options options;
    if ((control & 8u) != 0) {
        options.block_size = 2;
        options.safe_point_steps = 1;
    }
    if ((control & 16u) != 0) {
        options.reordering = true;
        options.reorder_threshold = 1;
    }
    vorna::Session s(options);
    preload(s, (control >> 1) & 3);
    const std::vector<std::string> names = s.var_names();
    const int nodes = s.nodes();
    std::istringstream in(bytes);
    try {
        const auto roots = vorna::load(s, in);
        std::istringstream reread(bytes);
        const std::string read = file::readFile(reread);
        const file::Contents contents = file::Parser(read).contents();
        checkFunctions(s, contents, roots);
        std::stringstream again;
        vorna::save(again, roots);
        require(vorna::load(s, again) == roots, "save and load changed a function");
    } catch (const vorna::file_error &) {
        require(s.var_names() == names, "a rejected file made variables");
        require(s.nodes() == nodes, "a rejected file made nodes");
    } catch (const vorna::memory_limit_error &e) {
        // A length or a node count past what the memory limit leaves is
        // refused before anything is read into memory or made.
        const std::string what = e.what();
        require(what.find("announces") != std::string::npos || what.find("nodes need") != std::string::npos,
                "memory_limit_error for another reason than the file's announced size");
        require(s.var_names() == names, "a file refused for the memory limit made variables");
        require(s.nodes() == nodes, "a file refused for the memory limit made nodes");
    }
    return 0;
}
