/*
 * Checks the number helpers of numeric.hpp: float-to-integer conversion that saturates, rounding,
 * maximum, minimum and clamping around NaN, and fixed-decimal text. The tests share only
 * constants, so they can run in any order. Most walk a table of inputs and expected results, with
 * SCOPED_TRACE naming the row that fails. Results are compared exactly, without a tolerance; NaN
 * results go through std::isnan instead, because NaN compares unequal even to itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "numeric.hpp"

namespace tonewright {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

template <typename T>
struct ConvertCase {
    // Held as float, so sources of type double need a test of their own.
    float value;
    T expected;
};

// Callers must name T, since it cannot be deduced from nested braces.
template <typename T>
void expect_trunc(std::initializer_list<ConvertCase<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value);
        EXPECT_EQ(trunc_saturating<T>(c.value), c.expected);
    }
}

template <typename T>
void expect_round(std::initializer_list<ConvertCase<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value);
        EXPECT_EQ(round_saturating<T>(c.value), c.expected);
    }
}

// Both -0.9 and 255.99 truncate into the range, so 256 is the first float here that really
// saturates.
TEST(TruncSaturating, UnsignedTargetsGiveZeroOrTheMaximumOutsideTheRange) {
    expect_trunc<std::uint8_t>({
        {nan_f, 0}, {-inf_f, 0}, {-1.0f, 0}, {-0.9f, 0}, {0.0f, 0}, {0.99f, 0},
        {1.0f, 1}, {254.9f, 254}, {255.0f, 255}, {255.99f, 255}, {256.0f, 255},
        {1e30f, 255}, {inf_f, 255},
    });
    // Floats just below 2^32 are 256 apart, hence 4294967040. The maximum 4294967295 itself
    // becomes 2^32 as a float, so a bound check that lets values equal to the converted maximum
    // through would reach an out-of-range cast, which is undefined.
    expect_trunc<std::uint32_t>({
        // The largest float below 2^32 fits exactly; 2^32 itself does not.
        {4294967040.0f, 4294967040u}, {4294967296.0f, 4294967295u}, {-3.5f, 0u},
    });
    // The same edge at 2^64, where the float below is 2^40 less.
    expect_trunc<std::uint64_t>({
        {18446742974197923840.0f, 18446742974197923840u},
        {18446744073709551616.0f, std::numeric_limits<std::uint64_t>::max()},
    });
}

TEST(TruncSaturating, SignedTargetsTruncateTowardZeroAndSaturateBothWays) {
    constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
    // The two ends differ: -2^31 is exactly a float and in range, while 2^31 is one past the
    // maximum. The neighbouring floats are 128 below 2^31 and 256 beyond -2^31.
    expect_trunc<std::int32_t>({
        {nan_f, 0}, {-2.9f, -2}, {2.9f, 2}, {-0.5f, 0},
        {2147483520.0f, 2147483520}, {2147483648.0f, i32_max}, {1e20f, i32_max},
        {inf_f, i32_max}, {-2147483648.0f, i32_min}, {-2147483904.0f, i32_min},
        {-inf_f, i32_min},
    });
    constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
    expect_trunc<std::int64_t>({
        {9223371487098961920.0f, 9223371487098961920}, {9223372036854775808.0f, i64_max},
        {-9223372036854775808.0f, i64_min}, {-1e30f, i64_min}, {nan_f, 0},
    });
}

TEST(TruncSaturating, AcceptsDoubleSources) {
    EXPECT_EQ(trunc_saturating<std::uint32_t>(4294967295.9), 4294967295u);
    EXPECT_EQ(trunc_saturating<std::uint32_t>(4294967296.0), 4294967295u);
    // The fraction is cut off first, so this is still the minimum. It is written as a subtraction
    // because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(trunc_saturating<std::int32_t>(-2147483648.9), -2147483647 - 1);
    EXPECT_EQ(trunc_saturating<std::uint64_t>(std::nan("")), 0u);
}

TEST(RoundSaturating, RoundsHalvesAwayFromZeroBeforeSaturating) {
    expect_round<std::int32_t>({
        {2.5f, 3}, {-2.5f, -3}, {0.5f, 1}, {-0.5f, -1}, {1.4999999f, 1},
        // Adding 0.5 and truncating would give 1 here.
        {0.49999997f, 0},
        {nan_f, 0}, {inf_f, std::numeric_limits<std::int32_t>::max()},
    });
    // Rounding comes before the range check: 254.5 becomes 255 and fits, while 255.5 becomes 256
    // and saturates.
    expect_round<std::uint8_t>({
        {254.5f, 255}, {255.4f, 255}, {255.5f, 255}, {-0.4f, 0}, {-2.5f, 0},
        {nan_f, 0}, {1e10f, 255},
    });
}

TEST(RoundHalfAway, RoundsHalvesAwayFromZero) {
    struct Case {
        float value;
        float expected;
    };
    // From 2^23 = 8388608 up, floats have no fraction. Adding 0.5 to 8388609 would tie and land on
    // 8388610, so such values must pass through unchanged.
    const Case cases[] = {
        {2.5f, 3.0f}, {-2.5f, -3.0f}, {3.5f, 4.0f}, {-1.5f, -2.0f}, {1.4f, 1.0f},
        // The largest float below one half: mingw-w64's roundf gives 1 here.
        {0.49999997f, 0.0f}, {-0.49999997f, 0.0f}, {0.5f, 1.0f}, {-0.5f, -1.0f},
        // The last halves, and floats too large to have a fraction.
        {8388607.5f, 8388608.0f}, {-8388607.5f, -8388608.0f}, {8388609.0f, 8388609.0f},
        {1e30f, 1e30f}, {inf_f, inf_f}, {-inf_f, -inf_f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Negative zero equals 0.0f here, so the sign of a zero result is not checked.
        EXPECT_EQ(round_half_away(c.value), c.expected);
    }
    EXPECT_TRUE(std::isnan(round_half_away(nan_f)));
}

TEST(MaxIgnoringNan, StartsFromZeroAndSkipsNan) {
    struct Case {
        const char* name;
        std::vector<float> values;
        float expected;
    };
    // NaN stands first, between and last, because comparisons with NaN are false and the outcome
    // can depend on operand order.
    const Case cases[] = {
        {"empty", {}, 0.0f},
        {"all negative", {-1.0f, -0.5f}, 0.0f},
        {"nan around the maximum", {nan_f, 3.0f, nan_f, 2.0f}, 3.0f},
        {"only nan", {nan_f, nan_f}, 0.0f},
        {"nan last", {1.5f, nan_f}, 1.5f},
        {"infinity", {2.0f, inf_f}, inf_f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(max_ignoring_nan(c.values), c.expected);
    }
}

TEST(NanOtherMinMax, NanOperandYieldsTheOtherOperand) {
    struct Case {
        float a;
        float b;
        float max;
        float min;
    };
    // NaN is tried on each side, as an implementation by plain comparison may handle only one.
    const Case cases[] = {
        {nan_f, 2.0f, 2.0f, 2.0f},
        {2.0f, nan_f, 2.0f, 2.0f},
        {-1.0f, 0.0f, 0.0f, -1.0f},
        {3.0f, -inf_f, 3.0f, -inf_f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(max_nan_other(c.a, c.b), c.max);
        EXPECT_EQ(min_nan_other(c.a, c.b), c.min);
    }
    EXPECT_TRUE(std::isnan(max_nan_other(nan_f, nan_f)));
}

TEST(ClampFloat, ClampsToTheBoundsAndKeepsNan) {
    EXPECT_EQ(clamp_float(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_float(2.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_float(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(clamp_float(-inf_f, 20.0f, 400.0f), 20.0f);
    // NaN is neither below nor above a bound, so clamping does not guarantee a result within the
    // bounds.
    EXPECT_TRUE(std::isnan(clamp_float(nan_f, 0.0f, 1.0f)));
}

TEST(FormatFixed, RoundsTheExactValueWithTiesToEven) {
    struct Case {
        float value;
        int decimals;
        const char* expected;
    };
    // Ties go to the even digit, unlike round_half_away: 2.5 gives "2" here but 3 there.
    const Case cases[] = {
        // 0.125 and 0.375 are exact ties.
        {0.125f, 2, "0.12"},
        {0.375f, 2, "0.38"},
        {-0.125f, 2, "-0.12"},
        {2.5f, 0, "2"},
        {3.5f, 0, "4"},
        // 120.35f is 120.349998..., which still rounds up.
        {120.35f, 2, "120.35"},
        // 0.1f is 0.100000001490116..., not 0.1.
        {0.1f, 10, "0.1000000015"},
        {-1.5f, 1, "-1.5"},
        {-3.14159f, 3, "-3.142"},
        {0.0f, 3, "0.000"},
        {120.0f, 1, "120.0"},
        {1e10f, 1, "10000000000.0"},
        {340282346638528859811704183484516925440.0f, 0,
         "340282346638528859811704183484516925440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.expected);
    }
}

// The longest text here has a sign, 39 digits, a point and 100 decimals: 141 characters. The
// largest float is a whole number, so its decimals are all zeros.
TEST(FormatFixed, HandlesManyDecimalsOfTheLargestFloat) {
    const std::string expected =
        "340282346638528859811704183484516925440." + std::string(100, '0');
    EXPECT_EQ(format_fixed(std::numeric_limits<float>::max(), 100), expected);
    EXPECT_EQ(format_fixed(-std::numeric_limits<float>::max(), 100), "-" + expected);
}

}  // namespace
}  // namespace tonewright
