// module.cpp - the extension module vorna._vorna: the types Manager (the
// base of vorna.BDD) and Function, made with the C API so that an operator
// costs the C++ layer's work and little more.  The parts written in Python
// (the expression parser, picking, files, pickling) are in python/vorna/.
#include "errors.hpp"

#include <structmember.h>

#include <cstddef>
#include <limits>
#include <new>
#include <optional>

#include "arguments.hpp"
#include "files.hpp"
#include "function.hpp"
#include "manager.hpp"
#include "objects.hpp"
#include "session.hpp"

namespace vorna_python {
namespace {

// A method of any signature, as the PyMethodDef table stores it.
template <class F>
PyCFunction method(F f) {
    // The interpreter casts the stored pointer back to the signature that the entry's flags
    // announce and calls it through that one. The flags beside each use of method() must therefore
    // match the real parameters of the function: a mismatch compiles without complaint and breaks
    // only at the call. Going through void (*)() is the usual way to convert between unrelated
    // function pointer types without a compiler warning.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// With both flags a method receives self, one C array of argument values, the count of the
// positional ones and a tuple of keyword names, whose values follow the positional ones in the
// same array. No argument tuple or dict is built for the call.
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// ===========================================================================
// Manager: the object's life
// ===========================================================================

PyObject *managerNew(PyTypeObject *type, PyObject *, PyObject *) {
    // The C++ object is made before the Python one, so that no Python object leaves here with a
    // null m. The nothrow form matters because this function is called straight from the
    // interpreter, outside guard, and a C++ exception must not cross into C code.
    Manager *m = new (std::nothrow) Manager();
    if (m == nullptr) return PyErr_NoMemory();
    PyObject *self = type->tp_alloc(type, 0);  // zeroed: no weak references
    // tp_alloc has already set the Python error; only the Manager, which nothing owns yet, has to
    // be given back.
    if (self == nullptr) {
        delete m;
        return nullptr;
    }
    // From here the Python object owns the Manager, and managerDealloc deletes it. No session is
    // open yet: that is left to managerInit, which runs after this.
    asManagerObject(self)->m = m;
    return self;
}

// Reads one optional keyword of BDD(). An omitted argument and an explicit None both give nullopt,
// so the caller leaves the default of vorna::Options in place, while a given 0 or False gives an
// engaged optional and counts as a choice.
template <class T>
std::optional<T> option(PyObject *value, const char *name) {
    if (value == nullptr || value == Py_None) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        return boolArgument(value, "BDD", name);
    } else {
        const long long v = intArgument(value, "BDD", name);
        // The sign is tested first because the second comparison is unsigned: -1 converts to
        // 18446744073709551615, which is not above the maximum of a 64-bit size_t and would pass
        // as a huge limit. With T = int of 32 bits, 3000000000 fails the second test, the maximum
        // being 2147483647.
        if (v < 0 || static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            raise(PyExc_ValueError, message("BDD", std::string(name) + " is out of range"));
        return static_cast<T>(v);
    }
}

// BDD(levels=None, *, block_size=None, ite_cache_size=None,
// memory_limit=None, growth=None): a manager with a session of its own;
// levels are declared by the Python side (_declare_levels).  The
// session's block_size is the node records it starts with; ite_cache_size
// named a table of the C library, which sessions do not have: deprecated
// and ignored.
int managerInit(PyObject *self, PyObject *args, PyObject *kwargs) {
    // The body throws C++ exceptions for errors, and tp_init reports failure by returning -1 with
    // a Python error set; guard stands between the two conventions.
    return guard<int>(-1, [&] {
        static const char *keywords[] = {"levels", "block_size", "ite_cache_size", "memory_limit", "growth", nullptr};
        PyObject *levels = nullptr, *block = nullptr, *ite = nullptr, *limit = nullptr, *growth = nullptr;
        // In the format, | makes everything after it optional and $ makes the four settings
        // keyword-only, so BDD({"x": 0}, 100) is refused. The name after the colon is used in the
        // error texts. The pointers filled in are borrowed, and stay null for arguments not given.
        // On failure the parser has set the Python error already, so PythonError is thrown without
        // a message.
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O$OOOO:BDD", const_cast<char **>(keywords), &levels, &block,
                                         &ite, &limit, &growth))
            throw PythonError();
        // Every setting is read and checked into this local before the manager is opened, so a bad
        // value raises without a session having been started for it.
        vorna::Options o;
        // The condition asks whether a value was given, not whether it is nonzero: block_size=0
        // enters the branch and is refused by the test for at least 2, where None skips it.
        if (const auto b = option<int>(block, "block_size")) {
            if (*b < 2) raise(PyExc_ValueError, message("BDD", "block_size must be at least 2 (node records to start with)"));
            o.block_size = *b;
        }
        // The value is still converted, so a negative or non-integer one raises before the warning
        // is issued; 0 warns like any other number. PyErr_WarnEx returns -1 with an exception set
        // when the warning filters turn this category into an error, hence the check. Stack level
        // 1 attributes the warning to the Python code that is running the call.
        if (option<int>(ite, "ite_cache_size"))
            check(PyErr_WarnEx(PyExc_DeprecationWarning,
                               "BDD: ite_cache_size is ignored: it sized a table of the C library, and a session has "
                               "an operation cache that it sizes itself",
                               1));
        if (const auto l = option<std::size_t>(limit, "memory_limit")) o.memory_limit = *l;
        // Testing g asks only whether growth was given; *g is the answer. Using g itself as the
        // value would turn growth=False into true.
        if (const auto g = option<bool>(growth, "growth")) o.growth = *g;
        asManagerObject(self)->m->open(o);
        // This comes after open because it declares variables in the session. The method is looked
        // up by name on self and is not in the table of this type, so levels work only on a
        // subclass that defines _declare_levels. The temporary Ref drops the method's result at
        // once. If the call fails the manager is left open, and managerDealloc closes it when the
        // object goes.
        if (levels != nullptr && levels != Py_None) Ref(check(PyObject_CallMethod(self, "_declare_levels", "O", levels)));
        return 0;
    });
}

// Also runs as the base part of deallocating a Python subclass, so the type is taken from the
// object, not from managerType. It is read first because self is gone by the time the type's
// reference is dropped.
void managerDealloc(PyObject *self) {
    PyTypeObject *type = Py_TYPE(self);
    // Untracking comes before any teardown: the steps below can run other code and so start a
    // collection, which must not find an object half taken apart.
    PyObject_GC_UnTrack(self);
    ManagerObject *o = asManagerObject(self);
    // Weak references are cleared while the object is still whole, so that none of them can lead
    // to it once its Manager is gone.
    if (o->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    // The session is closed before the Manager is deleted, whether or not Python code called
    // close() earlier. An object can therefore arrive here open, closed already, or never opened
    // because its __init__ failed.
    o->m->close();
    delete o->m;
    type->tp_free(self);
    // Each instance of a heap type owns a reference to its type, taken by tp_alloc. It is released
    // last, since tp_free is reached through the type; without this the type's count would grow
    // with every manager made.
    Py_DECREF(type);
}

int managerTraverse(PyObject *self, visitproc visit, void *arg) {
    // The type is the one Python reference reported here, and it must be, because instances of
    // heap types own it. Nothing behind m is visited, so a Python object that the C++ Manager came
    // to hold would need a visit of its own here for the collector to see cycles through it.
    Py_VISIT(Py_TYPE(self));
    return 0;
}

// A signal handler must not end the session under an operation stopped at
// a safe point (Manager::usable).
PyObject *managerClose(PyObject *self, PyObject *) {
    return guarded([&] {
        Manager &m = *asManagerObject(self)->m;
        // The test has to come before close(): an operation further up the stack may be waiting at
        // a safe point and would resume on a session that had ended.
        if (m.stopped()) unusable(m, "close", "the");
        m.close();
        Py_RETURN_NONE;
    });
}

// Reads the state without guarded or any test that the manager is usable, so it answers on a
// closed manager instead of raising.
PyObject *managerClosed(PyObject *self, void *) { return PyBool_FromLong(asManagerObject(self)->m->isOpen() ? 0 : 1); }

// ===========================================================================
// The types
// ===========================================================================

PyMethodDef managerMethods[] = {
    {"close", managerClose, METH_NOARGS,
     "close()\n--\n\nCloses the manager: its functions let go of their diagrams and raise RuntimeError when used, "
     "and its session ends, giving its memory back.  Harmless twice."},
    {"declare", method(managerDeclare), METH_FASTCALL,
     "declare(*names)\n--\n\nDeclares the variables the manager lacks, each at the next level."},
    {"add_var", method(managerAddVar), kFast,
     "add_var(var, level=None)\n--\n\nDeclares the variable (at the level given, or the next one) and returns its "
     "level."},
    {"var", method(managerVar), kFast, "var(var)\n--\n\nThe function of the variable of that name."},
    {"level_of_var", method(managerLevelOfVar), kFast,
     "level_of_var(var)\n--\n\nThe variable's level, or None for a name the manager has not declared."},
    {"var_at_level", method(managerVarAtLevel), kFast, "var_at_level(level)\n--\n\nThe name of the variable at that level."},
    {"exist", method(managerExist), kFast,
     "exist(names, u)\n--\n\nThere are values of the named variables (a str or an iterable of str) for which u "
     "holds."},
    {"forall", method(managerForall), kFast,
     "forall(names, u)\n--\n\nu holds for every value of the named variables (a str or an iterable of str)."},
    {"ite", method(managerIte), kFast, "ite(g, u, v)\n--\n\nIf g then u else v."},
    {"apply", method(managerApply), kFast,
     "apply(op, u, v=None, w=None)\n--\n\nThe operator op on u (and v, and w for 'ite'): '~' 'not' '!'; 'and' '&' "
     "'&&' '/\\'; 'or' '|' '||' '\\/'; 'xor' '^' '#'; 'implies' '=>' '->'; 'equiv' '<=>' '<->'; 'diff' '-'; "
     "'exists' '\\E' and 'forall' '\\A' (u the conjunction of the variables, v the function); 'ite'."},
    {"let", method(managerLet), kFast,
     "let(definitions, u)\n--\n\nu with each variable named in the dict replaced, all at once: by another variable "
     "(a name), by a function, or by a constant (a bool)."},
    {"cube", method(managerCube), kFast,
     "cube(dvars)\n--\n\nThe conjunction of the literals of a dict {name: bool}, or of the variables named by an "
     "iterable."},
    {"image", method(managerImage), kFast,
     "image(states, relation, pairs)\n--\n\nThe successors of states: exists current: states & relation, the "
     "next-state variables renamed to the current ones; pairs is a dict {current: next} of names."},
    {"preimage", method(managerPreimage), kFast,
     "preimage(states, relation, pairs)\n--\n\nThe predecessors of states: exists next: states (renamed to the "
     "next-state variables) & relation; pairs is a dict {current: next} of names."},
    {"constrain", method(managerConstrain), kFast,
     "constrain(u, care)\n--\n\nA function that agrees with u wherever care holds: the generalised cofactor."},
    {"restrict", method(managerRestrict), kFast,
     "restrict(u, care)\n--\n\nA function that agrees with u wherever care holds, on no variable u does not depend "
     "on."},
    {"reorder", method(managerReorder), kFast,
     "reorder(order=None)\n--\n\nWithout an order, sifts (each variable, each group as one block, moves to where "
     "the diagrams are smallest).  With one, gives the variables a new order: a dict {name: level} (of some or all "
     "of them; the others keep their order in the levels left) or a sequence of every name.  Every function stays "
     "what it is."},
    {"group", method(managerGroup), METH_FASTCALL,
     "group(*names)\n--\n\nKeeps the variables, at adjacent levels, together from now on in their present order: "
     "sifting moves them as one block, and an order that splits them is refused."},
    {"succ", managerSucc, METH_O,
     "succ(u)\n--\n\n(u.level, u.low, u.high): the level and the children of the node u points to, without u's "
     "complement; (number of variables, None, None) for a constant."},
    {"support", method(managerSupport), kFast,
     "support(u, as_levels=False)\n--\n\nThe names (or the levels) of the variables u depends on, as a set."},
    {"copy", method(managerCopy), kFast,
     "copy(u, other)\n--\n\nu as a function of the manager other, which declares the variables of u it lacks."},
    {"to_expr", managerToExpr, METH_O,
     "to_expr(u)\n--\n\nu as an expression that add_expr reads back (and reads the same in either convention of "
     "the operators' precedence)."},
    {"collect_garbage", managerCollectGarbage, METH_NOARGS,
     "collect_garbage()\n--\n\nFrees the nodes that no function holds now; never needed, since the session frees "
     "them itself when it needs the room (a later build of the same functions finds them again until then)."},
    {"_statistics", managerStatistics, METH_NOARGS, nullptr},
    {"_count_digits", managerCountDigits, METH_O, nullptr},
    {"_pick_path", managerPickPath, METH_O, nullptr},
    {"_node", managerNode, METH_O, nullptr},
    {"_functions", managerFunctions, METH_NOARGS, nullptr},
    {"_and_exist", method(managerAndExist), METH_FASTCALL, nullptr},
    {"_dot", managerDot, METH_O, nullptr},
    {"_saved", managerSaved, METH_O, nullptr},
    {"_load", method(managerLoad), METH_FASTCALL, nullptr},
    {"_json_nodes", managerJsonNodes, METH_O, nullptr},
    {"_build", method(managerBuild), METH_FASTCALL, nullptr},
    {"_adopt_order", managerAdoptOrder, METH_O, nullptr},
    {"_settings", managerSettings, METH_NOARGS, nullptr},
    {"_set_setting", method(managerSetSetting), METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The manager's weak references.
PyMemberDef managerMembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(ManagerObject, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// No entry has a setter, so assigning to any of these attributes raises AttributeError. vars and
// var_levels are two names for one getter.
PyGetSetDef managerGetSet[] = {
    {"closed", managerClosed, nullptr, "Whether close() has run.", nullptr},
    {"vars", managerVars, nullptr, "The variables, {name: level}, in the order of the levels.", nullptr},
    {"var_levels", managerVars, nullptr, "The variables, {name: level}, in the order of the levels.", nullptr},
    {"groups", managerGroups, nullptr,
     "The groups that hold a variable of the manager, each a tuple of its names from the root down.", nullptr},
    {"true", managerTrue, nullptr, "The constant true.", nullptr},
    {"false", managerFalse, nullptr, "The constant false.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// There is no Py_nb_bool here, so Python takes the truth of a manager from managerLength: one
// whose length is 0 is false in an if, and code that means "is there a manager" has to compare
// with None. There is no Py_tp_clear either, as managerTraverse reports nothing but the type.
PyType_Slot managerSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(managerNew)},
    {Py_tp_init, reinterpret_cast<void *>(managerInit)},
    {Py_tp_dealloc, reinterpret_cast<void *>(managerDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(managerTraverse)},
    {Py_tp_methods, managerMethods},
    {Py_tp_getset, managerGetSet},
    {Py_tp_members, managerMembers},
    {Py_sq_length, reinterpret_cast<void *>(managerLength)},
    {Py_sq_contains, reinterpret_cast<void *>(managerContains)},
    {Py_tp_doc, const_cast<char *>(
        "BDD(levels=None, *, block_size=None, ite_cache_size=None, memory_limit=None, growth=None)\n--\n\n"
        "A BDD manager: variables by name, and the functions over them, in a session of its own (its own order, "
        "memory limit, settings and statistics).  levels, a dict {name: level}, declares variables in that order.  "
        "The keywords are the session's: the node records it starts with (it grows as the diagrams grow), the "
        "bytes it may hold (0: four fifths of physical memory), and whether its tables grow; ite_cache_size is "
        "deprecated and ignored.  close() closes the manager and ends its session (as does the end of a with "
        "block, or its collection once nothing refers to it or its functions).")},
    {0, nullptr},
};

// The part before the last dot becomes __module__, so the type presents itself as BDD of vorna
// although it lives in vorna._vorna. BASETYPE is what allows the Python side to derive from it,
// and HAVE_GC requires the traverse slot above.
PyType_Spec managerShape = {"vorna.BDD", sizeof(ManagerObject), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, managerSlots};

// The text up to the "--" line of each docstring is parsed by Python into __text_signature__, so
// it must keep that exact form. let takes a tuple and a dict because its keywords are arbitrary
// variable names. __copy__ and __deepcopy__ share one function under METH_FASTCALL, which accepts
// any number of positional arguments: copy passes none and deepcopy passes its memo, which
// METH_NOARGS would refuse.
PyMethodDef functionMethods[] = {
    {"implies", functionImplies, METH_O, "implies(other)\n--\n\n~self | other"},
    {"equiv", functionEquiv, METH_O, "equiv(other)\n--\n\nself <-> other"},
    {"let", method(functionLet), METH_VARARGS | METH_KEYWORDS,
     "let(**definitions)\n--\n\nThe function with the variables named as keywords replaced, all at once: by "
     "another variable (a name), by a function, or by a constant (a bool)."},
    {"exist", method(functionExist), METH_FASTCALL, "exist(*names)\n--\n\nThere are values of the named variables for which it holds."},
    {"forall", method(functionForall), METH_FASTCALL, "forall(*names)\n--\n\nIt holds for every value of the named variables."},
    {"count", method(functionCount), kFast,
     "count(nvars=None)\n--\n\nThe number of satisfying assignments, exact: over the variables it depends on, or "
     "over nvars variables."},
    {"pick", method(functionPick), kFast,
     "pick(care_vars=None)\n--\n\nOne satisfying assignment as a dict {name: bool}, or None for false."},
    {"to_expr", method(functionToExpr), kFast, "to_expr()\n--\n\nThe function as an expression that add_expr reads back."},
    {"__copy__", method(functionSelf), METH_FASTCALL, nullptr},
    {"__deepcopy__", method(functionSelf), METH_FASTCALL, nullptr},
    {"__reduce__", method(functionReduce), kFast, nullptr},
    {"_repr_svg_", method(functionSvg), kFast, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Code that walks a diagram through these attributes has to carry the complement itself, since low
// and high leave out that of the edge above them. If f is negated and f.high is negated too, the
// two cancel: where f's variable is true, f equals the plain ite of f.high's own var, high and
// low.
PyGetSetDef functionGetSet[] = {
    {"var", functionVar, nullptr, "The name of the root's variable; None for a constant.", nullptr},
    {"level", functionLevel, nullptr, "The level of the root's variable; the number of variables for a constant.", nullptr},
    {"low", functionLow, nullptr,
     "The else child of the node the edge points to, without the edge's complement (None for a constant): the "
     "function is ite(var, high, low), or its negation when negated.", nullptr},
    {"high", functionHigh, nullptr,
     "The then child of the node the edge points to, without the edge's complement (None for a constant).", nullptr},
    {"negated", functionNegated, nullptr, "Whether the edge is complemented: the function is ~ite(var, high, low).",
     nullptr},
    {"support", functionSupport, nullptr, "The names of the variables the function depends on, as a set.", nullptr},
    {"dag_size", functionDagSize, nullptr, "The number of nodes, the terminal included.", nullptr},
    {"bdd", functionManager, nullptr, "The manager.", nullptr},
    {"ref", functionRef, nullptr,
     "The number of Function objects of the manager that hold this function, this one among them.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Python may call a binary slot such as functionAnd with the Function on either side, so the first
// operand cannot be assumed to be one. Comparison and hash are given together because a type that
// defines only the comparison becomes unhashable; functions that compare equal must hash equal to
// work as dict keys. With Py_nb_bool present, truth does not fall back on the length.
PyType_Slot functionSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(functionDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(functionTraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(functionClear)},
    {Py_nb_and, reinterpret_cast<void *>(functionAnd)},
    {Py_nb_or, reinterpret_cast<void *>(functionOr)},
    {Py_nb_xor, reinterpret_cast<void *>(functionXor)},
    {Py_nb_invert, reinterpret_cast<void *>(functionInvert)},
    {Py_nb_bool, reinterpret_cast<void *>(functionBool)},
    {Py_nb_int, reinterpret_cast<void *>(functionInt)},
    {Py_tp_richcompare, reinterpret_cast<void *>(functionCompare)},
    {Py_tp_hash, reinterpret_cast<void *>(functionHash)},
    {Py_mp_length, reinterpret_cast<void *>(functionLength)},
    {Py_tp_repr, reinterpret_cast<void *>(functionRepr)},
    {Py_tp_str, reinterpret_cast<void *>(functionStr)},
    {Py_tp_methods, functionMethods},
    {Py_tp_getset, functionGetSet},
    {Py_tp_doc, const_cast<char *>("A Boolean function of a vorna.BDD manager; made by its methods and by the "
                                   "operators ~ & | ^ on functions, never directly.")},
    {0, nullptr},
};

// Without BASETYPE the type cannot be subclassed; DISALLOW_INSTANTIATION makes vorna.Function()
// raise TypeError, and IMMUTABLETYPE refuses setting attributes on the type. Together they mean
// that Function objects come only from C++ code and have exactly this layout.
PyType_Spec functionShape = {"vorna.Function", sizeof(FunctionObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                                Py_TPFLAGS_IMMUTABLETYPE,
                            functionSlots};

// ===========================================================================
// The module
// ===========================================================================

PyMethodDef moduleMethods[] = {
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 tells Python that the module keeps its state in C globals, here functionType and
// managerType, and so does not support being initialised separately for several interpreters.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vorna._vorna",
                         "The extension module of the vorna package; import vorna instead.", -1, moduleMethods,
                         nullptr, nullptr, nullptr, nullptr};

// Makes a type from its spec, publishes it in the module under name, and returns a reference of
// the caller's own; null means failure with the Python error set.
PyObject *addType(PyObject *module, PyType_Spec *shape, const char *name) {
    PyObject *type = PyType_FromSpec(shape);
    if (type == nullptr) return nullptr;
    // PyType_FromSpec gave one reference and this adds a second: PyModule_AddObject takes over one
    // when it succeeds, and the other is returned.
    Py_INCREF(type);
    if (PyModule_AddObject(module, name, type) < 0) {
        // PyModule_AddObject takes nothing over when it fails, so both references are still held
        // here and both must go.
        Py_DECREF(type);
        Py_DECREF(type);
        return nullptr;
    }
    return type;  // a reference kept for the rest of the process
}

}  // namespace
}  // namespace vorna_python

// The name Python looks for: PyInit_ and the module's name, _vorna.
PyMODINIT_FUNC PyInit__vorna() {  // NOLINT(bugprone-reserved-identifier)
    using namespace vorna_python;
    PyObject *module = PyModule_Create(&moduleDef);
    if (module == nullptr) return nullptr;
    PyObject *function = addType(module, &functionShape, "Function");
    // The second type is attempted only if the first succeeded, so the Python error from the first
    // is not overwritten, and a null manager stands for either failure.
    PyObject *manager = function != nullptr ? addType(module, &managerShape, "BDD") : nullptr;
    if (manager == nullptr) {
        Py_DECREF(module);
        return nullptr;
    }
    // The globals are set only once both types exist, so a failed import leaves them as they were.
    // They hold the references returned by addType, not those of the module, so the types stay
    // alive even if their names are deleted from the module.
    functionType = reinterpret_cast<PyTypeObject *>(function);
    managerType = reinterpret_cast<PyTypeObject *>(manager);
    return module;
}
