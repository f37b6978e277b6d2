// A GoogleTest program that ends with status 0 in the middle of its case, as code under test
// that calls exit() would: its CTest run must fail (cmake/test-programs.cmake).
#include <gtest/gtest.h>

#include <cstdlib>

TEST(EndsEarly, BeforeItsTotals)
{
    std::exit(0);
}
