// files.hpp - the manager's methods for what leaves the session or comes
// into it: counts, expressions, pictures, diagram files (vbdd and the
// nodes of the JSON file), statistics and settings.  The Python side
// (python/vorna/) chooses the file type and writes and reads the files.
#ifndef VORNA_PYTHON_FILES_HPP
#define VORNA_PYTHON_FILES_HPP

#include <cstdint>
#include <limits>
#include <ios>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "manager.hpp"
#include "objects.hpp"
#include "session.hpp"
#include "walks.hpp"

namespace vorna_python {

// ---- counts and expressions -------------------------------------------------------

// The satisfying assignments as (decimal digits, over how many variables,
// the size of the support): over every position of the session when it has
// few variables beyond the support (a count in words as wide as the
// positions, as the C++ example counts), else over the support alone (a
// count as wide as the support, whatever the session holds).  Either way
// the count over n >= support variables is the digits times 2^(n - over).
inline PyObject *managerCountDigits(PyObject *self, PyObject *u) {
    return guarded([&] {
        const vorna::Bdd &b = operand(self, u, "count");
        const vorna::Cube support = b.support();
        const auto k = static_cast<Py_ssize_t>(support.size());
        const Py_ssize_t positions = asManagerObject(self)->m->count();
        const bool wide = positions <= 2 * k + 64;
        const std::string digits = wide ? b.satcount_exact(static_cast<int>(positions)) : vorna::satcount_exact(b, support);
        return check(Py_BuildValue("(s#nn)", digits.data(), static_cast<Py_ssize_t>(digits.size()), wide ? positions : k, k));
    });
}

// The first assignment pick_iter gives, the variables of its path only: from
// the root, the else side unless it is false; None for false.
inline PyObject *managerPickPath(PyObject *self, PyObject *u) {
    return guarded([&] {
        vorna::Bdd b = operand(self, u, "pick");
        const Manager &m = *asManagerObject(self)->m;
        if (b.is_zero()) Py_RETURN_NONE;
        std::vector<std::pair<int, bool>> path;  // (variable id, value)
        while (!b.is_constant()) {
            const int id = m.topOf(b);
            vorna::Bdd low = b.else_branch();
            const bool high = low.is_zero();
            path.emplace_back(id, high);
            b = high ? b.then_branch() : std::move(low);
        }
        // The names are held first: a Python object made below may run a
        // finalizer, which may close the manager.
        std::vector<std::pair<Ref, bool>> named;
        for (const auto &step : path) {
            PyObject *name = m.nameOf(step.first);
            Py_INCREF(name);
            named.emplace_back(Ref(name), step.second);
        }
        Ref out(check(PyDict_New()));
        for (const auto &step : named) check(PyDict_SetItem(out.get(), step.first.get(), step.second ? Py_True : Py_False));
        return out.release();
    });
}

inline PyObject *managerToExpr(PyObject *self, PyObject *u) {
    return guarded([&] {
        const vorna::Bdd &b = operand(self, u, "to_expr");
        ExpressionWriter w;
        const std::string text = w.text(b);
        return check(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
    });
}

// ---- diagrams by name ---------------------------------------------------------------

// A list of (name, function) pairs, the names str, the functions the manager's.
inline std::vector<std::pair<std::string, vorna::Bdd>> namedRoots(PyObject *self, PyObject *roots, const char *what) {
    const Items items(roots, what, "give the roots as a list of (name, function) pairs");
    std::vector<std::pair<std::string, vorna::Bdd>> out;
    out.reserve(static_cast<std::size_t>(items.size()));
    for (PyObject *item : items) {
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) raise(PyExc_TypeError, message(what, "a root is a (name, function) pair"));
        PyObject *name = PyTuple_GET_ITEM(item, 0);
        if (!PyUnicode_Check(name)) raise(PyExc_TypeError, message(what, "the names of the roots must be str, not " + typeName(name)));
        out.emplace_back(utf8(name, what), operand(self, PyTuple_GET_ITEM(item, 1), what));
    }
    return out;
}

inline PyObject *managerDot(PyObject *self, PyObject *roots) {
    return guarded([&] {
        std::ostringstream out;
        vorna::to_dot(out, namedRoots(self, roots, "dump"));
        const std::string text = out.str();
        return check(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    });
}

// The bytes of a diagram file (vorna::save).
inline PyObject *managerSaved(PyObject *self, PyObject *roots) {
    return guarded([&] {
        std::ostringstream out(std::ios::binary);
        vorna::save(out, namedRoots(self, roots, "dump"));
        const std::string bytes = out.str();
        return check(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
    });
}

// ---- loading a vbdd file ---------------------------------------------------------------

inline Ref decoded(const std::string &s) {
    PyObject *decoded = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
    if (decoded == nullptr) PyErr_Clear();
    return Ref(decoded);
}

// A file's variables (their names as str, in the file's order) and its
// roots' names, read and checked before the manager changes: the file is
// loaded into a session of its own (vorna::load checks every byte), and
// must fill the bytes, with names that are str (UTF-8) and roots named once
// each, to be the keys of a dict.  A damaged file throws vorna::file_error.
inline std::vector<Ref> checkFile(const std::string &bytes, PyObject *filename, std::size_t memoryLimit) {
    auto refuse = [&](const std::string &problem) { raise(PyExc_ValueError, "load: " + quoted(filename) + ": " + problem); };
    vorna::Options options;
    options.block_size = 64;  // it grows with the file
    options.memory_limit = memoryLimit;
    vorna::Session file(options);
    std::istringstream in(bytes);
    const std::vector<std::pair<std::string, vorna::Bdd>> roots = vorna::load(file, in);
    const auto read = static_cast<std::size_t>(in.tellg() < 0 ? std::streamoff(bytes.size()) : std::streamoff(in.tellg()));
    if (read < bytes.size())
        throw vorna::file_error(std::to_string(bytes.size() - read) + " bytes follow the length the header gives", read);
    std::vector<Ref> names;
    for (const std::string &name : file.var_names()) {
        names.push_back(decoded(name));
        if (names.back().get() == nullptr) refuse("a variable's name is not UTF-8 text, as Python's names are");
    }
    std::unordered_set<std::string> seen;
    for (const auto &root : roots) {
        if (decoded(root.first).get() == nullptr) refuse("a root's name is not UTF-8 text, as the keys of the dict load gives must be");
        if (!seen.insert(root.first).second)
            refuse("two roots are named " + quoted(root.first) + ", and load gives a dict, whose keys are distinct");
    }
    return names;
}

// The file's variables, declared in the manager in the file's order
// (those it lacks come last); with levels, they also take the file's order
// among themselves.
inline void declareFileVariables(PyObject *self, const std::vector<Ref> &names, bool levels) {
    std::vector<PyObject *> list;
    list.reserve(names.size());
    for (const Ref &n : names) list.push_back(n.get());
    (void)asManagerObject(self)->m->declare(list.data(), static_cast<Py_ssize_t>(list.size()), "load");
    if (!levels) return;
    Ref tuple(check(PyTuple_New(static_cast<Py_ssize_t>(list.size()))));
    for (std::size_t i = 0; i < list.size(); ++i) {
        Py_INCREF(list[i]);
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), list[i]);
    }
    Ref done(check(managerAdoptOrder(self, tuple.get())));
}

// _load(data, filename, levels): the functions of a diagram file's bytes,
// as a dict by name; a damaged file raises ValueError "load: '<file>':
// <problem> (at byte <offset>)" and leaves the manager as it was.
inline PyObject *managerLoad(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return guarded([&] {
        if (nargs != 3 || !PyBytes_Check(args[0])) raise(PyExc_TypeError, "_load(data, filename, levels)");
        Manager &m = openManager(self, "load");
        const std::string bytes(PyBytes_AS_STRING(args[0]), static_cast<std::size_t>(PyBytes_GET_SIZE(args[0])));
        std::vector<std::pair<std::string, vorna::Bdd>> roots;
        try {
            declareFileVariables(self, checkFile(bytes, args[1], m.session().statistics().memory_limit),
                                 PyObject_IsTrue(args[2]) == 1);
            std::istringstream in(bytes);
            roots = vorna::load(openManager(self, "load").session(), in);
        } catch (const vorna::file_error &e) {
            std::string problem = e.what();
            const std::string prefix = "vorna: load: ";
            if (problem.compare(0, prefix.size(), prefix) == 0) problem.erase(0, prefix.size());
            raise(PyExc_ValueError, "load: " + quoted(args[1]) + ": " + problem);
        }
        Ref out(check(PyDict_New()));
        for (auto &root : roots) {
            Ref f(newFunction(asManagerObject(self), std::move(root.second)));
            Ref name = decoded(root.first);
            check(PyDict_SetItem(out.get(), name.get(), f.get()));
        }
        return out.release();
    });
}

// ---- the JSON file's nodes ---------------------------------------------------------------

// _json_nodes(functions): (the node lines, [each root as the file writes
// it], {name: level}).
inline PyObject *managerJsonNodes(PyObject *self, PyObject *functions) {
    return guarded([&] {
        const Items items(functions, "dump", "give the roots as a list");
        std::vector<vorna::Bdd> held;
        held.reserve(static_cast<std::size_t>(items.size()));
        for (PyObject *f : items) held.push_back(operand(self, f, "dump"));
        const Manager &m = *asManagerObject(self)->m;
        const JsonNodes nodes(held);
        std::vector<std::string> texts;
        texts.reserve(held.size());
        for (const vorna::Bdd &b : held) texts.push_back(nodes.root(b));
        // The names are held before any Python object is made: a finalizer
        // run then may close the manager.
        std::vector<Ref> names;
        for (int id : m.order()) {
            PyObject *name = m.nameOf(id);
            Py_INCREF(name);
            names.emplace_back(name);
        }
        Ref refs(check(PyList_New(0)));
        for (const std::string &t : texts) {
            Ref r(check(PyUnicode_FromString(t.c_str())));
            check(PyList_Append(refs.get(), r.get()));
        }
        const std::string &text = nodes.text();
        Ref lines(check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))));
        Ref levels(check(PyDict_New()));
        for (std::size_t k = 0; k < names.size(); ++k) {
            Ref level(check(PyLong_FromSize_t(k)));
            check(PyDict_SetItem(levels.get(), names[k].get(), level.get()));
        }
        return check(PyTuple_Pack(3, lines.get(), refs.get(), levels.get()));
    });
}

// A reference of _build: 2 * index + complement, index 0 the constant true
// and index i the i-th node; only the nodes made so far may be named.
inline vorna::Bdd built(const std::vector<vorna::Bdd> &made, long long ref) {
    const auto index = static_cast<std::size_t>(ref >> 1);
    if (ref < 0 || index >= made.size()) raise(PyExc_ValueError, "load: a node refers to a node that does not come before it");
    return (ref & 1) == 0 ? made[index] : ~made[index];
}

// _build(names, nodes, roots): names[v] is a variable of the manager; a
// node is (v, low, high) with references to nodes before it (see built);
// each becomes ite(names[v], high, low).  The roots, as references, come
// back as functions.
inline PyObject *managerBuild(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return guarded([&] {
        if (nargs != 3) raise(PyExc_TypeError, "_build(names, nodes, roots)");
        Manager &m = openManager(self, "load");
        std::vector<vorna::Bdd> vars;
        for (PyObject *name : Items(args[0], "load", "names")) vars.push_back(m.variable(name, "load"));
        const Items nodes(args[1], "load", "nodes");
        std::vector<vorna::Bdd> made;
        made.reserve(static_cast<std::size_t>(nodes.size()) + 1);
        made.push_back(m.session().one());
        for (PyObject *node : nodes) {
            long long v = 0, lo = 0, hi = 0;
            if (!PyArg_ParseTuple(node, "LLL", &v, &lo, &hi)) throw PythonError();
            if (v < 0 || v >= static_cast<long long>(vars.size())) raise(PyExc_ValueError, "load: a node's variable is out of range");
            const vorna::Bdd low = built(made, lo), high = built(made, hi);
            made.push_back(vorna::ite(vars[static_cast<std::size_t>(v)], high, low));
        }
        Ref out(check(PyList_New(0)));
        for (PyObject *root : Items(args[2], "load", "roots")) {
            Ref f(newFunction(asManagerObject(self), built(made, intArgument(root, "load", "a root"))));
            check(PyList_Append(out.get(), f.get()));
        }
        return out.release();
    });
}

// ---- statistics and settings ------------------------------------------------------------

inline void put(PyObject *d, const char *key, PyObject *value) {
    Ref v(check(value));
    check(PyDict_SetItemString(d, key, v.get()));
}

// _statistics(): the session's counters and the manager's, as a dict; the
// names of the C library's time are there too, with a store meaning or as
// 0 (the Python side warns when a program reads one: see _DEPRECATED).
inline PyObject *managerStatistics(PyObject *self, PyObject *) {
    return guarded([&] {
        Manager &m = openManager(self, "statistics");
        const vorna::SessionStatistics s = m.session().statistics();
        Py_ssize_t distinct = 0;
        {
            std::unordered_set<vorna::Bdd> seen;
            for (const vorna::Bdd &b : m.held()) distinct += seen.insert(b).second ? 1 : 0;
        }
        using Count = unsigned long long;
        const long orders = m.orders;
        const std::pair<const char *, Count> numbers[] = {
            // nodes in the store, live and dead, the terminal included
            {"nodes", Count(s.nodes) + 1},
            {"n_nodes", Count(s.nodes) + 1},
            {"nodes_max", Count(s.peak_nodes) + 1},
            {"peak_nodes", Count(s.peak_nodes) + 1},
            {"nodes_made", Count(s.nodes_made)},
            {"node_records", Count(s.block_size)},
            {"node_bytes", Count(s.node_bytes)},
            {"peak_node_bytes", Count(s.peak_node_bytes)},
            {"growth_room_bytes", Count(s.growth_room_bytes)},
            {"collections", Count(s.collections)},
            {"variables", Count(m.count())},
            {"n_vars", Count(m.count())},
            {"op_cache_size", Count(s.op_cache_size)},
            {"op_cache_lookups", Count(s.cache_lookups)},
            {"op_cache_hits", Count(s.cache_hits)},
            {"cache_bytes", Count(s.cache_bytes)},
            {"memory_limit", Count(s.memory_limit)},
            {"storage_bytes", Count(s.storage_bytes)},
            {"mem", Count(s.storage_bytes)},
            {"sift_peak_bytes", Count(s.sift_peak_bytes)},
            {"functions", Count(m.functions())},
            {"n_reorderings", Count(s.reorderings)},
            {"sifts", Count(s.reorderings - orders)},
            {"orders", Count(orders)},
            {"reorder_swaps", Count(s.reorder_swaps)},
            {"restarts", Count(s.restarts)},
            // the C library's time (deprecated)
            {"generations", Count(s.collections)},
            {"moves", 0},
            {"nodes_fortified", 0},
            {"node_blocks", 1},
            {"unique_table_size", 0},
            {"unique_table_added", Count(s.nodes_made)},
            {"unique_table_compares", 0},
            {"find_or_add_calls", 0},
            {"ite_cache_size", 0},
            {"ite_cache_lookups", 0},
            {"ite_cache_hits", 0},
            {"ite_cache_overwrites", 0},
            {"roots", Count(distinct)},
            {"managers", Count(openManagers)},
        };
        Ref d(check(PyDict_New()));
        for (const auto &n : numbers) put(d.get(), n.first, PyLong_FromUnsignedLongLong(n.second));
        const std::pair<const char *, double> seconds[] = {
            {"collection_seconds", s.collection_seconds},
            {"reordering_time", s.reorder_seconds},
            {"sift_seconds", std::max(0.0, s.reorder_seconds - m.orderSeconds)},
            {"order_seconds", m.orderSeconds},
            {"restart_seconds", s.restart_seconds},
            {"generation_seconds", s.collection_seconds},
            {"move_seconds", 0.0},
        };
        for (const auto &t : seconds) put(d.get(), t.first, PyFloat_FromDouble(t.second));
        return d.release();
    });
}

// The session's settings, as configure reports them.
inline PyObject *managerSettings(PyObject *self, PyObject *) {
    return guarded([&] {
        Manager &m = openManager(self, "configure");
        const vorna::Session &session = m.session();
        const vorna::Options &o = m.options();
        const vorna::ReorderOptions &r = session.automatic_reorder_options();
        Ref d(check(PyDict_New()));
        put(d.get(), "reordering", PyBool_FromLong(session.reordering() ? 1 : 0));
        put(d.get(), "max_growth", PyFloat_FromDouble(r.max_growth));
        put(d.get(), "max_swaps", PyLong_FromLong(r.max_swaps));
        put(d.get(), "max_sift_seconds", PyFloat_FromDouble(r.max_seconds));
        put(d.get(), "sift_converge", PyBool_FromLong(r.converge ? 1 : 0));
        put(d.get(), "garbage_collection", PyBool_FromLong(1));
        put(d.get(), "max_memory", PyLong_FromSize_t(session.statistics().memory_limit));
        put(d.get(), "block_size", PyLong_FromLong(o.block_size));
        put(d.get(), "growth", PyBool_FromLong(o.growth ? 1 : 0));
        return d.release();
    });
}

namespace detail {

inline double numberSetting(PyObject *value, const char *name) {
    if (PyBool_Check(value) || !(PyLong_Check(value) || PyFloat_Check(value)))
        raise(PyExc_TypeError, message("configure", std::string(name) + " must be a number, not " + typeName(value)));
    const double v = PyFloat_AsDouble(value);
    if (v == -1 && PyErr_Occurred()) throw PythonError();
    return v;
}

}  // namespace detail

// _set_setting(name, value): one of the session's settings that configure
// changes (the others are read only, or ignored: see configure).
inline PyObject *managerSetSetting(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return guarded([&] {
        if (nargs != 2 || !PyUnicode_Check(args[0])) raise(PyExc_TypeError, "_set_setting(name, value)");
        vorna::Session &session = openManager(self, "configure").session();
        vorna::ReorderOptions r = session.automatic_reorder_options();
        const std::string name = utf8(args[0], "configure");
        PyObject *value = args[1];
        if (name == "reordering") {
            session.set_reordering(boolArgument(value, "configure", "reordering"));
        } else if (name == "max_growth") {
            const double g = detail::numberSetting(value, "max_growth");
            if (!(g >= 1)) raise(PyExc_ValueError, message("configure", "max_growth must be at least 1 (a factor of the size)"));
            r.max_growth = g;
        } else if (name == "max_swaps") {
            const long long n = intArgument(value, "configure", "max_swaps");
            if (n < 0 || n > std::numeric_limits<long>::max())
                raise(PyExc_ValueError, message("configure", "max_swaps must be at least 0 (0: no bound)"));
            r.max_swaps = static_cast<long>(n);
        } else if (name == "max_sift_seconds") {
            const double t = detail::numberSetting(value, "max_sift_seconds");
            if (!(t >= 0)) raise(PyExc_ValueError, message("configure", "max_sift_seconds must be at least 0 (0: no bound)"));
            r.max_seconds = t;
        } else if (name == "sift_converge") {
            r.converge = boolArgument(value, "configure", "sift_converge");
        } else {
            raise(PyExc_ValueError, message("configure", "unknown setting " + quoted(args[0])));
        }
        session.set_automatic_reorder_options(r);
        Py_RETURN_NONE;
    });
}

}  // namespace vorna_python

#endif  // VORNA_PYTHON_FILES_HPP
