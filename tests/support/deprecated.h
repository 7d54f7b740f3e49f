// deprecated.h - code that exercises the C++ layer's deprecated calls on
// purpose (they stay supported) goes between these two lines, so that the
// rest of the build still reports every use of them.
#ifndef VORNA_TEST_DEPRECATED_H
#define VORNA_TEST_DEPRECATED_H

#define VORNA_ALLOW_DEPRECATED_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define VORNA_ALLOW_DEPRECATED_END _Pragma("GCC diagnostic pop")

#endif  // VORNA_TEST_DEPRECATED_H
