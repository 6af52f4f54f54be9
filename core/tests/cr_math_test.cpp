// The core's correctly rounded float functions. The proof is the exhaustive
// run of tools/crmath over all 2^32 inputs of each function; these tests keep
// a fast subset of it in the suite: the special values, the inputs closest to
// a halfway point between two floats (found by that run, with the results it
// computed with MPFR), and a million spread inputs per function against the C
// library's long double functions wherever those decide the rounding.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "cr_math.hpp"

namespace tonewright {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();
constexpr float min_subnormal = 0x1p-149f;
constexpr float max_float = std::numeric_limits<float>::max();

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
float float_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }

enum class Fn { log, exp2, cos, sin };

float ours(Fn f, float x) {
    switch (f) {
        case Fn::log: return cr_logf(x);
        case Fn::exp2: return cr_exp2f(x);
        case Fn::cos: return cr_cosf(x);
        case Fn::sin: return cr_sinf(x);
    }
    return 0.0f;
}

const char* name(Fn f) {
    switch (f) {
        case Fn::log: return "logf";
        case Fn::exp2: return "exp2f";
        case Fn::cos: return "cosf";
        case Fn::sin: return "sinf";
    }
    return "?";
}

/// Equal bits, or both NaN.
::testing::AssertionResult same_float(float got, float expected) {
    if (std::isnan(expected) ? std::isnan(got) : bits_of(got) == bits_of(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", expected " << expected;
}

struct Case {
    Fn f;
    float x;
    float expected;
};

TEST(CrMath, SpecialValuesBehaveAsTheCFunctions) {
    const Case cases[] = {
        // Logarithm: poles, the negative half, the ends of the range.
        {Fn::log, 0.0f, -inf_f}, {Fn::log, -0.0f, -inf_f}, {Fn::log, 1.0f, 0.0f},
        {Fn::log, -1.0f, nan_f}, {Fn::log, -min_subnormal, nan_f}, {Fn::log, -inf_f, nan_f},
        {Fn::log, inf_f, inf_f}, {Fn::log, nan_f, nan_f},
        {Fn::log, min_subnormal, -0x1.9d1da0p+6f},       // -149 ln 2
        {Fn::log, 0x1p-126f, -0x1.5d58a0p+6f},           // the smallest normal
        {Fn::log, max_float, 0x1.62e430p+6f},
        {Fn::log, 2.0f, 0x1.62e430p-1f},
        {Fn::log, 0x1.000002p+0f, 0x1.fffffep-24f},      // just above 1
        {Fn::log, 0x1.fffffep-1f, -0x1.000000p-24f},     // just below 1
        // Base-2 exponential: exact powers, overflow, the subnormals, underflow.
        {Fn::exp2, 0.0f, 1.0f}, {Fn::exp2, -0.0f, 1.0f}, {Fn::exp2, 1.0f, 2.0f},
        {Fn::exp2, -1.0f, 0.5f}, {Fn::exp2, 127.0f, 0x1p127f}, {Fn::exp2, -126.0f, 0x1p-126f},
        {Fn::exp2, -149.0f, min_subnormal}, {Fn::exp2, -140.0f, 0x1p-140f},
        {Fn::exp2, -140.5f, 0x1.6ap-141f},              // 362.04 units of 2^-149
        {Fn::exp2, 0x1.fffffep+6f, 0x1.ffff4ep+127f},    // the largest float below 128
        {Fn::exp2, 128.0f, inf_f}, {Fn::exp2, 1e10f, inf_f}, {Fn::exp2, inf_f, inf_f},
        {Fn::exp2, -0x1.2ap+7f, min_subnormal},          // -149.0... rounds up to it
        {Fn::exp2, -0x1.2bfffep+7f, min_subnormal},      // just above -150
        {Fn::exp2, -150.0f, 0.0f},                       // exactly half of it: ties to even
        {Fn::exp2, -151.0f, 0.0f}, {Fn::exp2, -inf_f, 0.0f}, {Fn::exp2, nan_f, nan_f},
        {Fn::exp2, 0x1p-30f, 1.0f}, {Fn::exp2, -0x1p-30f, 1.0f},
        // Cosine and sine: zeros, tiny and huge arguments, the infinities.
        {Fn::cos, 0.0f, 1.0f}, {Fn::cos, -0.0f, 1.0f}, {Fn::cos, min_subnormal, 1.0f},
        {Fn::cos, 0x1.fffffep-13f, 1.0f}, {Fn::cos, inf_f, nan_f}, {Fn::cos, -inf_f, nan_f},
        {Fn::cos, nan_f, nan_f}, {Fn::cos, 0x1p-12f, 1.0f},
        {Fn::cos, max_float, 0x1.b4bf2cp-1f}, {Fn::cos, 0x1p100f, 0x1.f4eb40p-2f},
        {Fn::cos, 0x1.921fb6p+0f, -0x1.777a5cp-25f},    // the float nearest pi / 2
        {Fn::sin, 0.0f, 0.0f}, {Fn::sin, -0.0f, -0.0f}, {Fn::sin, min_subnormal, min_subnormal},
        {Fn::sin, -min_subnormal, -min_subnormal}, {Fn::sin, 0x1.fffffep-13f, 0x1.fffffep-13f},
        {Fn::sin, 0x1p-12f, 0x1p-12f}, {Fn::sin, 1e-3f, 0x1.0624dcp-10f},
        {Fn::sin, max_float, -0x1.0b3366p-1f}, {Fn::sin, -max_float, 0x1.0b3366p-1f},
        {Fn::sin, 0x1p100f, -0x1.be8edap-1f},
        {Fn::sin, 0x1.921fb6p+1f, -0x1.777a5cp-24f},    // the float nearest pi
        {Fn::sin, inf_f, nan_f}, {Fn::sin, -inf_f, nan_f}, {Fn::sin, nan_f, nan_f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << name(c.f) << std::hexfloat << " of " << c.x);
        EXPECT_TRUE(same_float(ours(c.f, c.x), c.expected));
    }
}

struct HardCase {
    std::uint32_t input;
    std::uint32_t result;
};

// The inputs whose exact value lies within 2^-50 (relative) of a point
// halfway between two floats, with their correct results, as the exhaustive
// run wrote them (crmath_check --hard); the inputs on which the double
// evaluation rounds the wrong way are among them or in the exception tables.
#include "cr_math_hard_cases.inc"

TEST(CrMath, InputsNearestToAHalfwayPointRoundCorrectly) {
    const struct {
        Fn f;
        std::span<const HardCase> cases;
    } tables[] = {
        {Fn::log, hard_logf}, {Fn::exp2, hard_exp2f}, {Fn::cos, hard_cosf}, {Fn::sin, hard_sinf},
    };
    for (const auto& table : tables) {
        EXPECT_GT(table.cases.size(), 0u);
        for (const HardCase& c : table.cases) {
            SCOPED_TRACE(::testing::Message() << name(table.f) << std::hex << " of 0x" << c.input);
            EXPECT_TRUE(same_float(ours(table.f, float_of(c.input)), float_of(c.result)));
        }
    }
}

/// The float nearest to f(x) by the C library's long double function, or
/// nothing where the long double value, trusted to 2^-50, does not decide it.
/// For cos and sin the trust also allows an absolute error of |x| 2^-60: some
/// C libraries reduce the argument with only 66 bits of pi, so their large
/// arguments are left to the hard cases and the exhaustive run.
std::optional<float> long_double_reference(Fn f, float x) {
    const long double xl = x;
    long double r = 0.0L;
    switch (f) {
        case Fn::log: r = std::log(xl); break;
        case Fn::exp2: r = std::exp2(xl); break;
        case Fn::cos: r = std::cos(xl); break;
        case Fn::sin: r = std::sin(xl); break;
    }
    if (r == 0.0L || std::isinf(r) || std::isnan(r)) return static_cast<float>(r);
    long double margin = std::fabs(r) * 0x1p-50L;
    if (f == Fn::cos || f == Fn::sin) margin += std::fabs(xl) * 0x1p-60L;
    const float below = static_cast<float>(r - margin);
    const float above = static_cast<float>(r + margin);
    if (bits_of(below) != bits_of(above)) return std::nullopt;
    return below;
}

TEST(CrMath, SpreadInputsMatchTheLongDoubleReference) {
    // About a million inputs per function, spread over all 2^32 bit patterns
    // (a prime step, so every exponent and many mantissa patterns come up).
    constexpr std::uint64_t step = 4093;
    for (Fn f : {Fn::log, Fn::exp2, Fn::cos, Fn::sin}) {
        SCOPED_TRACE(name(f));
        std::uint64_t checked = 0;
        std::uint64_t undecided = 0;
        int failures = 0;
        for (std::uint64_t i = 17; i < (std::uint64_t{1} << 32); i += step) {
            const float x = float_of(static_cast<std::uint32_t>(i));
            if (std::isnan(x)) continue;
            const std::optional<float> expected = long_double_reference(f, x);
            if (!expected) {
                ++undecided;
                continue;
            }
            ++checked;
            const float got = ours(f, x);
            if (!same_float(got, *expected) && ++failures <= 10) {
                ADD_FAILURE() << std::hexfloat << name(f) << " of " << x << ": got " << got << ", expected "
                              << *expected;
            }
        }
        EXPECT_EQ(failures, 0);
        EXPECT_GT(checked, 600000u) << undecided << " undecided";
        // Only inputs within 2^-50 of a halfway point are left undecided
        // (about one in 2^25), except the large arguments of cos and sin.
        if (f == Fn::log || f == Fn::exp2) {
            EXPECT_LT(undecided, 10u);
        }
    }
}

TEST(CrMath, SpanGivesTheScalarBitsInEveryLane) {
    // Inputs of every kind in every lane position and for every tail length:
    // the span takes eight lanes at a time and must fall back per lane.
    const float kinds[] = {1.0f, 0.0f, -0.0f, -1.0f, nan_f, inf_f, -inf_f, min_subnormal,
                           0x1p-126f, max_float, 0x1.000002p+0f, 0x1.fffffep-1f, 3.5f, 1e-30f,
                           0x1.827a74p-7f};
    std::vector<float> in;
    for (int i = 0; i < 200; ++i) {
        in.push_back(kinds[static_cast<std::size_t>(i * 7 + i / 15) % std::size(kinds)]);
    }
    // And many ordinary arguments, as the frame loop passes them.
    for (std::uint32_t u = 0x3F800000u; u < 0x47000000u; u += 977) in.push_back(float_of(u));
    for (std::size_t length = 0; length <= in.size(); length += length < 40 ? 1 : 4099) {
        SCOPED_TRACE(length);
        std::vector<float> out(length, 12345.0f);
        cr_logf_span(in.data(), out.data(), length);
        std::vector<float> same_place(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(length));
        cr_logf_span(same_place.data(), same_place.data(), length);
        int failures = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const float expected = cr_logf(in[i]);
            if ((!same_float(out[i], expected) || !same_float(same_place[i], expected)) && ++failures <= 10) {
                ADD_FAILURE() << std::hexfloat << "lane " << i << " of " << in[i] << ": " << out[i] << ", "
                              << same_place[i] << ", expected " << expected;
            }
        }
    }
}

}  // namespace
}  // namespace tonewright
