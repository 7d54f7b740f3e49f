// Automatic reordering with many variables ends: a conjunction and a
// parity of 100,000 variables (tests/support/many_variables.h; the scale
// program takes 400,000).
#include <gtest/gtest.h>

#include "many_variables.h"

namespace {

TEST(CppReorderMany, AConjunctionAndAParityOf100000Variables) { vorna_test::expectManyVariablesEnd(100000); }

}  // namespace
