/*
 * Checks that the version call returns the buffer it was given.
 */
#include "pexilar30.h"
#include <gtest/gtest.h>
TEST(Smoke, Version) { char b[20]; EXPECT_EQ(_PX3GetLibVersion(b), b); }
