// Exhaustive check of the core's correctly rounded float functions: every
// one of the 2^32 inputs of cr_logf, cr_exp2f, cr_cosf and cr_sinf against a
// reference, with the number of mismatches per function (it must be 0).
//
//   crmath_check [--threads N] [--only log|exp2|sincos] [--stride S] [--hard FILE]
//
// The reference is the C library's double function of the same argument,
// trusted only to 2^-40 relative (it is good to about 2^-52): where the float
// nearest to it is the same for the reference moved by 2^-40 either way, that
// float is the correctly rounded result. Where it is not (the exact value is
// near a point halfway between two floats, about one input in 30000), MPFR
// computes the value to 256 bits. One input in 4096 is also computed with
// MPFR whatever the double reference says, to check the reference itself.
// sin and cos are computed for x >= 0 only; sin -x = -sin x and cos -x = cos x
// hold exactly for correctly rounded results, so the checker compares the
// functions at -x with those.
//
// --hard writes the inputs whose exact value lies within 2^-50 (relative) of
// a halfway point, with their correct results, for the unit tests.

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cr_math.hpp"

namespace {

using tonewright::cr_cosf;
using tonewright::cr_exp2f;
using tonewright::cr_logf;
using tonewright::cr_sinf;

float float_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

bool same(float got, float expected) {
    if (std::isnan(expected)) return std::isnan(got);
    return bits_of(got) == bits_of(expected);
}

enum class Fn { log, exp2, sin, cos };
const char* name(Fn f) {
    switch (f) {
        case Fn::log: return "logf";
        case Fn::exp2: return "exp2f";
        case Fn::cos: return "cosf";
        case Fn::sin: return "sinf";
    }
    return "?";
}

constexpr double trust = 0x1p-40;  // relative error allowed to the double reference
constexpr long hard_exponent = -50;

/// The float nearest to v (ties to even), subnormals and overflow included;
/// v must be finite and non-zero.
float round_to_float(const mpfr_t v, mpfr_t scratch) {
    const long e = mpfr_get_exp(v);  // v in [2^(e-1), 2^e)
    const long quantum = std::max(e - 24, -149L);  // the spacing of floats there
    if (e - quantum >= 1) {
        // One rounding, straight from v to the float's precision there.
        mpfr_set_prec(scratch, e - quantum);
        mpfr_set(scratch, v, MPFR_RNDN);
        return static_cast<float>(mpfr_get_d(scratch, MPFR_RNDN));  // exact, also beyond the float range
    }
    // Below 2^-149: 0 or the smallest subnormal; 2^-150 itself is a tie to even 0.
    const bool negative = mpfr_sgn(v) < 0;
    float result = 0.0f;
    if (e == -149 && (negative ? mpfr_cmp_si_2exp(v, -1, -150) < 0 : mpfr_cmp_si_2exp(v, 1, -150) > 0)) {
        result = 0x1p-149f;  // |v| in (2^-150, 2^-149)
    }
    return negative ? -result : result;
}

/// A thread's MPFR workspace.
struct Exact {
    mpfr_t x, v, t, lo, hi, scratch;
    Exact() {
        for (mpfr_ptr p : {x, v, t, lo, hi, scratch}) mpfr_init2(p, 256);
    }
    ~Exact() {
        for (mpfr_ptr p : {x, v, t, lo, hi, scratch}) mpfr_clear(p);
    }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;

    /// The correctly rounded f(x) for finite x where it is finite and non-zero;
    /// `hard` is set when f(x) lies within 2^hard_exponent of a halfway point.
    float value(Fn f, float arg, bool& hard) {
        mpfr_set_flt(x, arg, MPFR_RNDN);
        switch (f) {
            case Fn::log: mpfr_log(v, x, MPFR_RNDN); break;
            case Fn::exp2: mpfr_exp2(v, x, MPFR_RNDN); break;
            case Fn::cos: mpfr_cos(v, x, MPFR_RNDN); break;
            case Fn::sin: mpfr_sin(v, x, MPFR_RNDN); break;
        }
        if (mpfr_zero_p(v)) {  // ln 1
            hard = false;
            return 0.0f;
        }
        const float result = round_to_float(v, scratch);
        mpfr_abs(t, v, MPFR_RNDN);
        mpfr_mul_2si(t, t, hard_exponent, MPFR_RNDN);
        mpfr_sub(lo, v, t, MPFR_RNDN);
        mpfr_add(hi, v, t, MPFR_RNDN);
        hard = bits_of(round_to_float(lo, scratch)) != bits_of(round_to_float(hi, scratch));
        return result;
    }
};

struct Tally {
    std::uint64_t checked = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t exact_calls = 0;      // inputs the double reference could not decide
    std::uint64_t cross_checked = 0;    // sampled inputs also computed with MPFR
    std::uint64_t cross_disagreed = 0;  // of those, where the double reference was wrong
    std::uint64_t span_differed = 0;    // cr_logf_span lanes unlike cr_logf
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wrong;  // input, correct result
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hard;

    void add(const Tally& o) {
        checked += o.checked;
        mismatches += o.mismatches;
        exact_calls += o.exact_calls;
        cross_checked += o.cross_checked;
        cross_disagreed += o.cross_disagreed;
        span_differed += o.span_differed;
        wrong.insert(wrong.end(), o.wrong.begin(), o.wrong.end());
        hard.insert(hard.end(), o.hard.begin(), o.hard.end());
    }
};

double reference_double(Fn f, double x) {
    switch (f) {
        case Fn::log: return std::log(x);
        case Fn::exp2: return std::exp2(x);
        case Fn::cos: return std::cos(x);
        case Fn::sin: return std::sin(x);
    }
    return 0.0;
}

/// The correctly rounded f(arg) for an argument where f is finite, using the
/// double reference r where it decides.
float expected_value(Fn f, float arg, double r, Exact& exact, Tally& tally) {
    if (r == 0.0 || std::isinf(r)) return static_cast<float>(r);  // far out of the float range
    const double margin = std::fabs(r) * trust;
    const float below = static_cast<float>(r - margin);
    const float above = static_cast<float>(r + margin);
    const bool sampled = (bits_of(arg) & 0xFFFu) == 0x5A5u;
    if (bits_of(below) == bits_of(above) && !sampled) return below;
    bool hard = false;
    const float correct = exact.value(f, arg, hard);
    if (bits_of(below) == bits_of(above)) {
        ++tally.cross_checked;
        if (bits_of(below) != bits_of(correct)) ++tally.cross_disagreed;
    } else {
        ++tally.exact_calls;
    }
    if (hard) tally.hard.emplace_back(bits_of(arg), bits_of(correct));
    return correct;
}

void record(Tally& tally, std::uint32_t input, float got, float expected) {
    ++tally.checked;
    if (same(got, expected)) return;
    ++tally.mismatches;
    if (tally.wrong.size() < 10000) tally.wrong.emplace_back(input, bits_of(expected));
}

/// Runs cr_logf_span over `in` and counts the lanes unlike cr_logf's `scalar`.
void check_span(std::vector<float>& in, std::vector<float>& scalar, Tally& tally) {
    std::vector<float> out(in.size());
    tonewright::cr_logf_span(in.data(), out.data(), in.size());
    for (std::size_t j = 0; j < in.size(); ++j) {
        if (!same(out[j], scalar[j])) ++tally.span_differed;
    }
    in.clear();
    scalar.clear();
}

/// Checks logf (and the lanes of cr_logf_span) or exp2f on inputs first,
/// first + stride, ... below last.
void check_plain(Fn f, std::uint64_t first, std::uint64_t last, std::uint64_t stride, Exact& exact,
                 Tally& tally) {
    std::vector<float> span_in;
    std::vector<float> span_scalar;
    for (std::uint64_t i = first; i < last; i += stride) {
        const auto u = static_cast<std::uint32_t>(i);
        const float x = float_of(u);
        const float got = f == Fn::log ? cr_logf(x) : cr_exp2f(x);
        float expected;
        const bool special = f == Fn::log ? !(x > 0.0f) || std::isinf(x) : std::isnan(x);
        if (special) {
            expected = f == Fn::log ? std::log(x) : std::exp2(x);  // the C library's own answer
        } else {
            expected = expected_value(f, x, reference_double(f, static_cast<double>(x)), exact, tally);
        }
        record(tally, u, got, expected);
        if (f == Fn::log) {
            span_in.push_back(x);
            span_scalar.push_back(got);
            if (span_in.size() == 4096) check_span(span_in, span_scalar, tally);
        }
    }
    if (!span_in.empty()) check_span(span_in, span_scalar, tally);
}

/// Checks cosf and sinf at x and -x for the non-negative inputs in the range.
void check_sincos(std::uint64_t first, std::uint64_t last, std::uint64_t stride, Exact& exact,
                  Tally& cos_tally, Tally& sin_tally) {
    for (std::uint64_t i = first; i < last; i += stride) {
        const auto u = static_cast<std::uint32_t>(i);
        const float x = float_of(u);
        float c, s;
        if (std::isnan(x) || std::isinf(x)) {
            c = s = std::numeric_limits<float>::quiet_NaN();
        } else if (x == 0.0f) {
            c = 1.0f;
            s = 0.0f;
        } else {
            double rs, rc;
            ::sincos(static_cast<double>(x), &rs, &rc);
            c = expected_value(Fn::cos, x, rc, exact, cos_tally);
            s = expected_value(Fn::sin, x, rs, exact, sin_tally);
        }
        record(cos_tally, u, cr_cosf(x), c);
        record(cos_tally, u | 0x80000000u, cr_cosf(-x), c);
        record(sin_tally, u, cr_sinf(x), s);
        record(sin_tally, u | 0x80000000u, cr_sinf(-x), -s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 2;
    std::uint64_t stride = 1;
    std::string only;
    const char* hard_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (arg == "--stride" && i + 1 < argc) stride = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else if (arg == "--hard" && i + 1 < argc) hard_path = argv[++i];
        else {
            std::fprintf(stderr, "usage: crmath_check [--threads N] [--only log|exp2|sincos] [--stride S] [--hard FILE]\n");
            return 2;
        }
    }
    if (threads == 0) threads = 1;
    if (stride == 0) stride = 1;
    std::FILE* hard_file = hard_path ? std::fopen(hard_path, "w") : nullptr;
    if (hard_path && !hard_file) {
        std::perror(hard_path);
        return 2;
    }
    std::printf("crmath_check: %u threads, every %llu%s input\n", threads,
                static_cast<unsigned long long>(stride), stride == 1 ? "st" : "th");

    struct Pass {
        std::string name;
        std::vector<Fn> functions;
        std::uint64_t end;  // inputs 0 .. end - 1
    };
    const std::vector<Pass> passes = {
        {"log", {Fn::log}, std::uint64_t{1} << 32},
        {"exp2", {Fn::exp2}, std::uint64_t{1} << 32},
        {"sincos", {Fn::cos, Fn::sin}, std::uint64_t{1} << 31},
    };
    bool all_zero = true;
    const auto start_all = std::chrono::steady_clock::now();
    for (const Pass& pass : passes) {
        if (!only.empty() && only != pass.name) continue;
        const auto start = std::chrono::steady_clock::now();
        constexpr std::uint64_t chunk = std::uint64_t{1} << 22;
        std::atomic<std::uint64_t> next{0};
        std::mutex merge;
        std::vector<Tally> totals(pass.functions.size());
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                Exact exact;
                std::vector<Tally> mine(pass.functions.size());
                for (;;) {
                    const std::uint64_t first = next.fetch_add(chunk);
                    if (first >= pass.end) break;
                    const std::uint64_t last = first + chunk;
                    if (pass.functions.size() == 2) {
                        check_sincos(first, last, stride, exact, mine[0], mine[1]);
                    } else {
                        check_plain(pass.functions[0], first, last, stride, exact, mine[0]);
                    }
                }
                std::lock_guard<std::mutex> lock(merge);
                for (std::size_t f = 0; f < mine.size(); ++f) totals[f].add(mine[f]);
            });
        }
        for (std::thread& w : workers) w.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (std::size_t f = 0; f < pass.functions.size(); ++f) {
            Tally& t = totals[f];
            std::sort(t.wrong.begin(), t.wrong.end());
            std::sort(t.hard.begin(), t.hard.end());
            std::printf("%-6s %llu inputs, %llu mismatches; %llu needed MPFR, %llu within 2^%ld of a "
                        "halfway point; reference cross-check: %llu of %llu wrong\n",
                        name(pass.functions[f]), static_cast<unsigned long long>(t.checked),
                        static_cast<unsigned long long>(t.mismatches),
                        static_cast<unsigned long long>(t.exact_calls),
                        static_cast<unsigned long long>(t.hard.size()), hard_exponent,
                        static_cast<unsigned long long>(t.cross_disagreed),
                        static_cast<unsigned long long>(t.cross_checked));
            for (std::size_t w = 0; w < t.wrong.size() && w < 500; ++w) {
                const auto& [input, result] = t.wrong[w];
                std::printf("  wrong %s: {0x%08Xu, 0x%08Xu},  // %a\n", name(pass.functions[f]), input,
                            result, static_cast<double>(float_of(input)));
            }
            if (hard_file) {
                for (const auto& [input, result] : t.hard) {
                    std::fprintf(hard_file, "%s 0x%08X 0x%08X\n", name(pass.functions[f]), input, result);
                }
            }
            if (pass.functions[f] == Fn::log) {
                std::printf("       cr_logf_span: %llu lanes unlike cr_logf\n",
                            static_cast<unsigned long long>(t.span_differed));
            }
            if (t.mismatches != 0 || t.cross_disagreed != 0 || t.span_differed != 0) all_zero = false;
        }
        std::printf("%s pass: %.1f s\n", pass.name.c_str(), seconds);
        std::fflush(stdout);
    }
    if (hard_file) std::fclose(hard_file);
    std::printf("total: %.1f s, %s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_all).count(),
                all_zero ? "0 mismatches" : "MISMATCHES FOUND");
    return all_zero ? 0 : 1;
}
