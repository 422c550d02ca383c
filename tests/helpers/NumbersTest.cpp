// Numbers in text: infinity, tolerant comparison, points and integers with a default.
#include <gtest/gtest.h>
#include "imath.h"
#include <cmath>
#include <limits>

namespace {

// The tolerance has a fixed part near zero, so 1e-300 equals 2e-300, and a relative part
// elsewhere. At 1e20 neighbouring doubles are 16384 apart, so adding 1e6 moves about 61 steps and
// counts as different. The 2^60 pair is one step apart and is tried both ways round, so the result
// must not depend on argument order.
TEST(Numbers, TolerantComparison)
{
    struct Case {
        double a, b;
        int equal;
    } cases[] = {
        {0.1 + 0.2, 0.3, 1},
        {1e-300, 2e-300, 1},
        {1.0, 1.0 + 1e-12, 0},
        {std::ldexp(1.0, 60), std::nextafter(std::ldexp(1.0, 60), 0.0), 1},
        {std::nextafter(std::ldexp(1.0, 60), 0.0), std::ldexp(1.0, 60), 1},
        {1e20, 1e20 + 1e6, 0},
        {-1.0, 1.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(realeq(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(realcmp(1, 2), -1);
    EXPECT_EQ(realcmp(2, 1), 1);
    EXPECT_EQ(realcmp(5, 5), 0);
}

TEST(Numbers, RealsWithInfinityAndNotANumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(wtofinf(L"-1.#INF"), -inf);
    EXPECT_EQ(wtofinf(L"1.#inf"), inf);
    // The run-time's texts of not-a-number read back as NaN, not as the 1 before the '#'.
    for (const char* nan : {"1.#IND", "-1.#IND", "1.#QNAN", " -1.#QNAN", "1.#SNAN"})
        EXPECT_TRUE(std::isnan(atofinf(nan))) << nan;
    EXPECT_TRUE(std::isnan(wtofinf(L"-1.#IND")));
    EXPECT_EQ(atofinf("2.5"), 2.5);
    EXPECT_EQ(atofinf(nullptr), 0.0);
}

TEST(Numbers, Points)
{
    double p[3];
    int dim = 0;
    EXPECT_EQ(atopoint(p, "1,2", &dim), 1);
    EXPECT_EQ(dim, 2);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_EQ(atopoint(p, "5", &dim), 0);
    EXPECT_EQ(dim, 2);
    EXPECT_EQ(atopoint(p, " 1.5, 2\t3 ", &dim), 1);
    EXPECT_EQ(dim, 3);
    EXPECT_EQ(p[2], 3.0);
    // The dimension is read as well as written. With 0 on entry a lone "5" is a one-dimensional
    // point, while with 2 on entry, or with no dimension pointer, the same text is refused.
    dim = 0;
    EXPECT_EQ(wtopoint(p, L"5", &dim), 1);
    EXPECT_EQ(dim, 1);
    EXPECT_EQ(wtopoint(p, L"5", nullptr), 0);
    // A failed parse must leave the caller's dimension as it was.
    dim = 9;
    EXPECT_EQ(wtopoint(p, L"", &dim), 0);
    EXPECT_EQ(dim, 9);
}

TEST(Numbers, IntegersWithDefault)
{
    EXPECT_EQ(atol("abc", 7L), 7);
    EXPECT_EQ(atol("0", 7L), 0);
    EXPECT_EQ(atol("-3", 7L), -3);
    EXPECT_EQ(atol(static_cast<const char*>(nullptr), 7L), 7);
    EXPECT_EQ(atol(L"42x", 7L), 42);
    EXPECT_EQ(atos(L"x", short(4)), 4);
    // 256 is one past the largest byte, so the default comes back instead of a wrapped 0.
    EXPECT_EQ(atob(L"256", 9), 9);
    EXPECT_EQ(atob(L"255", 9), 255);
}

} // namespace
