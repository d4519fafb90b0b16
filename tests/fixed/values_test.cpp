#include <gtest/gtest.h>
#include "fixed/values.h"
TEST(values, placeholder) { EXPECT_EQ(to_fixed(0.5f, 15, 1), 16384); }
