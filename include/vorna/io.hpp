// vorna/io.hpp - saving diagrams to a stream and loading them back, in the
// file format of docs/file-format.md: the variables by name, the nodes
// bottom-up with their complement marks, the roots with their names, a
// length in the header and a checksum at the end.  Nothing in a file
// depends on node addresses, generations or table sizes.  Part of
// vorna.hpp; include that instead.
//
// Loading maps the file's variables to the session's by name and adds the
// missing ones, last in the order, in the file's order.  Where the
// session's order agrees with the file's, every node is made directly;
// where it does not, the node is joined with if-then-else, so the loaded
// functions are the saved ones in any order.  The whole file is read and
// checked before anything is made: a truncated, corrupted or malformed
// file throws vorna::file_error and leaves the session as it was.  Memory
// follows the bytes that arrive: every count is checked against the bytes
// left before anything is allocated for it.
#ifndef VORNA_IO_HPP
#define VORNA_IO_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorna/apply.hpp"
#include "vorna/handle.hpp"
#include "vorna/session.hpp"

namespace vorna {

// A file that cannot be loaded: the problem and the byte offset (from the
// start of the file) where it was found.
class file_error : public std::runtime_error {
public:
    file_error(const std::string &problem, std::uint64_t offset)
        : std::runtime_error("vorna: load: " + problem + " (at byte " + std::to_string(offset) + ")"),
          offset_(offset) {}
    std::uint64_t offset() const { return offset_; }

private:
    std::uint64_t offset_;
};

namespace detail {
namespace file {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'A', 'B', 'D', 'D'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kLengthAt = 9;     // after the magic number and the version
constexpr std::size_t kHeaderBytes = 17;  // ... and the length, 8 bytes
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kChunk = std::size_t(1) << 20;  // bytes read at a time

// CRC-32 (the polynomial of zlib and PNG).
inline std::uint32_t crc32(const unsigned char *p, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline std::uint32_t crc32(const std::string &bytes, std::size_t n) {
    return crc32(reinterpret_cast<const unsigned char *>(bytes.data()), n);
}

// Little end first, fixed width.
inline void putFixed(std::string &out, std::uint64_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((x >> (8 * i)) & 0xFFu));
}
inline std::uint64_t getFixed(const std::string &in, std::size_t at, int bytes) {
    std::uint64_t x = 0;
    for (int i = 0; i < bytes; ++i) x |= std::uint64_t(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])) << (8 * i);
    return x;
}

// Unsigned LEB128: seven bits a byte, little end first, the top bit set on
// every byte but the last.
inline void putNumber(std::string &out, std::uint64_t x) {
    while (x >= 0x80u) {
        out.push_back(static_cast<char>((x & 0x7Fu) | 0x80u));
        x >>= 7;
    }
    out.push_back(static_cast<char>(x));
}
inline void putText(std::string &out, const std::string &s) {
    putNumber(out, s.size());
    out += s;
}

// A node of a file: its variable (a position in the file's list), its
// else child as (node << 1 | mark) and its then child; node 0 is the
// terminal node (true).
struct Node {
    std::uint32_t var, lo, hi;
};

struct Contents {
    std::vector<std::string> names;  // the variables, from the root down
    std::vector<Node> nodes;         // children first; entry 0 stands for the terminal
    std::vector<std::pair<std::string, std::uint32_t>> roots;  // name, (node << 1 | mark)
};

// The complaint about a variable's name by the rule of Session::var, or
// nothing when it is one: save, load and var keep one rule.
inline std::string nameComplaint(const std::string &name) {
    try {
        Session::checkName(name, "");
        return std::string();
    } catch (const std::invalid_argument &e) {
        return std::string(e.what()).substr(2);  // after ": "
    }
}

// ---- writing ----------------------------------------------------------------

// Numbers the nodes the roots reach, children before parents (node 0 is
// the terminal), without recursion.
class Numbering {
public:
    Numbering(const Store &s, const std::vector<Edge> &roots) : number_(s.used()) {
        order_.push_back(0);
        number_.insert(0, 0);
        struct Frame {
            std::uint32_t n;
            bool expanded;
        };
        std::vector<Frame> stack;
        for (const Edge r : roots) {
            stack.push_back(Frame{indexOf(r), false});
            while (!stack.empty()) {
                Frame &top = stack.back();
                const std::uint32_t n = top.n;
                if (number_.find(n) != nullptr) {
                    stack.pop_back();
                } else if (!top.expanded) {
                    top.expanded = true;
                    const vorna::detail::Node &c = s.record(n);
                    const std::uint32_t hi = indexOf(c.hi), lo = indexOf(c.lo);
                    stack.push_back(Frame{hi, false});
                    stack.push_back(Frame{lo, false});
                } else {
                    stack.pop_back();
                    number_.insert(n, static_cast<std::uint32_t>(order_.size()));
                    order_.push_back(n);
                }
            }
        }
    }
    std::uint32_t of(std::uint32_t n) const { return *number_.find(n); }
    std::uint32_t ref(Edge e) const { return of(indexOf(e)) << 1 | (e & 1u); }
    const std::vector<std::uint32_t> &nodes() const { return order_; }

private:
    std::vector<std::uint32_t> order_;
    NodeMap<std::uint32_t> number_;
};

// A file of no variables, nodes or roots.
inline std::string emptyFile() {
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    putFixed(out, 0, 8);
    putNumber(out, 0);
    putNumber(out, 0);
    putNumber(out, 0);
    const std::uint64_t length = out.size() + kChecksumBytes;
    for (std::size_t i = 0; i < 8; ++i) out[kLengthAt + i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
    putFixed(out, crc32(out, out.size()), 4);
    return out;
}

inline std::string encode(const State &st, const std::vector<std::pair<std::string, Edge>> &roots) {
    const Store &s = st.store();
    std::vector<Edge> edges;
    edges.reserve(roots.size());
    for (const auto &r : roots) edges.push_back(r.second);
    const Numbering numbering(s, edges);
    const std::vector<std::uint32_t> &nodes = numbering.nodes();
    // The variables the nodes test, from the root down.
    std::vector<std::uint32_t> vars;
    for (std::size_t i = 1; i < nodes.size(); ++i) vars.push_back(s.record(nodes[i]).var);
    std::sort(vars.begin(), vars.end(), [&](std::uint32_t a, std::uint32_t b) { return s.levelOfVar(a) < s.levelOfVar(b); });
    vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
    std::vector<std::uint32_t> position(st.vars() + 1, 0);
    for (std::size_t p = 0; p < vars.size(); ++p) position[vars[p]] = static_cast<std::uint32_t>(p);

    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    putFixed(out, 0, 8);  // the length, written below
    putNumber(out, vars.size());
    for (std::uint32_t v : vars) putText(out, st.variables().name(v));
    putNumber(out, nodes.size() - 1);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const vorna::detail::Node &c = s.record(nodes[i]);
        putNumber(out, position[c.var]);
        putNumber(out, numbering.ref(c.lo));
        putNumber(out, numbering.of(indexOf(c.hi)));
    }
    putNumber(out, roots.size());
    for (const auto &r : roots) {
        putText(out, r.first);
        putNumber(out, numbering.ref(r.second));
    }
    const std::uint64_t length = out.size() + kChecksumBytes;
    for (std::size_t i = 0; i < 8; ++i) out[kLengthAt + i] = static_cast<char>((length >> (8 * i)) & 0xFFu);
    putFixed(out, crc32(out, out.size()), 4);
    return out;
}

// ---- reading ----------------------------------------------------------------

[[noreturn]] inline void overLimit(const std::string &need, std::size_t room, std::size_t limit) {
    throw memory_limit_error("vorna: load: " + need + ", more than the " + std::to_string(room) +
                             " bytes the memory limit of " + std::to_string(limit) +
                             " bytes leaves; nothing was made");
}

// The file's bytes, as many as its header announces: they must fit in
// `room`, the bytes the memory limit (`limit`) leaves, and are read a
// chunk at a time, so that memory follows the bytes that arrive.
inline std::string readFile(std::istream &in, std::size_t room = SIZE_MAX, std::size_t limit = SIZE_MAX) {
    std::string bytes(kHeaderBytes, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(kHeaderBytes));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) throw file_error("no file: the stream ends at its start", 0);
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(got, sizeof kMagic)), kMagic))
        throw file_error("not a vorna diagram file (no magic number \"VORNABDD\")", 0);
    if (got < kHeaderBytes) throw file_error("truncated: the file ends inside its header", got);
    if (static_cast<unsigned char>(bytes[8]) != kVersion)
        throw file_error("version " + std::to_string(static_cast<unsigned char>(bytes[8])) +
                             " of the format is not known (this library reads version 1)",
                         8);
    const std::uint64_t length = getFixed(bytes, kLengthAt, 8);
    if (length < kHeaderBytes + 3 + kChecksumBytes)
        throw file_error("the length in the header, " + std::to_string(length) + " bytes, is too small", kLengthAt);
    if (length > room) overLimit("the file announces " + std::to_string(length) + " bytes", room, limit);
    while (bytes.size() < length) {
        const std::size_t at = bytes.size();
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kChunk));
        if (at + chunk > bytes.capacity())
            bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, 2 * bytes.capacity() + chunk)));
        bytes.resize(at + chunk);
        in.read(&bytes[at], static_cast<std::streamsize>(chunk));
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n < chunk)
            throw file_error("truncated: the header announces " + std::to_string(length) +
                                 " bytes and the stream ends after " + std::to_string(at + n),
                             at + n);
    }
    const std::size_t body = bytes.size() - kChecksumBytes;
    if (crc32(bytes, body) != getFixed(bytes, body, 4))
        throw file_error("the checksum does not match: the file is corrupted", body);
    return bytes;
}

// What loading holds per node of the file besides the session's own
// storage: the node as read, and the edge of the node rebuilt.
constexpr std::size_t kBytesPerFileNode = sizeof(Node) + sizeof(Edge);

// Reads the body of a file whose length and checksum have been checked;
// the nodes it keeps, with the file's bytes, must fit in `room`.
class Parser {
public:
    explicit Parser(const std::string &bytes, std::size_t room = SIZE_MAX, std::size_t limit = SIZE_MAX)
        : in_(bytes), at_(kHeaderBytes), end_(bytes.size() - kChecksumBytes), room_(room), limit_(limit) {}

    Contents contents() {
        Contents c;
        variables(c);
        nodes(c);
        roots(c);
        if (at_ != end_) fail(std::to_string(end_ - at_) + " bytes follow the roots", at_);
        return c;
    }

private:
    [[noreturn]] static void fail(const std::string &problem, std::size_t at) { throw file_error(problem, at); }

    std::uint64_t number(const char *what) {
        const std::size_t start = at_;
        std::uint64_t x = 0;
        for (int shift = 0;; shift += 7) {
            if (at_ == end_) fail(std::string("the file ends inside ") + what, start);
            const auto b = static_cast<unsigned char>(in_[at_++]);
            if (shift == 63 && b > 1) fail(std::string("a number longer than 64 bits as ") + what, start);
            x |= std::uint64_t(b & 0x7Fu) << shift;
            if ((b & 0x80u) == 0) return x;
        }
    }

    // A count of items of at least minBytes each, no more than the bytes
    // left can hold.
    std::size_t count(const char *what, std::size_t minBytes) {
        const std::size_t start = at_;
        const std::uint64_t n = number(what);
        if (n > (end_ - at_) / minBytes)
            fail("the file announces " + std::to_string(n) + " " + what + ", more than its " +
                     std::to_string(end_ - at_) + " remaining bytes can hold",
                 start);
        if (n >= kMaxItems) fail("the file announces " + std::to_string(n) + " " + what + ", more than 2^31 - 1", start);
        return static_cast<std::size_t>(n);
    }

    // Any bytes: a root's name may hold a NUL byte too.
    std::string text(const char *what) {
        const std::size_t start = at_;
        const std::uint64_t n = number(what);
        if (n > end_ - at_) fail(std::string("the file ends inside ") + what, start);
        std::string s = in_.substr(at_, static_cast<std::size_t>(n));
        at_ += static_cast<std::size_t>(n);
        return s;
    }

    void variables(Contents &c) {
        const std::size_t n = count("variables", 2);
        std::unordered_set<std::string> seen;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t start = at_;
            std::string name = text("a variable's name");
            const std::string complaint = nameComplaint(name);
            if (!complaint.empty()) fail("variable " + std::to_string(i) + ": " + complaint, start);
            if (!seen.insert(name).second) fail("the variable \"" + name + "\" is listed twice", start);
            c.names.push_back(std::move(name));
        }
    }

    void nodes(Contents &c) {
        const std::size_t start = at_;
        const std::size_t n = count("nodes", 3);
        if (n + 1 > (room_ - std::min(room_, in_.size())) / kBytesPerFileNode) {
            at_ = start;
            overLimit("the file's " + std::to_string(n) + " nodes need " + std::to_string((n + 1) * kBytesPerFileNode) +
                          " bytes to be read besides its " + std::to_string(in_.size()),
                      room_, limit_);
        }
        const auto vars = static_cast<std::uint32_t>(c.names.size());
        c.nodes.reserve(n + 1);
        c.nodes.push_back(Node{vars, 0, 0});  // the terminal lies below every variable
        for (std::size_t i = 1; i <= n; ++i) {
            const std::size_t at = at_;
            const std::uint64_t var = number("a node's variable");
            const std::uint64_t lo = number("a node's else child");
            const std::uint64_t hi = number("a node's then child");
            const std::string which = "node " + std::to_string(i);
            if (var >= vars) fail(which + " names variable " + std::to_string(var) + " of " + std::to_string(vars), at);
            if ((lo >> 1) >= i || hi >= i) fail(which + " has a child that does not come before it", at);
            if (lo == hi << 1) fail(which + " has the same else and then child", at);
            if (var >= c.nodes[static_cast<std::size_t>(lo >> 1)].var || var >= c.nodes[static_cast<std::size_t>(hi)].var)
                fail(which + " does not lie above its children in the file's order", at);
            c.nodes.push_back(Node{static_cast<std::uint32_t>(var), static_cast<std::uint32_t>(lo),
                                   static_cast<std::uint32_t>(hi)});
        }
    }

    void roots(Contents &c) {
        const std::size_t n = count("roots", 2);
        c.roots.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::string name = text("a root's name");
            const std::size_t start = at_;
            const std::uint64_t ref = number("a root's node");
            if ((ref >> 1) >= c.nodes.size())
                fail("root " + std::to_string(i) + " names node " + std::to_string(ref >> 1) + " of " +
                         std::to_string(c.nodes.size() - 1),
                     start);
            c.roots.emplace_back(std::move(name), static_cast<std::uint32_t>(ref));
        }
    }

    static constexpr std::uint64_t kMaxItems = std::uint64_t(1) << 31;

    const std::string &in_;
    std::size_t at_, end_;
    std::size_t room_, limit_;
};

// Rebuilds the nodes of a file in the session and hands out the roots.
// Each root's run builds the nodes up to the root's, children first; the
// builder counts a reference on every node it has built until it ends, so
// that a collection at a restart keeps them, and a sift keeps their
// functions (their levels are read anew for every node).
class Builder {
public:
    Builder(State &st, const Contents &c, std::vector<std::uint32_t> vars)
        : st_(st), c_(c), vars_(std::move(vars)), built_(c.nodes.size(), kTrue) {}
    // Through the session's record, which outlives a session ended from a
    // hook while the load ran.
    ~Builder() {
        for (std::uint32_t i = 1; i <= made_; ++i) st_.release(built_[i]);
    }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    std::vector<std::pair<std::string, Bdd>> roots() {
        std::vector<std::pair<std::string, Bdd>> out;
        out.reserve(c_.roots.size());
        for (const auto &root : c_.roots) {
            const Edge e = st_.run("load", [&] {
                while (made_ < (root.second >> 1)) make(made_ + 1);
                return built_[root.second >> 1] ^ (root.second & 1u);
            });
            out.emplace_back(root.first, st_.wrap(e));
        }
        return out;
    }

private:
    void make(std::uint32_t i) {
        const Node &n = c_.nodes[i];
        const Edge lo = built_[n.lo >> 1] ^ (n.lo & 1u);
        st_.tick();
        const Edge e = Boolean(st_).join(vars_[n.var], lo, built_[n.hi]);
        st_.store().retain(e);
        built_[i] = e;
        made_ = i;
    }

    State &st_;
    const Contents &c_;
    std::vector<std::uint32_t> vars_;  // the session's variables of the file's
    std::vector<Edge> built_;          // by node of the file; entry 0 the terminal
    std::uint32_t made_ = 0;           // nodes 1 to made_ are built and counted
};

}  // namespace file
}  // namespace detail

// Writes the diagrams with their names to out, in the format of
// docs/file-format.md.  A root's name is any bytes (a NUL byte too); the
// names need not be distinct; the diagrams must be of one session.  A list
// of 2^31 roots or more throws std::invalid_argument before anything is
// written.  Throws std::runtime_error when the stream fails.
inline void save(std::ostream &out, const std::vector<std::pair<std::string, Bdd>> &roots) {
    if (roots.size() >= (std::size_t(1) << 31))
        throw std::invalid_argument("vorna: save: " + std::to_string(roots.size()) +
                                    " roots, more than a file holds (2^31 - 1)");
    std::string bytes;
    if (roots.empty()) {
        bytes = detail::file::emptyFile();
    } else {
        detail::State &st = detail::stateOf(roots.front().second, "save");
        std::vector<std::pair<std::string, detail::Edge>> edges;
        edges.reserve(roots.size());
        for (const auto &r : roots) edges.emplace_back(r.first, detail::edgeIn(st, r.second, "save"));
        bytes = detail::file::encode(st, edges);
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("vorna: save: the stream failed");
}

// Reads one file from in (exactly its bytes, so files may follow each
// other in a stream) and rebuilds its diagrams in the session s; the roots
// come back in the file's order.  A damaged file throws vorna::file_error
// before the session changes, as does a file whose nodes cannot fit under
// the memory limit (vorna::memory_limit_error).
inline std::vector<std::pair<std::string, Bdd>> load(Session &s, std::istream &in) {
    detail::State &st = detail::stateOf(s.one(), "load");
    detail::file::Contents contents;
    {
        // What the memory limit leaves, and one chunk whatever it leaves.
        const std::size_t storage = st.storageBytes(), limit = st.limit();
        const std::size_t room = std::max(limit > storage ? limit - storage : 0, detail::file::kChunk);
        const std::string bytes = detail::file::readFile(in, room, limit);
        contents = detail::file::Parser(bytes, room, limit).contents();
    }  // the bytes are given back before the nodes are made
    // Room for the nodes first, then the variables: a file that cannot fit
    // changes nothing.
    const std::size_t nodes = contents.nodes.size() + contents.names.size();
    const std::size_t need = nodes * (sizeof(detail::Node) + 2 * sizeof(std::uint32_t)) +
                             contents.nodes.capacity() * detail::file::kBytesPerFileNode;
    if (need + st.storageBytes() > st.limit())
        throw memory_limit_error("vorna: load: the file's " + std::to_string(contents.nodes.size() - 1) +
                                 " nodes need about " + std::to_string(need) + " bytes, more than the memory limit of " +
                                 std::to_string(st.limit()) + " bytes leaves (" + std::to_string(st.storageBytes()) +
                                 " bytes in use); nothing was made");
    std::vector<std::uint32_t> vars;
    vars.reserve(contents.names.size());
    for (const std::string &name : contents.names) vars.push_back(detail::variableOf(st, s.var(name), "load"));
    detail::file::Builder b(st, contents, std::move(vars));
    return b.roots();
}

}  // namespace vorna

#endif  // VORNA_IO_HPP
