// module.cpp - the extension module vorna._vorna: the classes Manager (the
// base of vorna.BDD) and Function, on the C++ layer (vorna.hpp).  The parts
// written in Python (the expression parser, picking, files) are in
// python/vorna/.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <functional>
#include <ios>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objects.hpp"
#include "vorna.hpp"
#include "walks.hpp"

namespace vorna_python {
namespace {

// ---- arguments --------------------------------------------------------------

// A variable name: a str, or TypeError.
std::string nameOf(const py::handle &name, const char *what) {
    if (!py::isinstance<py::str>(name))
        throw py::type_error(message(what, "a variable name must be a str, not " +
                                               std::string(py::str(py::type::of(name).attr("__name__")))));
    return name.cast<std::string>();
}

// Variables given by name: one str, or an iterable of them.
std::vector<vorna::Bdd> variablesOf(Manager &m, const py::handle &names, const char *what) {
    std::vector<vorna::Bdd> vars;
    if (py::isinstance<py::str>(names)) {
        vars.push_back(m.variable(nameOf(names, what), what));
        return vars;
    }
    if (!py::isinstance<py::iterable>(names))
        throw py::type_error(message(what, "give the variables as a str or an iterable of str"));
    for (const py::handle name : names) vars.push_back(m.variable(nameOf(name, what), what));
    return vars;
}

const Function &functionOf(const py::handle &f, const char *what) {
    if (!py::isinstance<Function>(f))
        throw py::type_error(message(what, "expected a vorna.Function, not " +
                                               std::string(py::str(py::type::of(f).attr("__name__")))));
    return f.cast<const Function &>();
}

// ---- let ----------------------------------------------------------------------

// let's definitions by kind: the variables fixed to a bool, and the
// variables replaced by a variable (a name) or by a function.
struct Definitions {
    std::vector<vorna::Literal> constants;
    std::vector<std::pair<vorna::Bdd, vorna::Bdd>> replacements;
    bool renaming = true;  // every replacement is a name
};

Definitions definitionsOf(Manager &m, const py::dict &definitions) {
    Definitions d;
    for (const auto &item : definitions) {
        const std::string name = nameOf(item.first, "let");
        const vorna::Bdd &var = m.variable(name, "let");
        const py::handle value = item.second;
        if (PyBool_Check(value.ptr())) {
            d.constants.push_back(vorna::Literal{var, value.cast<bool>()});
        } else if (py::isinstance<py::str>(value)) {
            d.replacements.emplace_back(var, m.variable(value.cast<std::string>(), "let"));
        } else if (py::isinstance<Function>(value)) {
            d.replacements.emplace_back(var, value.cast<const Function &>().use(m, "let"));
            d.renaming = false;
        } else {
            throw py::type_error("let: the value for " + Manager::quoted(name) +
                                 " must be a variable name, a vorna.Function or a bool, not " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
    }
    return d;
}

// Every definition at once.  Restricting first keeps it simultaneous: the
// cofactor fixes the constants' variables in f alone, and the replacements
// substituted after it, which may read those variables too, read them
// unfixed, as the definition asks (restricting last would fix them inside
// the replacements as well).
vorna::Bdd let(Manager &m, const py::dict &definitions, const Function &f) {
    vorna::Bdd r = f.use(m, "let");
    const Definitions d = definitionsOf(m, definitions);
    if (!d.constants.empty()) r = vorna::cofactor(r, d.constants);
    if (d.replacements.empty()) return r;
    return d.renaming ? vorna::rename(r, d.replacements) : vorna::compose(r, d.replacements);
}

// ---- counts and statistics ---------------------------------------------------

// The satisfying assignments of the support, as (decimal digits, the size
// of the support).
py::tuple count(Manager &m, const Function &f) {
    const vorna::Bdd &b = f.use(m, "count");
    const vorna::Cube support = b.support();
    return py::make_tuple(vorna::satcount_exact(b, support), support.size());
}

py::dict statistics(Manager &m) {
    const vorna::SessionStatistics s = m.session("statistics").statistics();
    using Count = std::uint64_t;
    const std::pair<const char *, Count> numbers[] = {
        {"nodes", Count(vornaNodeTable.num)},
        {"nodes_max", Count(vornaNodeTable.max)},
        {"nodes_fortified", Count(vornaNodeTable.numf)},
        {"unique_table_size", Count(vornaNodeTable.size)},
        {"node_records", Count(vornaNodeTable.generated)},
        {"node_blocks", Count(vornaNodeTable.blocknumber)},
        {"ite_cache_size", Count(vornaIteCache.size)},
        {"variables", Count(vornaVariableTable.size - 1)},
        {"generations", Count(s.generations)},
        {"moves", Count(s.moves)},
        {"op_cache_size", Count(s.op_cache_size)},
        {"op_cache_lookups", Count(s.cache_lookups)},
        {"op_cache_hits", Count(s.cache_hits)},
        {"roots", Count(s.roots)},
        {"memory_limit", Count(s.memory_limit)},
        {"storage_bytes", Count(s.storage_bytes)},
    };
    // The library's 32-bit event counters wrap (in unsigned arithmetic): read as unsigned.
    const std::pair<const char *, int> counters[] = {
        {"unique_table_added", vornaNodeTable.add},  {"unique_table_compares", vornaNodeTable.compare},
        {"find_or_add_calls", vornaNodeTable.foa},    {"collections", vornaNodeTable.garbage},
        {"ite_cache_lookups", vornaIteCache.search}, {"ite_cache_hits", vornaIteCache.find},
        {"ite_cache_overwrites", vornaIteCache.overwrite},
    };
    py::dict d;
    for (const auto &n : numbers) d[n.first] = n.second;
    for (const auto &c : counters) d[c.first] = static_cast<std::uint32_t>(c.second);
    d["generation_seconds"] = s.generation_seconds;
    d["move_seconds"] = s.move_seconds;
    return d;
}

// ---- files ------------------------------------------------------------------

std::vector<std::pair<std::string, vorna::Bdd>> diagramsOf(Manager &m, const std::vector<std::pair<std::string, py::object>> &roots) {
    std::vector<std::pair<std::string, vorna::Bdd>> diagrams;
    diagrams.reserve(roots.size());
    for (const auto &r : roots) diagrams.emplace_back(r.first, functionOf(r.second, "dump").use(m, "dump"));
    return diagrams;
}

std::string dot(Manager &m, const std::vector<std::pair<std::string, py::object>> &roots) {
    std::ostringstream out;
    vorna::to_dot(out, diagramsOf(m, roots));
    return out.str();
}

// The bytes of a diagram file (vorna::save).
py::bytes saved(Manager &m, const std::vector<std::pair<std::string, py::object>> &roots) {
    std::ostringstream out(std::ios::binary);
    vorna::save(out, diagramsOf(m, roots));
    return py::bytes(out.str());
}

bool isUtf8(const std::string &s) {
    PyObject *decoded = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
    if (decoded == nullptr) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(decoded);
    return true;
}

// What vorna::load would accept, and what Python needs beyond it, checked
// before anything is made: one file that fills the bytes; names that are
// str (UTF-8); roots named once each, to be the keys of a dict.  A
// damaged file throws vorna::file_error here.
void checkFile(const std::string &bytes, const std::string &filename) {
    namespace file = vorna::detail::file;
    std::istringstream in(bytes);
    const std::string one = file::readFile(in);
    if (one.size() < bytes.size())
        throw vorna::file_error(std::to_string(bytes.size() - one.size()) + " bytes follow the length the header gives",
                                one.size());
    const file::Contents contents = file::Parser(one).contents();
    auto refuse = [&](const std::string &problem) {
        throw py::value_error("load: " + Manager::quoted(filename) + ": " + problem);
    };
    for (const std::string &name : contents.names)
        if (!isUtf8(name)) refuse("a variable's name is not UTF-8 text, as Python's names are");
    std::unordered_set<std::string> names;
    for (const auto &root : contents.roots) {
        if (!isUtf8(root.first)) refuse("a root's name is not UTF-8 text, as the keys of the dict load gives must be");
        if (!names.insert(root.first).second)
            refuse("two roots are named " + Manager::quoted(root.first) + ", and load gives a dict");
    }
}

// The functions of a diagram file's bytes, by name; a damaged file raises
// ValueError "load: '<file>': <problem> (at byte <offset>)" and leaves the
// session as it was.
py::dict load(const py::object &self, const py::bytes &data, const std::string &filename) {
    Manager &m = managerOf(self);
    vorna::Session &s = m.session("load");
    const std::string bytes = data;
    std::vector<std::pair<std::string, vorna::Bdd>> roots;
    try {
        checkFile(bytes, filename);
        std::istringstream in(bytes);
        roots = vorna::load(s, in);
    } catch (const vorna::file_error &e) {
        std::string problem = e.what();
        const std::string prefix = "vorna: load: ";
        if (problem.compare(0, prefix.size(), prefix) == 0) problem.erase(0, prefix.size());
        throw py::value_error("load: " + Manager::quoted(filename) + ": " + problem);
    }
    py::dict out;
    for (auto &root : roots) out[py::str(root.first)] = makeFunction(self, m, std::move(root.second));
    return out;
}

// ---- the order ------------------------------------------------------------------

void reorder(Manager &m, const py::object &order) {
    const std::vector<vorna::Bdd> vars = variablesOf(m, order, "reorder");
    vorna::Session &s = m.session("reorder");
    std::unordered_set<std::string> given;
    for (const vorna::Bdd &v : vars)
        if (!given.insert(v.var_name()).second)
            throw py::value_error("reorder: " + Manager::quoted(v.var_name()) + " is given twice");
    std::string missing;
    for (const std::string &name : s.var_names())
        if (given.count(name) == 0) missing += (missing.empty() ? "" : ", ") + Manager::quoted(name);
    if (!missing.empty()) throw py::value_error("reorder: the order lacks " + missing + " (give every variable once)");
    s.set_order(vars);
}

// ---- image steps ---------------------------------------------------------------

// The current-state and the next-state variables of a dict {current: next}.
struct StatePairs {
    std::vector<vorna::Bdd> current, next;
};

StatePairs statePairsOf(Manager &m, const py::dict &pairs, const char *what) {
    StatePairs p;
    std::unordered_set<std::string> seen;
    auto add = [&](const py::handle &name, std::vector<vorna::Bdd> &into) {
        const std::string n = nameOf(name, what);
        if (!seen.insert(n).second)
            throw py::value_error(message(what, Manager::quoted(n) + " is given twice among the current and the next variables"));
        into.push_back(m.variable(n, what));
    };
    for (const auto &item : pairs) {
        add(item.first, p.current);
        add(item.second, p.next);
    }
    return p;
}

// image or preimage: vorna::rel_next or vorna::rel_prev.
using StepOperation = vorna::Bdd (*)(const vorna::Bdd &, const vorna::Bdd &, const std::vector<vorna::Bdd> &,
                                     const std::vector<vorna::Bdd> &);

Function step(const py::object &self, const Function &states, const Function &relation, const py::dict &pairs,
              const char *what, StepOperation operation) {
    Manager &m = managerOf(self);
    const vorna::Bdd &s = states.use(m, what), &r = relation.use(m, what);
    const StatePairs p = statePairsOf(m, pairs, what);
    return makeFunction(self, m, operation(s, r, p.current, p.next));
}

// ---- the classes --------------------------------------------------------------

// op(f, g) on the handles, after checking both; a Bdd result becomes a
// function of the same manager.
template <class Op>
auto binary(const Function &f, const Function &g, const char *what, Op op) {
    const vorna::Bdd &a = f.use(what);
    const vorna::Bdd &b = g.use(*f.manager, what);
    if constexpr (std::is_same_v<decltype(op(a, b)), bool>) {
        return op(a, b);
    } else {
        return f.derive(op(a, b));
    }
}

std::string functionRepr(const Function &f) {
    if (f.manager == nullptr || f.manager->closed()) return "<vorna.Function of a closed BDD manager>";
    if (f.bdd.is_one()) return "<vorna.Function TRUE>";
    if (f.bdd.is_zero()) return "<vorna.Function FALSE>";
    return "<vorna.Function of " + std::to_string(f.bdd.node_count()) + " nodes, top variable " +
           Manager::quoted(f.bdd.var_name()) + ">";
}

Function cofactor(const Function &f, bool high, const char *what) {
    const vorna::Bdd &b = f.use(what);
    if (b.is_constant()) throw py::value_error(message(what, "a constant has no cofactors"));
    return f.derive(high ? b.then_branch() : b.else_branch());
}

// ---- the cycle collector ------------------------------------------------------

// A function refers to its manager, so a manager that refers to one of its
// functions (through an attribute of a subclass, say) makes a cycle: the
// functions take part in Python's cycle collection so that it can be found
// and broken.
Function *constructedFunction(PyObject *self) {
    auto *inst = reinterpret_cast<py::detail::instance *>(self);  // every instance of the type is one
    const py::detail::value_and_holder vh = inst->get_value_and_holder();
    return vh.holder_constructed() ? vh.value_ptr<Function>() : nullptr;
}

void collectable(PyHeapTypeObject *heap) {
    PyTypeObject *type = &heap->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject *self, visitproc visit, void *arg) {
        Py_VISIT(Py_TYPE(self));
        if (Function *f = constructedFunction(self)) Py_VISIT(f->owner.ptr());
        return 0;
    };
    type->tp_clear = [](PyObject *self) {
        if (Function *f = constructedFunction(self)) {
            f->bdd = vorna::Bdd();  // released while its session may still be open
            f->manager = nullptr;
            f->owner = py::object();
        }
        return 0;
    };
    // The collector must not see the object while it is being destroyed.
    type->tp_dealloc = [](PyObject *self) {
        PyObject_GC_UnTrack(self);
        py::detail::pybind11_object_dealloc(self);
    };
}

void bindFunction(py::module_ &m) {
    py::class_<Function>(m, "Function",
                         "A Boolean function of a vorna.BDD manager; made by its methods and by the "
                         "operators ~ & | ^ on functions, never directly.",
                         py::custom_type_setup(collectable))
        .def("__and__", [](const Function &f, const Function &g) { return binary(f, g, "&", [](const vorna::Bdd &a, const vorna::Bdd &b) { return a & b; }); }, py::is_operator())
        .def("__or__", [](const Function &f, const Function &g) { return binary(f, g, "|", [](const vorna::Bdd &a, const vorna::Bdd &b) { return a | b; }); }, py::is_operator())
        .def("__xor__", [](const Function &f, const Function &g) { return binary(f, g, "^", [](const vorna::Bdd &a, const vorna::Bdd &b) { return a ^ b; }); }, py::is_operator())
        .def("__invert__", [](const Function &f) { return f.derive(~f.use("~")); })
        .def("implies", [](const Function &f, const Function &g) { return binary(f, g, "implies", [](const vorna::Bdd &a, const vorna::Bdd &b) { return a.implies(b); }); }, "~self | other")
        .def("equiv", [](const Function &f, const Function &g) { return binary(f, g, "equiv", [](const vorna::Bdd &a, const vorna::Bdd &b) { return ~(a ^ b); }); }, "self <-> other")
        .def("__eq__", [](const Function &f, const Function &g) { return binary(f, g, "==", std::equal_to<>()); }, py::is_operator())
        .def("__ne__", [](const Function &f, const Function &g) { return binary(f, g, "!=", std::not_equal_to<>()); }, py::is_operator())
        .def("__le__", [](const Function &f, const Function &g) { return binary(f, g, "<=", [](const vorna::Bdd &a, const vorna::Bdd &b) { return vorna::leq(a, b); }); }, py::is_operator())
        .def("__lt__", [](const Function &f, const Function &g) { return binary(f, g, "<", [](const vorna::Bdd &a, const vorna::Bdd &b) { return a != b && vorna::leq(a, b); }); }, py::is_operator())
        .def("__ge__", [](const Function &f, const Function &g) { return binary(f, g, ">=", [](const vorna::Bdd &a, const vorna::Bdd &b) { return vorna::leq(b, a); }); }, py::is_operator())
        .def("__gt__", [](const Function &f, const Function &g) { return binary(f, g, ">", [](const vorna::Bdd &a, const vorna::Bdd &b) { return a != b && vorna::leq(b, a); }); }, py::is_operator())
        .def("__hash__", [](const Function &f) {
            if (f.hash == -1) {
                const auto h = static_cast<Py_hash_t>(std::hash<vorna::Bdd>()(f.use("hash")));
                f.hash = h == -1 ? -2 : h;
            }
            return f.hash;
        })
        .def("__bool__", [](const Function &) -> bool {
            throw py::type_error("a vorna.Function has no truth value: compare it with bdd.true or bdd.false "
                                 "(f == bdd.false), and combine functions with ~ & | rather than not, and, or");
        })
        .def("__len__", [](const Function &f) { return f.use("len").node_count(); }, "the number of nodes, the terminal included")
        .def_property_readonly("dag_size", [](const Function &f) { return f.use("dag_size").node_count(); }, "the number of nodes, the terminal included")
        .def_property_readonly("var", [](const Function &f) -> py::object {
            const vorna::Bdd &b = f.use("var");
            if (b.is_constant()) return py::none();
            return py::str(b.var_name());
        }, "the name of the root's variable, None for a constant")
        .def_property_readonly("level", [](const Function &f) { return f.use("level").level(); },
                               "the position of the root's variable in the order (0 at the top); the number of variables for a constant")
        .def_property_readonly("low", [](const Function &f) { return cofactor(f, false, "low"); }, "the cofactor for the root's variable false")
        .def_property_readonly("high", [](const Function &f) { return cofactor(f, true, "high"); }, "the cofactor for the root's variable true")
        .def_property_readonly("bdd", [](const Function &f) { return f.owner ? f.owner : py::none(); }, "the manager")
        .def("__copy__", [](const py::object &self) { return self; })
        .def("__deepcopy__", [](const py::object &self, const py::object &) { return self; })
        .def("__repr__", &functionRepr);
}

void bindQueries(py::class_<Manager> &c) {
    c.def("_count", [](const py::object &self, const Function &f) { return count(managerOf(self), f); })
        .def("support", [](const py::object &self, const Function &f) {
            Manager &m = managerOf(self);
            py::set names;
            for (const vorna::Bdd &v : f.use(m, "support").support().variables()) names.add(py::str(v.var_name()));
            return names;
        }, py::arg("f"), "the names of the variables the function depends on")
        .def("to_expr", [](const py::object &self, const Function &f) {
            ExpressionWriter w;
            return w.edge(vorna::raw::edge(f.use(managerOf(self), "to_expr")));
        }, py::arg("f"), "the function as an expression that add_expr reads back")
        .def("_dot", [](const py::object &self, const std::vector<std::pair<std::string, py::object>> &roots) {
            return dot(managerOf(self), roots);
        })
        .def("_saved", [](const py::object &self, const std::vector<std::pair<std::string, py::object>> &roots) {
            return saved(managerOf(self), roots);
        })
        .def("_load", &load)
        .def("statistics", [](const py::object &self) { return statistics(managerOf(self)); },
             "the library's counters and the session's, as a dict");
}

void bindOperations(py::class_<Manager> &c) {
    c.def("exist", [](const py::object &self, const py::object &names, const Function &f) {
        Manager &m = managerOf(self);
        const vorna::Bdd &b = f.use(m, "exist");
        return makeFunction(self, m, b.exists(vorna::Cube(variablesOf(m, names, "exist"))));
    }, py::arg("names"), py::arg("f"), "exists names: f")
        .def("forall", [](const py::object &self, const py::object &names, const Function &f) {
            Manager &m = managerOf(self);
            const vorna::Bdd &b = f.use(m, "forall");
            return makeFunction(self, m, b.forall(vorna::Cube(variablesOf(m, names, "forall"))));
        }, py::arg("names"), py::arg("f"), "forall names: f")
        .def("ite", [](const py::object &self, const Function &f, const Function &g, const Function &h) {
            Manager &m = managerOf(self);
            return makeFunction(self, m, vorna::ite(f.use(m, "ite"), g.use(m, "ite"), h.use(m, "ite")));
        }, py::arg("f"), py::arg("g"), py::arg("h"), "if f then g else h")
        .def("let", [](const py::object &self, const py::dict &definitions, const Function &f) {
            Manager &m = managerOf(self);
            return makeFunction(self, m, let(m, definitions, f));
        }, py::arg("definitions"), py::arg("f"),
           "f with each variable named in definitions replaced at once: by another variable (a name), by a "
           "function, or by a constant (a bool)");
}

void bindSteps(py::class_<Manager> &c) {
    c.def("image", [](const py::object &self, const Function &states, const Function &relation, const py::dict &pairs) {
            return step(self, states, relation, pairs, "image", &vorna::rel_next);
        }, py::arg("states"), py::arg("relation"), py::arg("pairs"),
           "the successors of states: exists current: states & relation, the next-state variables renamed to the "
           "current ones; pairs is a dict {current: next} of names")
        .def("preimage", [](const py::object &self, const Function &states, const Function &relation, const py::dict &pairs) {
            return step(self, states, relation, pairs, "preimage", &vorna::rel_prev);
        }, py::arg("states"), py::arg("relation"), py::arg("pairs"),
           "the predecessors of states: exists next: states (renamed to the next-state variables) & relation; "
           "pairs is a dict {current: next} of names")
        .def("constrain", [](const py::object &self, const Function &f, const Function &care) {
            Manager &m = managerOf(self);
            return makeFunction(self, m, vorna::constrain(f.use(m, "constrain"), care.use(m, "constrain")));
        }, py::arg("f"), py::arg("care"), "a function that agrees with f wherever care holds: the generalised cofactor")
        .def("restrict", [](const py::object &self, const Function &f, const Function &care) {
            Manager &m = managerOf(self);
            return makeFunction(self, m, vorna::restrict(f.use(m, "restrict"), care.use(m, "restrict")));
        }, py::arg("f"), py::arg("care"),
           "a function that agrees with f wherever care holds, on no variable f does not depend on")
        .def("reorder", [](const py::object &self, const py::object &order) { reorder(managerOf(self), order); },
             py::arg("order"), "rebuilds every function in a new variable order: every variable's name once, the top first");
}

void bindManager(py::module_ &m) {
    const vorna::Options defaults;
    py::class_<Manager> c(m, "Manager", "The session of the library; vorna.BDD is the class to use.");
    c.def(py::init([](int block_size, int ite_cache_size, std::size_t memory_limit, bool growth) {
              vorna::Options o;
              o.block_size = block_size;
              o.ite_cache_size = ite_cache_size;
              o.memory_limit = memory_limit;
              o.growth = growth;
              return std::make_unique<Manager>(o);
          }),
          py::kw_only(), py::arg("block_size") = defaults.block_size,
          py::arg("ite_cache_size") = defaults.ite_cache_size, py::arg("memory_limit") = defaults.memory_limit,
          py::arg("growth") = defaults.growth)
        .def("close", [](Manager &self) { self.close(); }, "ends the session: every function of it is unusable from now on")
        .def_property_readonly("closed", [](const Manager &self) { return self.closed(); })
        .def("declare", [](const py::object &self, const py::args &names) {
            Manager &mg = managerOf(self);
            for (const py::handle name : names) (void)mg.declare(nameOf(name, "declare"));
        }, "makes the variables that are new, each last in the order")
        .def("var", [](const py::object &self, const py::object &name) {
            Manager &mg = managerOf(self);
            return makeFunction(self, mg, mg.variable(nameOf(name, "var"), "var"));
        }, py::arg("name"), "the variable of that name")
        .def_property_readonly("true", [](const py::object &self) {
            Manager &mg = managerOf(self);
            return makeFunction(self, mg, mg.session("true").one());
        })
        .def_property_readonly("false", [](const py::object &self) {
            Manager &mg = managerOf(self);
            return makeFunction(self, mg, mg.session("false").zero());
        })
        .def_property_readonly("vars", [](const Manager &self) { return self.session("vars").var_names(); },
                               "the variables' names in the order, the top first");
    bindOperations(c);
    bindSteps(c);
    bindQueries(c);
}

}  // namespace
}  // namespace vorna_python

PYBIND11_MODULE(_vorna, m) {
    m.doc() = "The extension module of the vorna package; import vorna instead.";
    // The layer's memory limit is Python's MemoryError; its other errors are
    // the standard ones pybind11 maps already (ValueError, IndexError,
    // RuntimeError).
    // The translator's type is void (*)(std::exception_ptr): the pointer by value.
    pybind11::register_exception_translator([](std::exception_ptr p) {  // NOLINT(performance-unnecessary-value-param)
        try {
            if (p) std::rethrow_exception(p);
        } catch (const vorna::memory_limit_error &e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        }
    });
    vorna_python::bindFunction(m);
    vorna_python::bindManager(m);
    // Named as users see them: vorna.Function, not vorna._vorna.Function.
    m.attr("Function").attr("__module__") = "vorna";
    m.attr("Manager").attr("__module__") = "vorna";
}
