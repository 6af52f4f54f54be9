#include "cr_math.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

// How the four functions work.
//
// Each one reduces its argument exactly, evaluates a table value and a short
// polynomial in double precision, and rounds that double y to float once. The
// steps are plain IEEE double operations in a fixed order (the build forbids
// contraction into fused multiply-add), so y has the same bits on every
// x86-64 machine and compiler. The error of y is a few units in its last
// place (2^-53 relative each); the bound for each function is noted at its
// code. Rounding y to float therefore gives the correctly rounded result
// unless the exact value lies within that error of a point halfway between
// two floats. Such a y has low bits (the 29 that the rounding to float drops)
// close to 0x10000000, which one integer comparison finds. Those rare inputs
// are looked up in a short table of exceptions: the inputs that a run over
// all 2^32 floats against a higher-precision reference found rounded the
// wrong way (tools/crmath). An input in the table gives its recorded result;
// every other input gives the rounding of y, which that same run proved
// correct.
//
// The tables below were computed by tools/crmath/make_tables.py.

namespace tonewright {
namespace {

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
float float_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }
double double_of(std::uint64_t bits) { return std::bit_cast<double>(bits); }

/// 2^e as a double, for -1022 <= e <= 1023.
double power_of_two(int e) {
    return double_of(static_cast<std::uint64_t>(1023 + e) << 52);
}

struct Exception {
    std::uint32_t input;   ///< bits of the argument
    std::uint32_t result;  ///< bits of the correctly rounded result
};

/// Half the width, in units of y's last place, of the band around a halfway
/// point where y is not trusted. At least ten times each function's error bound.
constexpr std::uint64_t halfway_band = 32;

/// True when the double y may lie on the wrong side of a point halfway
/// between two normal floats.
bool near_halfway(double y) {
    const std::uint64_t dropped = bits_of(y) & 0x1FFFFFFFu;
    return dropped - (0x10000000u - halfway_band) <= 2 * halfway_band;
}

/// The recorded result for `input`, or y rounded to float.
float from_exceptions(std::span<const Exception> table, std::uint32_t input, double y) {
    const auto found = std::lower_bound(table.begin(), table.end(), input,
                                        [](const Exception& e, std::uint32_t v) { return e.input < v; });
    if (found != table.end() && found->input == input) return float_of(found->result);
    return static_cast<float>(y);
}

/// y rounded to a normal float, with the exceptions consulted near a halfway point.
float round_to_float(std::span<const Exception> table, std::uint32_t input, double y) {
    if (near_halfway(y)) return from_exceptions(table, input, y);
    return static_cast<float>(y);
}

// ---------------------------------------------------------------------------
// Logarithm
//
// x = 2^k z with z in [0.6973, 1.3945) (the floats from 0x3F328000 up to
// twice that), which keeps |ln z| below ln 2 / 2 and so avoids cancellation
// between k ln 2 and ln z. The top 7 bits of z's offset mantissa pick one of
// 128 subintervals and a value invc near 1 / z there, rounded to 24 bits so
// that r = z * invc - 1 is exact (|r| < 2^-8 + 2^-23). Then
//   ln x = k ln2 + (-ln invc) + ln(1 + r),
// with ln(1 + r) = r + r^2 p(r), p the Taylor series to r^7 (truncation below
// 2^-59 relative). The subinterval around 1 has invc = 1 and -ln invc = 0, so
// near 1 the result is r + r^2 p(r) with no cancellation at all. ln 2 is split
// so that k * ln2_hi is exact. Error of y: below 3 units in its last place.

struct LogEntry {
    double invc;
    double neg_log_invc;
};

constexpr LogEntry log_table[128] = {
    {0x1.6e1f760000000p+0, -0x1.6e60ec72f196ap-2}, {0x1.6c16c20000000p+0, -0x1.68ac8589c6a0fp-2},
    {0x1.6a13ce0000000p+0, -0x1.6300334baac3cp-2}, {0x1.6816820000000p+0, -0x1.5d5bdfa595f2ap-2},
    {0x1.661ec60000000p+0, -0x1.57bf73648d1f4p-2}, {0x1.642c860000000p+0, -0x1.522ae1b38a3d5p-2},
    {0x1.623fa80000000p+0, -0x1.4c9e0b8172c37p-2}, {0x1.6058160000000p+0, -0x1.4718dc171c41bp-2},
    {0x1.5e75bc0000000p+0, -0x1.419b438d5e8c4p-2}, {0x1.5c98820000000p+0, -0x1.3c2525533317bp-2},
    {0x1.5ac0560000000p+0, -0x1.36b67563e110fp-2}, {0x1.58ed240000000p+0, -0x1.314f20fd35cd3p-2},
    {0x1.571ed40000000p+0, -0x1.2bef087dc9353p-2}, {0x1.5555560000000p+0, -0x1.269623134db8ap-2},
    {0x1.5390940000000p+0, -0x1.21445520eb8cfp-2}, {0x1.51d07e0000000p+0, -0x1.1bf99425a6b8cp-2},
    {0x1.5015020000000p+0, -0x1.16b5ced2cfb6bp-2}, {0x1.4e5e0a0000000p+0, -0x1.1178e6c27e478p-2},
    {0x1.4cab880000000p+0, -0x1.0c42d516162dfp-2}, {0x1.4afd6a0000000p+0, -0x1.071385f4d5862p-2},
    {0x1.49539e0000000p+0, -0x1.01eae4aa6c690p-2}, {0x1.47ae140000000p+0, -0x1.f991c3cb3b370p-3},
    {0x1.460cbc0000000p+0, -0x1.ef5adb2dcffdcp-3}, {0x1.446f860000000p+0, -0x1.e530edde7100ep-3},
    {0x1.42d6620000000p+0, -0x1.db13d8bd4893bp-3}, {0x1.4141420000000p+0, -0x1.d10383e655e65p-3},
    {0x1.3fb0140000000p+0, -0x1.c6ffbc8f00f71p-3}, {0x1.3e22cc0000000p+0, -0x1.bd0874c3bd8abp-3},
    {0x1.3c995a0000000p+0, -0x1.b31d83a5bce39p-3}, {0x1.3b13b20000000p+0, -0x1.a93ed8c8ad9cap-3},
    {0x1.3991c20000000p+0, -0x1.9f6c3b808964cp-3}, {0x1.3813820000000p+0, -0x1.95a5b2ef70165p-3},
    {0x1.3698e00000000p+0, -0x1.8beb03b38fe73p-3}, {0x1.3521d00000000p+0, -0x1.823c18551a3bep-3},
    {0x1.33ae460000000p+0, -0x1.7898da4444c6fp-3}, {0x1.323e340000000p+0, -0x1.6f01247756aaap-3},
    {0x1.30d1900000000p+0, -0x1.6574eb68c133ap-3}, {0x1.2f684c0000000p+0, -0x1.5bf407b543db1p-3},
    {0x1.2e025c0000000p+0, -0x1.527e5e2a1b58dp-3}, {0x1.2c9fb40000000p+0, -0x1.4913d2733b540p-3},
    {0x1.2b404a0000000p+0, -0x1.3fb454c9928adp-3}, {0x1.29e4120000000p+0, -0x1.365fc6c159004p-3},
    {0x1.288b020000000p+0, -0x1.2d16169868118p-3}, {0x1.27350c0000000p+0, -0x1.23d715e49c1f7p-3},
    {0x1.25e2280000000p+0, -0x1.1aa2bea23f6fcp-3}, {0x1.24924a0000000p+0, -0x1.1178ee227e458p-3},
    {0x1.2345680000000p+0, -0x1.08598e99e39fcp-3}, {0x1.21fb780000000p+0, -0x1.fe89129dbd565p-4},
    {0x1.20b4700000000p+0, -0x1.ec738d30a10e3p-4}, {0x1.1f70480000000p+0, -0x1.da727838446a0p-4},
    {0x1.1e2ef40000000p+0, -0x1.c885845bc4b1ap-4}, {0x1.1cf06a0000000p+0, -0x1.b6ac7c9ad5ad1p-4},
    {0x1.1bb4a40000000p+0, -0x1.a4e763cb1bc38p-4}, {0x1.1a7b960000000p+0, -0x1.9335e4d594988p-4},
    {0x1.1945380000000p+0, -0x1.8197e2740e3f0p-4}, {0x1.1811820000000p+0, -0x1.700d3deeac089p-4},
    {0x1.16e0680000000p+0, -0x1.5e959c59791a7p-4}, {0x1.15b1e60000000p+0, -0x1.4d31165207eacp-4},
    {0x1.1485f00000000p+0, -0x1.3bdf4d7d1ee10p-4}, {0x1.135c820000000p+0, -0x1.2aa0580471746p-4},
    {0x1.12358e0000000p+0, -0x1.1973b6346554fp-4}, {0x1.1111120000000p+0, -0x1.08599959e39a5p-4},
    {0x1.0fef020000000p+0, -0x1.eea338406b7b4p-5}, {0x1.0ecf560000000p+0, -0x1.ccb7265ddb24dp-5},
    {0x1.0db20a0000000p+0, -0x1.aaef1ccfb10bap-5}, {0x1.0c97140000000p+0, -0x1.894a8349fb262p-5},
    {0x1.0b7e6e0000000p+0, -0x1.67c937ed4bad1p-5}, {0x1.0a68100000000p+0, -0x1.466ad942de386p-5},
    {0x1.0953f40000000p+0, -0x1.252f4078d1811p-5}, {0x1.0842100000000p+0, -0x1.0415c89e74404p-5},
    {0x1.0732600000000p+0, -0x1.c63d06c14aa2ap-6}, {0x1.0624de0000000p+0, -0x1.8492858c8c979p-6},
    {0x1.0519800000000p+0, -0x1.432ab25980c41p-6}, {0x1.0410420000000p+0, -0x1.0205a38935667p-6},
    {0x1.03091c0000000p+0, -0x1.8244e0388a0dcp-7}, {0x1.0204080000000p+0, -0x1.01014f588de6dp-7},
    {0x1.0101020000000p+0, -0x1.0081539588355p-8}, {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.fc07f00000000p-1, 0x1.fe02b6b106791p-8}, {0x1.f81f820000000p-1, 0x1.fc0a890fc03e4p-7},
    {0x1.f4465a0000000p-1, 0x1.7b91acfd5b11cp-6}, {0x1.f07c200000000p-1, 0x1.f82990e783380p-6},
    {0x1.ecc07c0000000p-1, 0x1.39e86e1febd8dp-5}, {0x1.e9131a0000000p-1, 0x1.77459be32dd23p-5},
    {0x1.e573ac0000000p-1, 0x1.b42de091971d5p-5}, {0x1.e1e1e20000000p-1, 0x1.f0a30a01162a7p-5},
    {0x1.de5d6e0000000p-1, 0x1.1653710a37ae3p-4}, {0x1.dae6080000000p-1, 0x1.341d7461bd1ddp-4},
    {0x1.d77b660000000p-1, 0x1.51b06dd061852p-4}, {0x1.d41d420000000p-1, 0x1.6f0d272e56b4dp-4},
    {0x1.d0cb580000000p-1, 0x1.8c3465e319b45p-4}, {0x1.cd85680000000p-1, 0x1.a926d8a4ad570p-4},
    {0x1.ca4b300000000p-1, 0x1.c5e54bf5bc748p-4}, {0x1.c71c720000000p-1, 0x1.e27074e2af2e8p-4},
    {0x1.c3f8f00000000p-1, 0x1.fec9141dbeabbp-4}, {0x1.c0e0700000000p-1, 0x1.0d77e8cd08e5ap-3},
    {0x1.bdd2b80000000p-1, 0x1.1b72b012f67a8p-3}, {0x1.bacf920000000p-1, 0x1.29552c41ff52ep-3},
    {0x1.b7d6c40000000p-1, 0x1.371fc161e8f75p-3}, {0x1.b4e81c0000000p-1, 0x1.44d2b38cb7d29p-3},
    {0x1.b203640000000p-1, 0x1.526e5e5a1b438p-3}, {0x1.af286c0000000p-1, 0x1.5ff3060a793d5p-3},
    {0x1.ac57020000000p-1, 0x1.6d60fce19d21fp-3}, {0x1.a98ef60000000p-1, 0x1.7ab890410d909p-3},
    {0x1.a6d01a0000000p-1, 0x1.87fa08620c915p-3}, {0x1.a41a420000000p-1, 0x1.9525a80f456b8p-3},
    {0x1.a16d400000000p-1, 0x1.a23bbffe2b567p-3}, {0x1.9ec8ea0000000p-1, 0x1.af3c91880bffep-3},
    {0x1.9c2d140000000p-1, 0x1.bc286be2d8cecp-3}, {0x1.99999a0000000p-1, 0x1.c8ff7a79a9a26p-3},
    {0x1.970e500000000p-1, 0x1.d5c21434fbb98p-3}, {0x1.948b100000000p-1, 0x1.e27075e2af2e7p-3},
    {0x1.920fb40000000p-1, 0x1.ef0adfddc5940p-3}, {0x1.8f9c180000000p-1, 0x1.fb918bd5e3e44p-3},
    {0x1.8d30180000000p-1, 0x1.04025b6b4d04ap-2}, {0x1.8acb900000000p-1, 0x1.0a3250a7390f0p-2},
    {0x1.886e600000000p-1, 0x1.1058bd1ae4ae2p-2}, {0x1.8618620000000p-1, 0x1.1675c97aba611p-2},
    {0x1.83c9780000000p-1, 0x1.1c898b36999fdp-2}, {0x1.8181820000000p-1, 0x1.22941e6cf7969p-2},
    {0x1.7f40600000000p-1, 0x1.2895a0bde86a4p-2}, {0x1.7d05f40000000p-1, 0x1.2e8e2bee11d31p-2},
    {0x1.7ad2200000000p-1, 0x1.347ddb2987d59p-2}, {0x1.78a4c80000000p-1, 0x1.3a64c596945eap-2},
    {0x1.767dce0000000p-1, 0x1.404309206a7e5p-2}, {0x1.745d180000000p-1, 0x1.4618ba21c5ecap-2},
    {0x1.7242880000000p-1, 0x1.4be5f937778a1p-2}, {0x1.702e060000000p-1, 0x1.51aad7c2df82ep-2},
};

constexpr std::uint32_t log_offset = 0x3F328000u;  // 0.697265625f
constexpr double ln2_hi = 0x1.62e42fefa4000p-1;     // ln 2 to 40 bits
constexpr double ln2_lo = -0x1.8432a1b0e2634p-43;   // ln 2 - ln2_hi
constexpr double ln2 = 0x1.62e42fefa39efp-1;        // ln 2 to 53 bits
constexpr double log_c2 = -0x1.0000000000000p-1;    // -1/2
constexpr double log_c3 = 0x1.5555555555555p-2;     // 1/3
constexpr double log_c4 = -0x1.0000000000000p-2;    // -1/4
constexpr double log_c5 = 0x1.999999999999ap-3;     // 1/5
constexpr double log_c6 = -0x1.5555555555555p-3;    // -1/6
constexpr double log_c7 = 0x1.2492492492492p-3;     // 1/7

// The inputs whose y rounds the wrong way, found by the exhaustive run.
constexpr Exception log_exceptions[] = {
    {0x3C413D3Au, 0xC08E158Fu},  // 0x1.827a74p-7
    {0x41178FEBu, 0x400FE5E7u},  // 0x1.2f1fd6p+3
    {0x4C5D65A5u, 0x418F034Bu},  // 0x1.bacb4ap+25
    {0x65D890D3u, 0x4254D1F9u},  // 0x1.b121a6p+76
    {0x6F31A8ECu, 0x42845A89u},  // 0x1.6351d8p+95
    {0x79E7EC37u, 0x42A1FFB7u},  // 0x1.cfd86ep+116
};

/// The double c as a D: itself, or in every lane of a vector.
template <class D>
constexpr D splat(double c) {
    if constexpr (std::is_same_v<D, double>) {
        return c;
    } else {
        return D{c, c};
    }
}

/// ln z 2^k from z, the table entry of z and k, in double or in a vector of
/// doubles: both forms run the very same operations, so every lane of the
/// vector form gives the bits of the scalar one.
template <class D>
[[gnu::always_inline]] inline D log_from_parts(D z, D invc, D neg_log_invc, D kd) {
    const D r = z * invc - splat<D>(1.0);  // exact
    const D r2 = r * r;
    const D p = (splat<D>(log_c2) + r * splat<D>(log_c3)) + r2 * (splat<D>(log_c4) + r * splat<D>(log_c5)) +
                (r2 * r2) * (splat<D>(log_c6) + r * splat<D>(log_c7));
    const D head = kd * splat<D>(ln2_hi) + neg_log_invc;
    return head + (r + (r2 * p + kd * splat<D>(ln2_lo)));
}

/// A shorter form of log_from_parts() for the span: the Taylor series to r^4
/// and ln 2 in one piece. Its error stays below 2^-34 relative (r^4/5 of the
/// truncation, with the roundings and a factor 2 for the cancellation
/// between the head and r); so wherever its result lies more than fast_band
/// away from a halfway point it rounds like the exact value. The lanes within
/// the band (under 1 %) go through cr_logf() instead.
template <class D>
[[gnu::always_inline]] inline D log_fast_from_parts(D z, D invc, D neg_log_invc, D kd) {
    const D r = z * invc - splat<D>(1.0);  // exact
    const D r2 = r * r;
    const D p = splat<D>(log_c2) + r * (splat<D>(log_c3) + r * splat<D>(log_c4));
    const D head = kd * splat<D>(ln2) + neg_log_invc;
    return head + (r + r2 * p);
}

/// Half the band of log_fast_from_parts(), in units of the last place of its
/// double: 2^21 of them are 2^-32 relative or more, four times its error bound.
constexpr std::uint32_t fast_band = 1u << 21;

/// The parts of x = 2^k z for the bits u of a positive normal float.
struct LogParts {
    std::uint32_t index;  ///< subinterval of z
    std::int32_t k;
    float z;
};

LogParts split_log_argument(std::uint32_t u) {
    const std::uint32_t offset = u - log_offset;
    return {(offset >> 16) & 127u, static_cast<std::int32_t>(offset) >> 23,  // arithmetic: floor
            float_of(u - (offset & 0xFF800000u))};
}

/// ln x in double, for the bits u of a positive normal float times 2^scale.
double log_double(std::uint32_t u, int scale) {
    const LogParts parts = split_log_argument(u);
    const LogEntry entry = log_table[parts.index];
    return log_from_parts<double>(static_cast<double>(parts.z), entry.invc, entry.neg_log_invc,
                                  static_cast<double>(parts.k + scale));
}

// Vectors of the size of an SSE2 register, which every x86-64 has.
typedef std::uint32_t Bits4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));
typedef double Double2 __attribute__((vector_size(16)));

/// True when any lane of a vector comparison is set.
bool any_lane(Int4 mask) {
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

/// The lanes that hold no positive normal float.
Int4 unusual(Bits4 u) { return (u - 0x00800000u) >= 0x7F800000u - 0x00800000u; }

/// log_fast_from_parts() of four floats, as two vectors of two lanes; the
/// lanes that hold no positive normal float give meaningless results.
[[gnu::always_inline]] inline void log_fast4(Bits4 u, Double2& y01, Double2& y23) {
    const Bits4 offset = u - log_offset;
    const Int4 k = std::bit_cast<Int4>(offset) >> 23;
    const Float4 z = std::bit_cast<Float4>(u - (offset & 0xFF800000u));
    std::uint32_t lane_offset[4];
    std::memcpy(lane_offset, &offset, sizeof lane_offset);
    const LogEntry& e0 = log_table[(lane_offset[0] >> 16) & 127u];
    const LogEntry& e1 = log_table[(lane_offset[1] >> 16) & 127u];
    const LogEntry& e2 = log_table[(lane_offset[2] >> 16) & 127u];
    const LogEntry& e3 = log_table[(lane_offset[3] >> 16) & 127u];
    const Int4 k_high = __builtin_shufflevector(k, k, 2, 3, 2, 3);
    const Float4 z_high = __builtin_shufflevector(z, z, 2, 3, 2, 3);
    y01 = log_fast_from_parts<Double2>(
        __builtin_convertvector(__builtin_shufflevector(z, z, 0, 1), Double2),
        Double2{e0.invc, e1.invc}, Double2{e0.neg_log_invc, e1.neg_log_invc},
        __builtin_convertvector(__builtin_shufflevector(k, k, 0, 1), Double2));
    y23 = log_fast_from_parts<Double2>(
        __builtin_convertvector(__builtin_shufflevector(z_high, z_high, 0, 1), Double2),
        Double2{e2.invc, e3.invc}, Double2{e2.neg_log_invc, e3.neg_log_invc},
        __builtin_convertvector(__builtin_shufflevector(k_high, k_high, 0, 1), Double2));
}

/// Rounds four doubles from log_fast4() for the floats of bits u into out[0..3].
[[gnu::always_inline]] inline void store_log4(Bits4 u, Double2 y01, Double2 y23, float* out) {
    // The test of near_halfway() with the wider band, on the low words.
    const Bits4 low01 = std::bit_cast<Bits4>(y01);
    const Bits4 low23 = std::bit_cast<Bits4>(y23);
    const Bits4 dropped = __builtin_shufflevector(low01, low23, 0, 2, 4, 6) & 0x1FFFFFFFu;
    const Int4 redo = ((dropped - (0x10000000u - fast_band)) <= 2 * fast_band) | unusual(u);
    const Float4 result = __builtin_shufflevector(__builtin_convertvector(y01, Float2),
                                                  __builtin_convertvector(y23, Float2), 0, 1, 2, 3);
    std::memcpy(out, &result, sizeof result);
    if (any_lane(redo)) {
        for (int j = 0; j < 4; ++j) {
            if (redo[j] != 0) out[j] = cr_logf(float_of(u[j]));
        }
    }
}

// ---------------------------------------------------------------------------
// Base-2 exponential
//
// x * 64 = n + z with n an integer and |z| <= 1/2, both exact, so
//   2^x = 2^(n / 64) * 2^(z / 64) = 2^e * t_j * (1 + q(z)),  n = 64 e + j,
// with t_j = 2^(j / 64) from the table and q the Taylor series of
// 2^(z / 64) - 1 to z^5 (truncation below 2^-54). Error of y: below 2 units
// in its last place. Results below 2^-126 are subnormal floats, where the
// rounding drops more than 29 bits; the exceptions are consulted there always.

constexpr double exp2_table[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};

constexpr double exp2_c1 = 0x1.62e42fefa39efp-7;   // ln2 / 64
constexpr double exp2_c2 = 0x1.ebfbdff82c58fp-15;  // (ln2 / 64)^2 / 2
constexpr double exp2_c3 = 0x1.c6b08d704a0c0p-23;  // (ln2 / 64)^3 / 6
constexpr double exp2_c4 = 0x1.3b2ab6fba4e77p-31;  // (ln2 / 64)^4 / 24
constexpr double exp2_c5 = 0x1.5d87fe78a6731p-40;  // (ln2 / 64)^5 / 120
constexpr double round_shift = 0x1.8p52;            // adding it rounds to an integer

constexpr Exception exp2_exceptions[] = {
    {0x3B429D37u, 0x3F804385u},  // 0x1.853a6ep-9
    {0xBCF3A937u, 0x3F7AC6B1u},  // -0x1.e7526ep-6
};

// ---------------------------------------------------------------------------
// Cosine and sine
//
// |x| = 2 pi (i + (k + t) / 256) with i an integer, k in 0..255 and
// |t| <= 1/2, so with b = 2 pi t / 256 (|b| <= pi / 256):
//   sin |x| = S_k cos b + C_k sin b,   cos |x| = sin(|x| + pi / 2),
// where S_k = sin(2 pi k / 256) and C_k = S_(k+64) come from one table.
// The reduction is exact in fixed point: |x| = m 2^e (m of 24 bits), and only
// the bits of 1/(2 pi) from position e + 1 on matter for the fraction of
// |x| / (2 pi); 128 of them times m give it to within 2^-104, far below the
// smallest |t| of any float (about 2^-31). t goes on as a double-double b.
// sin b - b and cos b - 1 are Taylor series (to b^7 and b^6, truncation below
// 2^-66). Error of y: below 4 units in its last place; where S_k or C_k is
// 0 (x near a multiple of pi / 2) the terms are exact and b alone decides.

constexpr double sin_table[256] = {
    0x0.0p+0, 0x1.92155f7a3667ep-6, 0x1.91f65f10dd814p-5, 0x1.2d52092ce19f6p-4,
    0x1.917a6bc29b42cp-4, 0x1.f564e56a9730ep-4, 0x1.2c8106e8e613ap-3, 0x1.5e214448b3fc6p-3,
    0x1.8f8b83c69a60bp-3, 0x1.c0b826a7e4f63p-3, 0x1.f19f97b215f1bp-3, 0x1.111d262b1f677p-2,
    0x1.294062ed59f06p-2, 0x1.4135c94176601p-2, 0x1.58f9a75ab1fddp-2, 0x1.7088530fa459fp-2,
    0x1.87de2a6aea963p-2, 0x1.9ef7943a8ed8ap-2, 0x1.b5d1009e15cc0p-2, 0x1.cc66e9931c45ep-2,
    0x1.e2b5d3806f63bp-2, 0x1.f8ba4dbf89abap-2, 0x1.073879922ffeep-1, 0x1.11eb3541b4b23p-1,
    0x1.1c73b39ae68c8p-1, 0x1.26d054cdd12dfp-1, 0x1.30ff7fce17035p-1, 0x1.3affa292050b9p-1,
    0x1.44cf325091dd6p-1, 0x1.4e6cabbe3e5e9p-1, 0x1.57d69348ceca0p-1, 0x1.610b7551d2cdfp-1,
    0x1.6a09e667f3bcdp-1, 0x1.72d0837efff96p-1, 0x1.7b5df226aafafp-1, 0x1.83b0e0bff976ep-1,
    0x1.8bc806b151741p-1, 0x1.93a22499263fbp-1, 0x1.9b3e047f38741p-1, 0x1.a29a7a0462782p-1,
    0x1.a9b66290ea1a3p-1, 0x1.b090a58150200p-1, 0x1.b728345196e3ep-1, 0x1.bd7c0ac6f952ap-1,
    0x1.c38b2f180bdb1p-1, 0x1.c954b213411f5p-1, 0x1.ced7af43cc773p-1, 0x1.d4134d14dc93ap-1,
    0x1.d906bcf328d46p-1, 0x1.ddb13b6ccc23cp-1, 0x1.e212104f686e5p-1, 0x1.e6288ec48e112p-1,
    0x1.e9f4156c62ddap-1, 0x1.ed740e7684963p-1, 0x1.f0a7efb9230d7p-1, 0x1.f38f3ac64e589p-1,
    0x1.f6297cff75cb0p-1, 0x1.f8764fa714ba9p-1, 0x1.fa7557f08a517p-1, 0x1.fc26470e19fd3p-1,
    0x1.fd88da3d12526p-1, 0x1.fe9cdad01883ap-1, 0x1.ff621e3796d7ep-1, 0x1.ffd886084cd0dp-1,
    0x1.0000000000000p+0, 0x1.ffd886084cd0dp-1, 0x1.ff621e3796d7ep-1, 0x1.fe9cdad01883ap-1,
    0x1.fd88da3d12526p-1, 0x1.fc26470e19fd3p-1, 0x1.fa7557f08a517p-1, 0x1.f8764fa714ba9p-1,
    0x1.f6297cff75cb0p-1, 0x1.f38f3ac64e589p-1, 0x1.f0a7efb9230d7p-1, 0x1.ed740e7684963p-1,
    0x1.e9f4156c62ddap-1, 0x1.e6288ec48e112p-1, 0x1.e212104f686e5p-1, 0x1.ddb13b6ccc23cp-1,
    0x1.d906bcf328d46p-1, 0x1.d4134d14dc93ap-1, 0x1.ced7af43cc773p-1, 0x1.c954b213411f5p-1,
    0x1.c38b2f180bdb1p-1, 0x1.bd7c0ac6f952ap-1, 0x1.b728345196e3ep-1, 0x1.b090a58150200p-1,
    0x1.a9b66290ea1a3p-1, 0x1.a29a7a0462782p-1, 0x1.9b3e047f38741p-1, 0x1.93a22499263fbp-1,
    0x1.8bc806b151741p-1, 0x1.83b0e0bff976ep-1, 0x1.7b5df226aafafp-1, 0x1.72d0837efff96p-1,
    0x1.6a09e667f3bcdp-1, 0x1.610b7551d2cdfp-1, 0x1.57d69348ceca0p-1, 0x1.4e6cabbe3e5e9p-1,
    0x1.44cf325091dd6p-1, 0x1.3affa292050b9p-1, 0x1.30ff7fce17035p-1, 0x1.26d054cdd12dfp-1,
    0x1.1c73b39ae68c8p-1, 0x1.11eb3541b4b23p-1, 0x1.073879922ffeep-1, 0x1.f8ba4dbf89abap-2,
    0x1.e2b5d3806f63bp-2, 0x1.cc66e9931c45ep-2, 0x1.b5d1009e15cc0p-2, 0x1.9ef7943a8ed8ap-2,
    0x1.87de2a6aea963p-2, 0x1.7088530fa459fp-2, 0x1.58f9a75ab1fddp-2, 0x1.4135c94176601p-2,
    0x1.294062ed59f06p-2, 0x1.111d262b1f677p-2, 0x1.f19f97b215f1bp-3, 0x1.c0b826a7e4f63p-3,
    0x1.8f8b83c69a60bp-3, 0x1.5e214448b3fc6p-3, 0x1.2c8106e8e613ap-3, 0x1.f564e56a9730ep-4,
    0x1.917a6bc29b42cp-4, 0x1.2d52092ce19f6p-4, 0x1.91f65f10dd814p-5, 0x1.92155f7a3667ep-6,
    0x1.4dbe4be286ea0p-403, -0x1.92155f7a3667ep-6, -0x1.91f65f10dd814p-5, -0x1.2d52092ce19f6p-4,
    -0x1.917a6bc29b42cp-4, -0x1.f564e56a9730ep-4, -0x1.2c8106e8e613ap-3, -0x1.5e214448b3fc6p-3,
    -0x1.8f8b83c69a60bp-3, -0x1.c0b826a7e4f63p-3, -0x1.f19f97b215f1bp-3, -0x1.111d262b1f677p-2,
    -0x1.294062ed59f06p-2, -0x1.4135c94176601p-2, -0x1.58f9a75ab1fddp-2, -0x1.7088530fa459fp-2,
    -0x1.87de2a6aea963p-2, -0x1.9ef7943a8ed8ap-2, -0x1.b5d1009e15cc0p-2, -0x1.cc66e9931c45ep-2,
    -0x1.e2b5d3806f63bp-2, -0x1.f8ba4dbf89abap-2, -0x1.073879922ffeep-1, -0x1.11eb3541b4b23p-1,
    -0x1.1c73b39ae68c8p-1, -0x1.26d054cdd12dfp-1, -0x1.30ff7fce17035p-1, -0x1.3affa292050b9p-1,
    -0x1.44cf325091dd6p-1, -0x1.4e6cabbe3e5e9p-1, -0x1.57d69348ceca0p-1, -0x1.610b7551d2cdfp-1,
    -0x1.6a09e667f3bcdp-1, -0x1.72d0837efff96p-1, -0x1.7b5df226aafafp-1, -0x1.83b0e0bff976ep-1,
    -0x1.8bc806b151741p-1, -0x1.93a22499263fbp-1, -0x1.9b3e047f38741p-1, -0x1.a29a7a0462782p-1,
    -0x1.a9b66290ea1a3p-1, -0x1.b090a58150200p-1, -0x1.b728345196e3ep-1, -0x1.bd7c0ac6f952ap-1,
    -0x1.c38b2f180bdb1p-1, -0x1.c954b213411f5p-1, -0x1.ced7af43cc773p-1, -0x1.d4134d14dc93ap-1,
    -0x1.d906bcf328d46p-1, -0x1.ddb13b6ccc23cp-1, -0x1.e212104f686e5p-1, -0x1.e6288ec48e112p-1,
    -0x1.e9f4156c62ddap-1, -0x1.ed740e7684963p-1, -0x1.f0a7efb9230d7p-1, -0x1.f38f3ac64e589p-1,
    -0x1.f6297cff75cb0p-1, -0x1.f8764fa714ba9p-1, -0x1.fa7557f08a517p-1, -0x1.fc26470e19fd3p-1,
    -0x1.fd88da3d12526p-1, -0x1.fe9cdad01883ap-1, -0x1.ff621e3796d7ep-1, -0x1.ffd886084cd0dp-1,
    -0x1.0000000000000p+0, -0x1.ffd886084cd0dp-1, -0x1.ff621e3796d7ep-1, -0x1.fe9cdad01883ap-1,
    -0x1.fd88da3d12526p-1, -0x1.fc26470e19fd3p-1, -0x1.fa7557f08a517p-1, -0x1.f8764fa714ba9p-1,
    -0x1.f6297cff75cb0p-1, -0x1.f38f3ac64e589p-1, -0x1.f0a7efb9230d7p-1, -0x1.ed740e7684963p-1,
    -0x1.e9f4156c62ddap-1, -0x1.e6288ec48e112p-1, -0x1.e212104f686e5p-1, -0x1.ddb13b6ccc23cp-1,
    -0x1.d906bcf328d46p-1, -0x1.d4134d14dc93ap-1, -0x1.ced7af43cc773p-1, -0x1.c954b213411f5p-1,
    -0x1.c38b2f180bdb1p-1, -0x1.bd7c0ac6f952ap-1, -0x1.b728345196e3ep-1, -0x1.b090a58150200p-1,
    -0x1.a9b66290ea1a3p-1, -0x1.a29a7a0462782p-1, -0x1.9b3e047f38741p-1, -0x1.93a22499263fbp-1,
    -0x1.8bc806b151741p-1, -0x1.83b0e0bff976ep-1, -0x1.7b5df226aafafp-1, -0x1.72d0837efff96p-1,
    -0x1.6a09e667f3bcdp-1, -0x1.610b7551d2cdfp-1, -0x1.57d69348ceca0p-1, -0x1.4e6cabbe3e5e9p-1,
    -0x1.44cf325091dd6p-1, -0x1.3affa292050b9p-1, -0x1.30ff7fce17035p-1, -0x1.26d054cdd12dfp-1,
    -0x1.1c73b39ae68c8p-1, -0x1.11eb3541b4b23p-1, -0x1.073879922ffeep-1, -0x1.f8ba4dbf89abap-2,
    -0x1.e2b5d3806f63bp-2, -0x1.cc66e9931c45ep-2, -0x1.b5d1009e15cc0p-2, -0x1.9ef7943a8ed8ap-2,
    -0x1.87de2a6aea963p-2, -0x1.7088530fa459fp-2, -0x1.58f9a75ab1fddp-2, -0x1.4135c94176601p-2,
    -0x1.294062ed59f06p-2, -0x1.111d262b1f677p-2, -0x1.f19f97b215f1bp-3, -0x1.c0b826a7e4f63p-3,
    -0x1.8f8b83c69a60bp-3, -0x1.5e214448b3fc6p-3, -0x1.2c8106e8e613ap-3, -0x1.f564e56a9730ep-4,
    -0x1.917a6bc29b42cp-4, -0x1.2d52092ce19f6p-4, -0x1.91f65f10dd814p-5, -0x1.92155f7a3667ep-6,
};

// Bits of 1/(2 pi) after the point, 32 a word, behind two words of zeros so
// that windows may start up to 63 bits before the point.
constexpr std::uint32_t inv_two_pi_words[10] = {
    0, 0, 0x28BE60DBu, 0x9391054Au, 0x7F09D5F4u, 0x7D4D3770u,
    0x36D8A566u, 0x4F10E410u, 0x7F9458EAu, 0xF7AEF158u,
};

constexpr double two_pi_scaled_hi = 0x1.921fb54442d18p-126;  // 2 pi 2^-128, to 53 bits
constexpr double two_pi_scaled_lo = 0x1.1a62633145c07p-180;  // the rest
constexpr double sin_c3 = -0x1.5555555555555p-3;             // -1/6
constexpr double sin_c5 = 0x1.1111111111111p-7;              // 1/120
constexpr double sin_c7 = -0x1.a01a01a01a01ap-13;            // -1/5040
constexpr double cos_c2 = -0x1.0000000000000p-1;             // -1/2
constexpr double cos_c4 = 0x1.5555555555555p-5;              // 1/24
constexpr double cos_c6 = -0x1.6c16c16c16c17p-10;            // -1/720

// Keyed by |x|: cos is even, and sin odd (the sign is applied afterwards).
constexpr Exception cos_exceptions[] = {
    {0x5F18B878u, 0x3F7F14BBu},  // 0x1.3170fp+63
    {0x6115CB11u, 0x3F78142Fu},  // 0x1.2b9622p+67
};
constexpr Exception sin_exceptions[] = {
    {0x46199998u, 0xBEB1FA5Du},  // 0x1.33333p+13
};

/// 32 bits of 1/(2 pi) starting at bit `position` (1 is the first bit after
/// the point); position >= -63.
std::uint32_t inv_two_pi_bits(int position) {
    const auto index = static_cast<unsigned>(position + 63);
    const unsigned word = index / 32;
    const unsigned shift = index % 32;
    const std::uint64_t pair =
        (static_cast<std::uint64_t>(inv_two_pi_words[word]) << 32) | inv_two_pi_words[word + 1];
    return static_cast<std::uint32_t>((pair << shift) >> 32);
}

/// Exact product a * b as hi + lo (Dekker, no fused multiply-add needed).
void two_product(double a, double b, double& hi, double& lo) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double ca = splitter * a;
    const double a_hi = ca - (ca - a);
    const double a_lo = a - a_hi;
    const double cb = splitter * b;
    const double b_hi = cb - (cb - b);
    const double b_lo = b - b_hi;
    hi = a * b;
    lo = ((a_hi * b_hi - hi) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

struct Reduced {
    unsigned k;  ///< table index 0..255
    double b_hi;
    double b_lo;  ///< b = b_hi + b_lo, |b| <= pi / 256
};

/// Splits |x| (bits `ax`, 2^-12 <= |x| < inf) as described above.
Reduced reduce(std::uint32_t ax) {
    const std::uint32_t m = (ax & 0x7FFFFFu) | 0x800000u;
    const int e = static_cast<int>(ax >> 23) - 150;  // |x| = m 2^e, e in [-35, 104]

    // G = (m * W) mod 2^128, W the 128-bit window; limbs most significant first.
    std::uint32_t g[4];
    std::uint64_t carry = 0;
    for (int i = 3; i >= 0; --i) {
        const std::uint64_t part = static_cast<std::uint64_t>(m) * inv_two_pi_bits(e + 1 + 32 * i) + carry;
        g[i] = static_cast<std::uint32_t>(part);
        carry = part >> 32;
    }
    // G / 2^128 is the fraction of |x| / (2 pi); times 256 it is k + t. Adding
    // half of 2^120 rounds k to nearest; the remainder R is t 2^120 + 2^119.
    const std::uint32_t top = g[0] + (1u << 23);
    Reduced out{top >> 24, 0.0, 0.0};
    std::uint64_t high = (static_cast<std::uint64_t>(top & 0xFFFFFFu) << 32) | g[1];  // R >> 64
    std::uint64_t low = (static_cast<std::uint64_t>(g[2]) << 32) | g[3];
    const bool negative = high < (std::uint64_t{1} << 55);
    // |t| 2^120 as the 120-bit pair (high, low).
    if (negative) {
        const std::uint64_t new_low = (std::uint64_t{0} - low);
        high = (std::uint64_t{1} << 55) - high - (low != 0 ? 1 : 0);
        low = new_low;
    } else {
        high -= std::uint64_t{1} << 55;
    }
    if (high == 0 && low == 0) return out;

    // Normalise to a top word with its leading bit set (shift s), then take
    // the top 53 bits exactly and the next bits as a small second part.
    int shift = 0;
    if (high == 0) {
        high = low;
        low = 0;
        shift = 64;
    }
    const int lead = std::countl_zero(high);
    if (lead > 0) {
        high = (high << lead) | (low >> (64 - lead));
        low <<= lead;
    }
    shift += lead;
    const double scale = power_of_two(64 - shift);
    const double t_hi = static_cast<double>(high >> 11) * 2048.0 * scale;  // exact
    const double t_lo = (static_cast<double>(high & 0x7FFu) + static_cast<double>(low) * 0x1p-64) * scale;

    double product_hi = 0.0;
    double product_lo = 0.0;
    two_product(t_hi, two_pi_scaled_hi, product_hi, product_lo);
    product_lo = product_lo + (t_hi * two_pi_scaled_lo + t_lo * two_pi_scaled_hi);
    out.b_hi = product_hi + product_lo;
    out.b_lo = product_lo - (out.b_hi - product_hi);
    if (negative) {
        out.b_hi = -out.b_hi;
        out.b_lo = -out.b_lo;
    }
    return out;
}

/// sin(2 pi index / 256 + b) in double.
double sin_of_sum(unsigned index, double b_hi, double b_lo) {
    const double s = sin_table[index & 255u];
    const double c = sin_table[(index + 64) & 255u];
    const double b2 = b_hi * b_hi;
    const double sin_rest = (b_hi * b2) * (sin_c3 + b2 * (sin_c5 + b2 * sin_c7)) + b_lo;  // sin b - b_hi
    const double cos_rest = b2 * (cos_c2 + b2 * (cos_c4 + b2 * cos_c6));                   // cos b - 1
    return s + (c * b_hi + (c * sin_rest + s * cos_rest));
}

}  // namespace

float cr_logf(float x) {
    std::uint32_t u = bits_of(x);
    int scale = 0;
    if (u - 0x00800000u >= 0x7F800000u - 0x00800000u) {  // not a positive normal float
        if ((u & 0x7FFFFFFFu) == 0) return -std::numeric_limits<float>::infinity();
        if (u == 0x7F800000u) return x;
        if ((u & 0x7FFFFFFFu) > 0x7F800000u) return x + x;                // NaN stays NaN
        if ((u >> 31) != 0) return std::numeric_limits<float>::quiet_NaN();  // below zero
        u = bits_of(x * 0x1p23f);  // a positive subnormal, made normal exactly
        scale = -23;
    }
    return round_to_float(log_exceptions, bits_of(x), log_double(u, scale));
}

void cr_logf_span(const float* in, float* out, std::size_t count) {
    // Eight lanes at a time in SSE2-sized vectors, which every x86-64 has: the
    // integer steps on four 32-bit lanes, the polynomial on vectors of two
    // doubles, two groups of four side by side so that their latencies
    // overlap. Only the table reads go lane by lane. Lanes near a halfway
    // point, and lanes that hold no positive normal float (their vector
    // result is meaningless but harmless), are redone by cr_logf().
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Bits4 a;
        Bits4 b;
        std::memcpy(&a, in + i, sizeof a);
        std::memcpy(&b, in + i + 4, sizeof b);
        Double2 a01, a23, b01, b23;
        log_fast4(a, a01, a23);
        log_fast4(b, b01, b23);
        store_log4(a, a01, a23, out + i);
        store_log4(b, b01, b23, out + i + 4);
    }
    for (; i < count; ++i) out[i] = cr_logf(in[i]);
}

float cr_exp2f(float x) {
    const std::uint32_t u = bits_of(x);
    const std::uint32_t ax = u & 0x7FFFFFFFu;
    if (ax >= 0x43000000u) {  // |x| >= 128, infinite or NaN
        if (ax > 0x7F800000u) return x + x;
        if ((u >> 31) == 0) return std::numeric_limits<float>::infinity();  // overflow
        if (x <= -150.0f) return 0.0f;  // at most half the smallest subnormal: ties to even give 0
    }
    const double x64 = static_cast<double>(x) * 64.0;  // exact
    const double n = (x64 + round_shift) - round_shift;
    const double z = x64 - n;  // exact, |z| <= 1/2
    const auto whole = static_cast<std::int32_t>(n);
    const double t = exp2_table[whole & 63];
    const double q = z * (exp2_c1 + z * (exp2_c2 + z * (exp2_c3 + z * (exp2_c4 + z * exp2_c5))));
    const double y = (t + t * q) * power_of_two(whole >> 6);  // scaling by 2^e is exact
    if (y < 0x1p-126) return from_exceptions(exp2_exceptions, u, y);
    return round_to_float(exp2_exceptions, u, y);
}

float cr_cosf(float x) {
    const std::uint32_t u = bits_of(x);
    const std::uint32_t ax = u & 0x7FFFFFFFu;
    if (ax >= 0x7F800000u) return x - x;  // NaN for NaN and +-inf
    if (ax < 0x39800000u) return 1.0f;    // |x| < 2^-12: 1 - x^2/2 rounds to 1
    const Reduced r = reduce(ax);
    return round_to_float(cos_exceptions, ax, sin_of_sum(r.k + 64, r.b_hi, r.b_lo));  // even
}

float cr_sinf(float x) {
    const std::uint32_t u = bits_of(x);
    const std::uint32_t ax = u & 0x7FFFFFFFu;
    if (ax >= 0x7F800000u) return x - x;
    if (ax < 0x39800000u) return x;  // |x| < 2^-12: x - x^3/6 rounds to x
    const Reduced r = reduce(ax);
    // Rounding to nearest is symmetric, so sin -x = -sin x holds for the
    // rounded results too; the exceptions are kept for |x| only.
    const float magnitude = round_to_float(sin_exceptions, ax, sin_of_sum(r.k, r.b_hi, r.b_lo));
    return (u >> 31) != 0 ? -magnitude : magnitude;
}

}  // namespace tonewright
