// RUNNING_ON_VALGRIND: nonzero when the test runs under valgrind, whose own
// memory counts against the address-space limits some tests set; 0 where
// valgrind's header is not installed.
#ifndef VORNA_TESTS_UNDER_VALGRIND_H
#define VORNA_TESTS_UNDER_VALGRIND_H

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#ifndef RUNNING_ON_VALGRIND
#define RUNNING_ON_VALGRIND 0
#endif

#endif
