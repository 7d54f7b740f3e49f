// netlist.hpp - reads combinational netlists and builds their functions.
//
// Two formats:
//  - ISCAS-style .bench: INPUT(a), OUTPUT(a), a = TYPE(b, c, ...) with the
//    types AND NAND OR NOR XOR XNOR NOT BUFF BUF; '#' starts a comment.
//  - The BLIF subset of combinational benchmark suites: .model, .inputs and
//    .outputs (continued over lines with a trailing '\'), .names blocks with
//    single-output covers (on-set or off-set cubes over 0, 1 and -, no
//    inputs for a constant), .end.
//
// build() turns a netlist into functions with any Boolean library, through a
// small adapter, with one fixed sequence of operations: one variable per
// primary input in the netlist's input order, gates in evaluation order,
// multi-input gates folded left to right, a cover as the disjunction of its
// cubes (each the conjunction of its literals, left to right), negated for an
// off-set cover.
//
// Two orders, chosen when the file is read (GateOrder):
//  - File: inputs in declaration order, gates in file order unless a gate
//    reads a signal defined later.
//  - DepthFirst: the order of a reader that sorts its gates.  The signals
//    are taken in the order the file first names them (for ISCAS and EPFL
//    files: the inputs, then the outputs, then the gates); each gate is
//    placed right after those of its fan-ins, left to right, that are not
//    placed yet.  The inputs are ordered as the walk first reaches them as
//    fan-ins; inputs nothing reads come last, in declaration order.
//
// Header-only, C++17, no dependencies.
#ifndef VORNA_NETLIST_HPP
#define VORNA_NETLIST_HPP

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace netlist {

enum class Op { Input, And, Nand, Or, Nor, Xor, Xnor, Not, Buf, Cover };

// The order of the gates and of the inputs (see the top of this file).
enum class GateOrder { File, DepthFirst };

struct Signal {
    std::string name;
    Op op = Op::Input;
    std::vector<int> fanins;         // signal indices
    std::vector<std::string> cubes;  // Cover: one string of 0/1/- per cube
    bool onset = true;               // Cover: false for an off-set cover
    bool defined = false;
};

struct Netlist {
    std::string model;
    std::vector<Signal> signals;
    std::vector<int> inputs;   // variable order: declaration order, or first reached (DepthFirst)
    std::vector<int> outputs;  // in declaration order
    std::vector<int> gates;    // evaluation order: every fanin comes first
};

namespace detail {

inline std::string trim(const std::string &s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

inline std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Builder {
public:
    Netlist net;

    int signal(const std::string &name) {
        auto it = index_.find(name);
        if (it != index_.end()) return it->second;
        const int id = static_cast<int>(net.signals.size());
        Signal s;
        s.name = name;
        net.signals.push_back(s);
        index_.emplace(name, id);
        return id;
    }

    Signal &define(const std::string &name, int line) {
        Signal &s = net.signals[signal(name)];
        if (s.defined) fail(line, "signal '" + name + "' defined twice");
        s.defined = true;
        return s;
    }

    [[noreturn]] void fail(int line, const std::string &what) const {
        throw std::runtime_error(path_ + ":" + std::to_string(line) + ": " + what);
    }

    explicit Builder(std::string path) : path_(std::move(path)) {}

    // Orders the gates so that every fanin precedes its reader.  File: a
    // file that is already in that order keeps it.  DepthFirst: signals in
    // the order the file first names them (signal() numbers them so), and
    // the inputs as the walk first reaches them.
    void finish(GateOrder order) {
        std::vector<int> state(net.signals.size(), 0);  // 0 new, 1 open, 2 done
        std::vector<char> reached(net.signals.size(), 0);
        std::vector<int> inputs;
        for (int in : net.inputs) state[in] = 2;
        std::function<void(int)> visit = [&](int id) {
            const Signal &s = net.signals[id];
            if (s.defined && s.op == Op::Input) {
                if (!reached[id]) inputs.push_back(id);
                reached[id] = 1;
            }
            if (state[id] == 2) return;
            if (!s.defined) fail(0, "signal '" + s.name + "' is never defined");
            if (state[id] == 1) fail(0, "combinational loop through '" + s.name + "'");
            state[id] = 1;
            for (int f : s.fanins) visit(f);
            state[id] = 2;
            net.gates.push_back(id);
        };
        if (order == GateOrder::File) {
            for (int id : fileOrder_) visit(id);
            for (int out : net.outputs) visit(out);
            return;
        }
        for (std::size_t id = 0; id < net.signals.size(); ++id)
            if (net.signals[id].op != Op::Input || !net.signals[id].defined)
                visit(static_cast<int>(id));
        for (int in : net.inputs)
            if (!reached[in]) inputs.push_back(in);
        net.inputs = inputs;
    }

    void gateDefined(int id) { fileOrder_.push_back(id); }

private:
    std::string path_;
    std::unordered_map<std::string, int> index_;
    std::vector<int> fileOrder_;
};

inline Op benchOp(const std::string &type) {
    static const std::unordered_map<std::string, Op> ops = {
        {"AND", Op::And}, {"NAND", Op::Nand}, {"OR", Op::Or},   {"NOR", Op::Nor},  {"XOR", Op::Xor},
        {"XNOR", Op::Xnor}, {"NOT", Op::Not}, {"BUFF", Op::Buf}, {"BUF", Op::Buf}};
    auto it = ops.find(upper(type));
    if (it == ops.end()) throw std::invalid_argument(type);
    return it->second;
}

inline Netlist readBench(std::istream &in, const std::string &path, GateOrder order = GateOrder::File) {
    Builder b(path);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::size_t hash = raw.find('#');
        const std::string text = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (text.empty()) continue;
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            b.fail(line, "cannot read '" + text + "'");
        const std::string args = text.substr(open + 1, close - open - 1);
        std::vector<std::string> names;
        std::stringstream list(args);
        for (std::string item; std::getline(list, item, ',');) {
            item = trim(item);
            if (!item.empty()) names.push_back(item);
        }
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos || eq > open) {
            const std::string keyword = upper(trim(text.substr(0, open)));
            if (names.size() != 1) b.fail(line, keyword + " takes one signal");
            if (keyword == "INPUT") {
                Signal &s = b.define(names[0], line);
                s.op = Op::Input;
                b.net.inputs.push_back(b.signal(names[0]));
            } else if (keyword == "OUTPUT") {
                b.net.outputs.push_back(b.signal(names[0]));
            } else {
                b.fail(line, "unknown keyword '" + keyword + "'");
            }
            continue;
        }
        const std::string target = trim(text.substr(0, eq));
        const std::string type = trim(text.substr(eq + 1, open - eq - 1));
        Op op;
        try {
            op = benchOp(type);
        } catch (const std::invalid_argument &) {
            b.fail(line, "unknown gate type '" + type + "'");
        }
        if (names.empty()) b.fail(line, "gate without inputs");
        if ((op == Op::Not || op == Op::Buf) && names.size() != 1) b.fail(line, type + " takes one input");
        std::vector<int> fanins;
        for (const std::string &n : names) fanins.push_back(b.signal(n));
        Signal &s = b.define(target, line);
        s.op = op;
        s.fanins = fanins;
        b.gateDefined(b.signal(target));
    }
    b.finish(order);
    return b.net;
}

inline Netlist readBlif(std::istream &in, const std::string &path, GateOrder order = GateOrder::File) {
    Builder b(path);
    // Joins continued lines; remembers the number of each logical line's first line.
    std::vector<std::pair<int, std::string>> lines;
    std::string raw, pending;
    int line = 0, first = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::size_t hash = raw.find('#');
        std::string text = hash == std::string::npos ? raw : raw.substr(0, hash);
        if (pending.empty()) first = line;
        text = trim(text);
        if (!text.empty() && text.back() == '\\') {
            pending += text.substr(0, text.size() - 1) + " ";
            continue;
        }
        pending += text;
        if (!trim(pending).empty()) lines.emplace_back(first, trim(pending));
        pending.clear();
    }
    if (!trim(pending).empty()) lines.emplace_back(first, trim(pending));

    Signal *cover = nullptr;
    for (const auto &[number, text] : lines) {
        std::stringstream words(text);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w[0][0] == '.') {
            cover = nullptr;
            if (w[0] == ".model") {
                b.net.model = w.size() > 1 ? w[1] : "";
            } else if (w[0] == ".inputs") {
                for (std::size_t i = 1; i < w.size(); ++i) {
                    b.define(w[i], number).op = Op::Input;
                    b.net.inputs.push_back(b.signal(w[i]));
                }
            } else if (w[0] == ".outputs") {
                for (std::size_t i = 1; i < w.size(); ++i) b.net.outputs.push_back(b.signal(w[i]));
            } else if (w[0] == ".names") {
                if (w.size() < 2) b.fail(number, ".names without an output");
                std::vector<int> fanins;
                for (std::size_t i = 1; i + 1 < w.size(); ++i) fanins.push_back(b.signal(w[i]));
                const int id = b.signal(w.back());
                Signal &s = b.define(w.back(), number);
                s.op = Op::Cover;
                s.fanins = fanins;
                b.gateDefined(id);
                cover = &s;
            } else if (w[0] == ".end") {
                break;
            } else {
                b.fail(number, "unsupported construct '" + w[0] + "'");
            }
            continue;
        }
        if (cover == nullptr) b.fail(number, "cube outside a .names block");
        const std::size_t n = cover->fanins.size();
        const std::string cube = n == 0 ? "" : w[0];
        const std::string value = n == 0 ? w[0] : (w.size() == 2 ? w[1] : "");
        if (cube.size() != n || (value != "0" && value != "1"))
            b.fail(number, "bad cube '" + text + "'");
        for (char c : cube)
            if (c != '0' && c != '1' && c != '-') b.fail(number, "bad cube '" + text + "'");
        const bool onset = value == "1";
        if (!cover->cubes.empty() && cover->onset != onset) b.fail(number, "cover mixes on-set and off-set");
        cover->onset = onset;
        cover->cubes.push_back(cube);
    }
    b.finish(order);
    return b.net;
}

}  // namespace detail

// Reads a .bench or .blif file, chosen by its ending, with its gates and
// inputs in the order asked for; throws std::runtime_error with the file and
// line on anything it cannot read.
inline Netlist read(const std::string &path, GateOrder order = GateOrder::File) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    const bool blif = path.size() >= 5 && path.compare(path.size() - 5, 5, ".blif") == 0;
    return blif ? detail::readBlif(in, path, order) : detail::readBench(in, path, order);
}

// Builds every signal's function with an adapter that provides
//   using Value = ...;
//   Value input(int position, const std::string &name);
//   Value constant(bool value);
//   Value negate(const Value &a);
//   Value conj(const Value &a, const Value &b);
//   Value disj(const Value &a, const Value &b);
//   Value exclusive(const Value &a, const Value &b);
//   void release(Value &v);     // v is needed no more
//   template <class Live> void gateDone(const Live &forEachLive);
// gateDone runs after every gate; forEachLive(fn) calls fn(Value &) on every
// value that is still needed (signals with fanouts left to build, and the
// outputs built so far), so that an adapter can keep them across a
// collection.  Returns the outputs' values in declaration order.
template <class Adapter>
std::vector<typename Adapter::Value> build(const Netlist &net, Adapter &lib) {
    using Value = typename Adapter::Value;
    const std::size_t n = net.signals.size();
    std::vector<Value> value(n);
    std::vector<bool> present(n, false), isOutput(n, false);
    std::vector<int> readers(n, 0);
    for (int g : net.gates)
        for (int f : net.signals[g].fanins) ++readers[f];
    for (int o : net.outputs) isOutput[o] = true;

    for (std::size_t i = 0; i < net.inputs.size(); ++i) {
        const int id = net.inputs[i];
        value[id] = lib.input(static_cast<int>(i), net.signals[id].name);
        present[id] = true;
    }
    auto forEachLive = [&](auto &&fn) {
        for (std::size_t i = 0; i < n; ++i)
            if (present[i]) fn(value[i]);
    };
    auto fold = [&](const std::vector<Value> &xs, auto combine) {
        Value acc = xs[0];
        for (std::size_t i = 1; i < xs.size(); ++i) acc = combine(acc, xs[i]);
        return acc;
    };
    auto conj = [&](const Value &a, const Value &b) { return lib.conj(a, b); };
    auto disj = [&](const Value &a, const Value &b) { return lib.disj(a, b); };
    auto exclusive = [&](const Value &a, const Value &b) { return lib.exclusive(a, b); };

    for (int g : net.gates) {
        const Signal &s = net.signals[g];
        std::vector<Value> in;
        for (int f : s.fanins) in.push_back(value[f]);
        Value r{};
        switch (s.op) {
            case Op::And: r = fold(in, conj); break;
            case Op::Nand: r = lib.negate(fold(in, conj)); break;
            case Op::Or: r = fold(in, disj); break;
            case Op::Nor: r = lib.negate(fold(in, disj)); break;
            case Op::Xor: r = fold(in, exclusive); break;
            case Op::Xnor: r = lib.negate(fold(in, exclusive)); break;
            case Op::Not: r = lib.negate(in[0]); break;
            case Op::Buf: r = in[0]; break;
            case Op::Cover: {
                bool any = false;
                for (const std::string &cube : s.cubes) {
                    bool anyLiteral = false;
                    Value term{};
                    for (std::size_t i = 0; i < cube.size(); ++i) {
                        if (cube[i] == '-') continue;
                        Value lit = cube[i] == '1' ? in[i] : lib.negate(in[i]);
                        term = anyLiteral ? lib.conj(term, lit) : lit;
                        anyLiteral = true;
                    }
                    if (!anyLiteral) term = lib.constant(true);
                    r = any ? lib.disj(r, term) : term;
                    any = true;
                }
                if (!any) r = lib.constant(false);
                if (!s.onset) r = lib.negate(r);
                break;
            }
            case Op::Input: throw std::logic_error("input among the gates");
        }
        in.clear();
        value[g] = r;
        present[g] = true;
        for (int f : s.fanins)
            if (--readers[f] == 0 && !isOutput[f] && present[f]) {
                lib.release(value[f]);
                present[f] = false;
            }
        lib.gateDone(forEachLive);
    }

    std::vector<Value> outputs;
    for (int o : net.outputs) outputs.push_back(value[o]);
    return outputs;
}

}  // namespace netlist

#endif  // VORNA_NETLIST_HPP
