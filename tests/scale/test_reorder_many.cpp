// Automatic reordering with many variables ends, at scale: a conjunction
// and a parity of 400,000 variables (tests/support/many_variables.h).
#include <gtest/gtest.h>

#include "many_variables.h"

namespace {

TEST(CppScale, AConjunctionAndAParityOf400000VariablesWithReordering) { vorna_test::expectManyVariablesEnd(400000); }

}  // namespace
