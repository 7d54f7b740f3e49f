// Saving and loading diagrams (vorna/io.hpp): round trips within a session
// and into sessions whose variables differ (none yet, another order, some
// missing, a conflicting order), files that follow each other in a stream,
// loading while the store grows, root names of any bytes, every node of a
// file built once, streams that arrive in pieces or never end, files that do not fit under the memory limit, and damaged files,
// truncated, corrupted or made by hand, each of which must throw
// vorna::file_error with the byte offset of the problem and leave the
// session as it was.  Functions are compared as truth tables over the
// variables' names, or, for many cubes, against their literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <streambuf>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cube_files.h"
#include "random_tables.h"
#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::fromTable;
using vorna_test::randomDensity;
using vorna_test::randomTable;
using vorna_test::tableOver;
using vorna_test::TruthTable;

namespace {

using Roots = std::vector<std::pair<std::string, vorna::Bdd>>;

const std::vector<std::string> kNames = {"a", "b", "c", "d", "e", "f"};

std::string saved(const Roots &roots) {
    std::ostringstream out;
    vorna::save(out, roots);
    return out.str();
}

// A file of the cubes, one root each, saved from a session of their own;
// the roots named by their numbers, or all "".
std::string savedCubes(const std::vector<vorna_test::CubeLiterals> &cubes, int vars, bool numbered) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = vorna_test::cubeVariables(s, vars);
    Roots roots;
    for (std::size_t i = 0; i < cubes.size(); ++i)
        roots.emplace_back(numbered ? std::to_string(i) : "", vorna_test::cubeOf(cubes[i], x));
    return saved(roots);
}

Roots loaded(vorna::Session &s, const std::string &bytes) {
    std::istringstream in(bytes);
    return vorna::load(s, in);
}

// The variables of kNames in the live session, made where missing.
std::vector<vorna::Bdd> variables(vorna::Session &s) {
    std::vector<vorna::Bdd> x;
    for (const std::string &name : kNames) x.push_back(s.var(name));
    return x;
}

// A file and the tables of its roots, made in a session of its own with
// the variables in kNames order.
struct SavedFile {
    std::string bytes;
    std::vector<std::string> names;
    std::vector<TruthTable> tables;
};

SavedFile makeFile(unsigned seed, int roots) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s);
    std::mt19937 rng(seed);
    Roots rs = {{"zero", s.zero()}, {"one", s.one()}, {"not e", ~x[4]}};
    for (int i = 0; i < roots; ++i)
        rs.emplace_back("r" + std::to_string(i), fromTable(randomTable(rng, 6, randomDensity(rng)), x));
    SavedFile file;
    file.bytes = saved(rs);
    for (const auto &r : rs) {
        file.names.push_back(r.first);
        file.tables.push_back(tableOver(r.second, x));
    }
    return file;
}

void expectSameFunctions(vorna::Session &s, const SavedFile &file, const Roots &got) {
    const std::vector<vorna::Bdd> x = variables(s);
    ASSERT_EQ(got.size(), file.names.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, file.names[i]);
        EXPECT_EQ(tableOver(got[i].second, x), file.tables[i]) << "root " << file.names[i];
    }
}

TEST(CppIo, RoundTripInTheSameSession) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s);
    std::mt19937 rng(1);
    Roots roots = {{"", s.one()}, {"zero", s.zero()}, {"same name", x[0]}, {"same name", ~x[5]}};
    for (int i = 0; i < 10; ++i) roots.emplace_back("r" + std::to_string(i), fromTable(randomTable(rng, 6), x));
    const int vars = s.var_count();
    const Roots back = loaded(s, saved(roots));
    EXPECT_EQ(back, roots);
    EXPECT_EQ(s.var_count(), vars);
    EXPECT_EQ(loaded(s, saved({})), Roots());
}

// The sessions the file is loaded into: no variables; the order reversed
// with a stranger first; some variables missing, those present in an
// order that conflicts with the file's; the file's order with strangers
// between.
TEST(CppIo, RoundTripIntoSessionsWithOtherVariables) {
    const SavedFile file = makeFile(2, 12);
    const std::vector<std::vector<std::string>> before = {
        {}, {"w", "f", "e", "d", "c", "b", "a"}, {"e", "b"}, {"a", "p", "b", "c", "q", "d", "e", "f", "r"}};
    for (const auto &names : before) {
        vorna::Session s;
        for (const std::string &n : names) s.var(n);
        const Roots got = loaded(s, file.bytes);
        expectSameFunctions(s, file, got);
        // Missing variables are added last, in the file's order.
        std::vector<std::string> expected = names;
        for (const std::string &n : kNames)
            if (std::find(names.begin(), names.end(), n) == names.end()) expected.push_back(n);
        EXPECT_EQ(s.var_names(), expected);
    }
}

TEST(CppIo, FilesFollowEachOtherInAStream) {
    vorna::Session s;
    const std::vector<vorna::Bdd> x = variables(s);
    std::stringstream stream;
    vorna::save(stream, {{"first", x[0] & x[1]}});
    vorna::save(stream, {{"second", x[2] | ~x[3]}});
    EXPECT_EQ(vorna::load(s, stream), (Roots{{"first", x[0] & x[1]}}));
    EXPECT_EQ(vorna::load(s, stream), (Roots{{"second", x[2] | ~x[3]}}));
    EXPECT_THROW(vorna::load(s, stream), vorna::file_error);
}

// A small store, so that the records grow while the roots are built and
// handed out, with nodes of later roots not yet held by a handle.
TEST(CppIo, LoadingWhileTheStoreGrows) {
    const SavedFile file = makeFile(3, 1500);
    vorna::Options o;
    o.block_size = 101;
    vorna::Session s(o);
    const int records = s.statistics().block_size;
    const Roots got = loaded(s, file.bytes);
    ASSERT_GT(s.nodes(), records);
    EXPECT_GT(s.statistics().block_size, records);
    expectSameFunctions(s, file, got);
}

// A root's name is any bytes: NUL bytes, every byte value, empty, long.
TEST(CppIo, RootNamesAreAnyBytes) {
    vorna::Session s;
    const vorna::Bdd a = s.var("a"), b = s.var("b");
    std::string every;
    for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
    const Roots roots = {{std::string(1, '\0'), a}, {std::string("x\0y", 3), a & ~b}, {every, s.one()},
                         {"", s.zero()}, {std::string(70000, '\0') + "end", ~b}};
    EXPECT_EQ(loaded(s, saved(roots)), roots);
}

// The loader builds every node of the file once: while the 20,000 roots
// are handed out one by one, the store grows and may collect, but no
// operation restarts and no node is made twice (every node in the store
// was made by the load, and made once).
TEST(CppIo, LoadingBuildsEveryNodeOnce) {
    constexpr int kVars = 48;
    const std::vector<vorna_test::CubeLiterals> cubes = vorna_test::randomCubes(11, 20000, kVars, 12);
    const std::string bytes = savedCubes(cubes, kVars, true);
    vorna::Session s;
    const vorna::SessionStatistics before = s.statistics();
    const Roots got = loaded(s, bytes);
    const vorna::SessionStatistics after = s.statistics();
    ASSERT_GT(s.nodes(), 150000);
    EXPECT_EQ(after.restarts, before.restarts);
    EXPECT_EQ(after.nodes_made - before.nodes_made, s.nodes() - 1);
    EXPECT_GE(after.block_size, s.nodes());
    ASSERT_EQ(got.size(), cubes.size());
    const vorna_test::CubeChecker check(s, kVars);
    for (std::size_t i = 0; i < cubes.size(); i += 7) {
        ASSERT_EQ(got[i].first, std::to_string(i));
        ASSERT_TRUE(check.holds(got[i].second, cubes[i], static_cast<unsigned>(i))) << i;
    }
}

TEST(CppIo, SavingToAFailedStreamThrows) {
    vorna::Session s;
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(vorna::save(out, {{"a", s.var("a")}}), std::runtime_error);
    EXPECT_THROW(vorna::save(out, {{"a", vorna::Bdd()}}), std::logic_error);
}

// ---- streams ------------------------------------------------------------------

// A stream that hands out its bytes a few at a time, as a pipe does, and
// ends after `end` of them.
class Trickle : public std::streambuf {
public:
    Trickle(std::string bytes, std::size_t end) : bytes_(std::move(bytes)), end_(std::min(end, bytes_.size())) {}

protected:
    int_type underflow() override {
        if (at_ >= end_) return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(1 + at_ % 13, end_ - at_);
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n), piece_);
        setg(piece_, piece_, piece_ + n);
        at_ += n;
        return traits_type::to_int_type(piece_[0]);
    }

private:
    std::string bytes_;
    std::size_t end_, at_ = 0;
    char piece_[16] = {};
};

// A stream whose header announces 2^40 bytes and that delivers bytes
// without end; it counts what it gave.
class Endless : public std::streambuf {
public:
    std::size_t given() const { return given_; }

protected:
    int_type underflow() override {
        if (given_ == 0) {
            std::string header = "VORNABDD";
            header.push_back(1);
            for (int i = 0; i < 8; ++i) header.push_back(static_cast<char>(i == 5 ? 1 : 0));  // 2^40
            std::copy(header.begin(), header.end(), piece_);
            setg(piece_, piece_, piece_ + header.size());
        } else {
            std::fill(piece_, piece_ + sizeof piece_, '\x55');
            setg(piece_, piece_, piece_ + sizeof piece_);
        }
        given_ += static_cast<std::size_t>(egptr() - eback());
        return traits_type::to_int_type(piece_[0]);
    }

private:
    std::size_t given_ = 0;
    char piece_[4096] = {};
};

TEST(CppIoStreams, AStreamIsReadAsItArrives) {
    const SavedFile file = makeFile(6, 40);
    {
        vorna::Session s;
        Trickle whole(file.bytes, file.bytes.size());
        std::istream in(&whole);
        expectSameFunctions(s, file, vorna::load(s, in));
    }
    for (std::size_t end : {std::size_t(0), std::size_t(9), std::size_t(17), file.bytes.size() / 2, file.bytes.size() - 1}) {
        SCOPED_TRACE("the stream ends after " + std::to_string(end) + " bytes");
        vorna::Session s;
        Trickle part(file.bytes, end);
        std::istream in(&part);
        try {
            (void)vorna::load(s, in);
            ADD_FAILURE() << "loaded a truncated stream";
        } catch (const vorna::file_error &e) {
            EXPECT_EQ(e.offset(), end) << e.what();
        }
        EXPECT_EQ(s.var_count(), 0);
    }
}

// The session before and after a load that failed: its variables, a
// function it holds, and no new node (a collection may have reclaimed
// what no handle holds).
struct Before {
    explicit Before(vorna::Session &s) : x(variables(s)), f((x[0] & x[1]) | ~x[2]), table(tableOver(f, x)) {
        names = s.var_names();
        nodes = s.nodes();
    }
    void expectKept(vorna::Session &s) const {
        EXPECT_EQ(s.var_names(), names);
        EXPECT_LE(s.nodes(), nodes);
        EXPECT_EQ(tableOver(f, x), table);
        EXPECT_EQ(f, (x[0] & x[1]) | ~x[2]);
    }
    std::vector<vorna::Bdd> x;
    vorna::Bdd f;
    TruthTable table;
    std::vector<std::string> names;
    int nodes = 0;
};

// A header that announces more bytes than the memory limit leaves throws
// vorna::memory_limit_error before anything but the header is read: the
// loader never buffers what it could not hold (here 2^40 bytes).
TEST(CppIoStreams, AnnouncedBytesPastTheMemoryLimitAreNotRead) {
    vorna::Session s;
    const Before before(s);
    Endless endless;
    std::istream in(&endless);
    try {
        (void)vorna::load(s, in);
        ADD_FAILURE() << "loaded an endless stream";
    } catch (const vorna::memory_limit_error &e) {
        EXPECT_NE(std::string(e.what()).find("announces 1099511627776 bytes"), std::string::npos) << e.what();
    }
    EXPECT_LT(endless.given(), std::size_t(1) << 16);
    before.expectKept(s);
}

// A file whose nodes cannot fit under the memory limit changes nothing:
// not when the copy of its nodes would not fit beside its bytes, and not
// when the nodes themselves would not; the same file loads into a session
// that has the room.  (About 90,000 nodes: 2.6 MB in the store.)
TEST(CppIoStreams, NodesThatCannotFitUnderTheLimitMakeNothing) {
    constexpr int kVars = 40;
    const std::vector<vorna_test::CubeLiterals> cubes = vorna_test::randomCubes(12, 10000, kVars, 12);
    const std::string bytes = savedCubes(cubes, kVars, false);
    const struct {
        std::size_t limit;
        const char *complaint;
    } cases[] = {{std::size_t(2) << 20, "bytes to be read besides its"}, {std::size_t(3) << 20, "nodes need about"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.complaint);
        vorna::Options o;
        o.memory_limit = c.limit;
        vorna::Session s(o);
        const Before before(s);
        try {
            (void)loaded(s, bytes);
            ADD_FAILURE() << "loaded past the limit";
        } catch (const vorna::memory_limit_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
        }
        before.expectKept(s);
    }
    vorna::Options o;
    o.memory_limit = std::size_t(64) << 20;
    vorna::Session s(o);
    EXPECT_EQ(loaded(s, bytes).size(), cubes.size());
}

// ---- damaged files ------------------------------------------------------------

// A file written by hand: the body between the header and the checksum.
std::string number(std::uint64_t x) {
    std::string out;
    for (; x >= 0x80; x >>= 7) out.push_back(static_cast<char>((x & 0x7F) | 0x80));
    out.push_back(static_cast<char>(x));
    return out;
}
std::string text(const std::string &s) { return number(s.size()) + s; }
std::string fixed(std::uint64_t x, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(x >> (8 * i) & 0xFF));
    return out;
}
std::string sealed(const std::string &body) {
    std::string file = "VORNABDD";
    file.push_back(1);
    file += fixed(17 + body.size() + 4, 8) + body;
    return file + fixed(vorna::detail::file::crc32(file, file.size()), 4);
}

constexpr std::size_t kBody = 17;  // where the body starts

// The session before and after a failed load.
struct SessionState {
    std::vector<std::string> names;
    int nodes;
    bool operator==(const SessionState &o) const { return names == o.names && nodes == o.nodes; }
};
SessionState stateOf(const vorna::Session &s) { return {s.var_names(), s.nodes()}; }

// Loading must throw vorna::file_error naming the problem and its offset,
// and change nothing.
void expectRejected(const std::string &bytes, const std::string &problem, std::uint64_t offset) {
    vorna::Session s;
    s.var("b");
    const SessionState before = stateOf(s);
    try {
        loaded(s, bytes);
        ADD_FAILURE() << "accepted; expected: " << problem;
    } catch (const vorna::file_error &e) {
        EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << e.what();
        EXPECT_EQ(e.offset(), offset) << e.what();
        EXPECT_NE(std::string(e.what()).find("at byte " + std::to_string(offset)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(stateOf(s) == before);
}

TEST(CppIoDamaged, TheChecksumIsCrc32) {
    EXPECT_EQ(vorna::detail::file::crc32(std::string("123456789"), 9), 0xCBF43926u);
}

TEST(CppIoDamaged, EveryTruncationIsRejected) {
    const SavedFile file = makeFile(4, 3);
    expectRejected("", "no file: the stream ends at its start", 0);
    for (std::size_t n = 1; n < file.bytes.size(); ++n) {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        expectRejected(file.bytes.substr(0, n), "truncated", n);
    }
}

TEST(CppIoDamaged, CorruptedHeadersAndBytes) {
    const std::string good = makeFile(5, 2).bytes;
    std::string magic = good, version = good, length = good, flipped = good;
    magic[3] = 'X';
    version[8] = 2;
    length.replace(9, 8, fixed(20, 8));
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    expectRejected(magic, "not a vorna diagram file", 0);
    expectRejected(version, "version 2 of the format is not known", 8);
    expectRejected(length, "the length in the header, 20 bytes, is too small", 9);
    expectRejected(flipped, "the checksum does not match", good.size() - 4);
}

// Files with a valid checksum whose contents break a rule, one rule each.
// Body: variables, nodes (variable, else << 1 | mark, then), roots.
TEST(CppIoDamaged, HostileContents) {
    const std::string ab = number(2) + text("a") + text("b");  // 5 bytes
    const std::string node1 = number(1) + number(1) + number(0);  // b: else false, then true
    struct Case {
        std::string body, problem;
        std::size_t at;  // in the body
    };
    const std::vector<Case> cases = {
        {number(std::uint64_t(1) << 40) + text("a"), "announces 1099511627776 variables", 0},
        {number(1) + text("") + number(0) + number(0), "an empty variable name", 1},
        {number(1) + text("1") + number(0) + number(0), "variable 0: \"1\" is the name of the constant", 1},
        {number(1) + text(std::string("x\0y", 3)) + number(0) + number(0), "a NUL byte", 1},
        {number(2) + text("a") + text("a") + number(0) + number(0), "the variable \"a\" is listed twice", 3},
        {ab + number(5000) + node1, "announces 5000 nodes", 5},
        {ab + number(1) + number(2) + number(0) + number(0) + number(0), "node 1 names variable 2 of 2", 6},
        {ab + number(1) + number(0) + number(2) + number(0) + number(0), "does not come before it", 6},
        {ab + number(1) + number(0) + number(0) + number(0) + number(0), "the same else and then child", 6},
        {ab + number(2) + node1 + number(1) + number(3) + number(1) + number(0),
         "node 2 does not lie above its children", 9},
        {ab + number(1) + node1 + number(1) + text("r") + number(4), "root 0 names node 2 of 1", 12},
        {ab + number(1) + node1 + number(0) + "zz", "2 bytes follow the roots", 10},
        {ab + number(1) + node1 + number(1) + text("r") + std::string(9, '\xff') + "\x7f",
         "a number longer than 64 bits", 12},
        {ab + number(1) + number(1) + number(0) + std::string(1, '\x80'), "the file ends inside a node's then child", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.problem);
        expectRejected(sealed(c.body), c.problem, kBody + c.at);
    }
    // The same rules kept, the file loads: b's positive literal, twice.
    vorna::Session s;
    const Roots got = loaded(s, sealed(ab + number(1) + node1 + number(2) + text("r") + number(2) + text("") + number(3)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, *s.find("b"));
    EXPECT_EQ(got[1].second, ~*s.find("b"));
}

}  // namespace
