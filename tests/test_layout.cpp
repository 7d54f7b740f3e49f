// The record layouts of the interface, as a C++ client sees them: the
// hand-written table of tests/support/record_layouts.h, which
// tests/layout_check.c checks for C as well, plus that every record is a
// plain C record.  A compile failure of this file is the test failing.
#include <cstddef>
#include <type_traits>

#include "vorna.h"

#if !defined(__x86_64__) || !defined(__LP64__)
#error "the layout below is the one of x86-64 Linux"
#endif

namespace {

template <class Field>
constexpr bool isByte = sizeof(Field) == 1 && std::is_integral_v<Field>;

}  // namespace

#define FIELD(record, field, offset, width)                                   \
    static_assert(offsetof(record, field) == (offset),                        \
                  #record "." #field " lies at offset " #offset);             \
    static_assert(sizeof(record::field) == (width),                           \
                  #record "." #field " is " #width " bytes wide")

#define RECORD(record, size, align)                                           \
    static_assert(sizeof(record) == (size), #record " is " #size " bytes");   \
    static_assert(alignof(record) == (align), #record " is aligned to " #align); \
    static_assert(std::is_standard_layout_v<record> &&                        \
                      std::is_trivially_copyable_v<record>,                   \
                  #record " is a plain C record")

#define FIELD_TYPE(record, field, type)                                       \
    static_assert(std::is_same_v<decltype(record::field), type>,              \
                  #record "." #field " has type " #type)

#define BYTE_FIELD(record, field)                                             \
    static_assert(isByte<decltype(record::field)>, #record "." #field " is a byte")

#define OBJECT_TYPE(object, type)                                             \
    static_assert(std::is_same_v<decltype(object), type>, #object " has type " #type)

#include "record_layouts.h"
