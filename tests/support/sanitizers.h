// Which sanitizer the test program is built with, for the tests that skip
// themselves under one: g++ defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang answers __has_feature.  Each macro is 1 or 0,
// so that it serves in #if and in if alike.
//   VORNA_TEST_ASAN       AddressSanitizer
//   VORNA_TEST_TSAN       ThreadSanitizer
//   VORNA_TEST_SANITIZED  either: an allocator, shadow memory and address
//                         space reserved by the runtime, not the program's
#ifndef VORNA_TESTS_SANITIZERS_H
#define VORNA_TESTS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define VORNA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_TEST_ASAN 1
#endif
#endif
#ifndef VORNA_TEST_ASAN
#define VORNA_TEST_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define VORNA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORNA_TEST_TSAN 1
#endif
#endif
#ifndef VORNA_TEST_TSAN
#define VORNA_TEST_TSAN 0
#endif

#define VORNA_TEST_SANITIZED (VORNA_TEST_ASAN || VORNA_TEST_TSAN)

#endif
