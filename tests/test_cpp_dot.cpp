// Graphviz output.  The drawing is read back as a decision diagram (labels
// name the variables, dashed edges are else edges, an edge ending in a dot
// is complemented, the box "1" is true) and evaluated against truth
// tables; when Graphviz's dot is installed, the same is done with dot's own
// canonical rewrite of the drawing, so that what dot understands is what
// was meant.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "truth_table.h"
#include "vorna.hpp"

using vorna_test::TruthTable;
using vorna_test::truthTableOf;

namespace {

struct DotEdge {
    std::string to;
    bool dashed = false, complemented = false;
};

struct DotGraph {
    std::map<std::string, std::map<std::string, std::string>> nodes;  // id -> attributes
    std::map<std::string, std::vector<DotEdge>> edges;                // from -> edges
};

std::map<std::string, std::string> attributes(const std::string &list) {
    std::map<std::string, std::string> out;
    static const std::regex pair(R"re((\w+)\s*=\s*("(?:[^"\\]|\\.)*"|[^,\s\]]+))re");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), pair); it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[2];
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        out[(*it)[1]] = value;
    }
    return out;
}

// Reads the statements "a [attrs]" and "a -> b [attrs]" of a DOT text.
DotGraph parse(const std::string &text) {
    DotGraph g;
    static const std::regex edge(R"re((\w+)\s*->\s*(\w+)\s*\[([^\]]*)\])re");
    static const std::regex node(R"re((?:^|[;{\s])(\w+)\s*\[([^\]]*)\])re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), edge); it != std::sregex_iterator(); ++it) {
        const auto a = attributes((*it)[3]);
        g.edges[(*it)[1]].push_back(
            DotEdge{(*it)[2], a.count("style") && a.at("style") == "dashed", a.count("arrowhead") && a.at("arrowhead") == "dot"});
    }
    const std::string nodesOnly = std::regex_replace(text, edge, "");
    for (auto it = std::sregex_iterator(nodesOnly.begin(), nodesOnly.end(), node); it != std::sregex_iterator(); ++it) {
        const std::string id = (*it)[1];
        if (id != "graph" && id != "node" && id != "edge") g.nodes[id] = attributes((*it)[2]);
    }
    return g;
}

// The value of the function that hangs from label node `root` under
// assignment a, following the drawing alone.
bool evaluate(const DotGraph &g, const std::string &root, std::uint64_t a, const std::map<std::string, int> &position) {
    const auto &rootEdges = g.edges.at(root);
    EXPECT_EQ(rootEdges.size(), 1u);
    bool negated = rootEdges[0].complemented;
    std::string n = rootEdges[0].to;
    for (;;) {
        const auto &attrs = g.nodes.at(n);
        if (attrs.at("label") == "1") {
            EXPECT_EQ(attrs.at("shape"), "box");
            return !negated;
        }
        const bool value = (a >> position.at(attrs.at("label"))) & 1;
        const auto &out = g.edges.at(n);
        EXPECT_EQ(out.size(), 2u);
        const DotEdge &e = out[0].dashed != value ? out[0] : out[1];
        EXPECT_NE(out[0].dashed, out[1].dashed);
        negated ^= e.complemented;
        n = e.to;
    }
}

std::string rootOf(const DotGraph &g, const std::string &label) {
    for (const auto &[id, attrs] : g.nodes)
        if (attrs.count("shape") && attrs.at("shape") == "plaintext" && attrs.at("label") == label) return id;
    ADD_FAILURE() << "no root labelled " << label;
    return "";
}

// Runs dot -Tcanon on the text; empty when dot is not installed.
std::optional<std::string> canonical(const std::string &text, std::string &errors) {
    if (std::system("command -v dot >/dev/null 2>&1") != 0) return std::nullopt;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string base = (dir / (std::string("vorna_dot_") + std::to_string(getpid()))).string();
    std::ofstream(base + ".dot") << text;
    const std::string cmd = "dot -Tcanon '" + base + ".dot' >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(cmd.c_str());
    auto slurp = [](const std::string &path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    std::string out = slurp(base + ".out");
    errors = slurp(base + ".err");
    for (const char *ext : {".dot", ".out", ".err"}) std::filesystem::remove(base + ext);
    EXPECT_EQ(status, 0) << errors;
    return out;
}

class CppDot : public ::testing::Test {
protected:
    CppDot() {
        for (const char *name : {"x", "y", "z", "w"}) x.push_back(s.var(name));
        positions = {{"x", 0}, {"y", 1}, {"z", 2}, {"w", 3}};
    }

    // Every root of the drawing is the function it was drawn from.
    void expectDrawn(const std::string &text, const std::vector<std::pair<std::string, vorna::Bdd>> &roots) {
        const DotGraph g = parse(text);
        for (const auto &[label, f] : roots) {
            const std::string root = rootOf(g, label);
            const TruthTable expected = truthTableOf(f, 4);
            for (std::size_t a = 0; a < expected.rows(); ++a)
                ASSERT_EQ(evaluate(g, root, a, positions), expected[a]) << label << " at " << a;
        }
    }

    vorna::Session s;
    std::vector<vorna::Bdd> x;
    std::map<std::string, int> positions;
};

TEST_F(CppDot, DrawingsReadBackAsTheirFunctions) {
    const vorna::Bdd carry = (x[0] & x[1]) | (x[0] & x[2]) | (x[1] & x[2]);
    const std::vector<std::pair<std::string, vorna::Bdd>> roots = {
        {"carry", carry}, {"sum", x[0] ^ x[1] ^ x[2]}, {"not carry", ~carry},
        {"false", s.zero()}, {"true", s.one()}, {"mixed", (x[0] | ~x[3]) ^ (x[1] & x[2])}};
    std::ostringstream out;
    vorna::to_dot(out, roots);
    expectDrawn(out.str(), roots);

    // Shared nodes are drawn once: 5 nodes of carry, and sum adds 3 (x, y and
    // z of the parity; the terminal is shared), plus the root labels.
    const DotGraph g = parse(out.str());
    EXPECT_EQ(g.nodes.size(), std::size_t(vorna::node_count({carry, x[0] ^ x[1] ^ x[2], ~carry, s.zero(), s.one(),
                                                              (x[0] | ~x[3]) ^ (x[1] & x[2])})) + roots.size());

    std::string errors;
    if (const auto canon = canonical(out.str(), errors)) {
        EXPECT_EQ(errors, "");
        expectDrawn(*canon, roots);
    } else {
        GTEST_SKIP() << "Graphviz's dot is not installed";
    }
}

TEST_F(CppDot, NamesAreQuotedAndTheLegendIsValidDot) {
    const vorna::Bdd odd = s.var("a \"quoted\" name\\");
    std::ostringstream out;
    vorna::to_dot(out, odd & x[0], "f", vorna::DotOptions{"with legend", true});
    EXPECT_NE(out.str().find(R"("a \"quoted\" name\\")"), std::string::npos);
    std::string errors;
    if (const auto canon = canonical(out.str(), errors)) {
        EXPECT_EQ(errors, "");
        EXPECT_NE(canon->find("cluster_legend"), std::string::npos);
    } else {
        GTEST_SKIP() << "Graphviz's dot is not installed";
    }
}

}  // namespace
