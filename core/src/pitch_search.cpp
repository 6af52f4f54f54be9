#include "pitch_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cr_math.hpp"
#include "numeric.hpp"
#include "simd.hpp"

namespace tonewright {
namespace {

// Saliences are weighted means of kernel sums of the whitened spectrum, so
// they share its unit: natural-log level above the local mean of the spectrum.
constexpr float salience_floor = 0.02f;     // a pitch must score above this
constexpr float next_pitch_ratio = 0.4f;    // later pitches need this share of the first
constexpr float octave_check_ratio = 0.35f; // f weaker than this share of 2f or 3f is suspect
constexpr float weak_fundamental_factor = 0.35f;  // salience kept by a suspect pitch
constexpr float search_limit = 0.95f;       // share of Nyquist where the search stops
constexpr float lowest_harmonic_bins = 1.5f;  // harmonics below this many bins read 0
constexpr float reference_pitch_hz = 440.0f;  // MIDI pitch 69, A4

// Cancellation keeps min(step * h + step, limit) of the bins around harmonic h:
// 10 % around the fundamental, rising to 45 % from the eighth harmonic on.
constexpr float cancel_step = 0.05f;
constexpr float cancel_limit = 0.45f;

// Weight of harmonic h = 1..12 in the salience of a pitch: the fixed table of
// the pitch-search rules, falling from 1 for the fundamental. They are given
// as decimals, not as a formula, so they stand here as their nearest floats
// and no maths library is involved.
constexpr std::array<float, 12> harmonic_weights = {
    1.0f,       0.5743492f, 0.4378932f, 0.3584507f, 0.3041360f, 0.2647095f,
    0.2343521f, 0.2100900f, 0.1904933f, 0.1743383f, 0.1606758f, 0.1489828f,
};
// Taps of the bin kernel for the offsets -3..+3. The outer two are zero but
// still take part in the sum, so a sum reads the same seven bins whatever the
// spectrum holds (0 times a non-finite bin is not zero).
constexpr std::array<float, 7> kernel_taps = {
    0.0f, 1.0f / 12.0f, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 4.0f, 1.0f / 12.0f, 0.0f,
};
// The bin a frequency x rounds to, as a signed 64-bit integer (saturating).
std::int64_t nearest_bin(float x, float bin_width) {
    return round_saturating<std::int64_t>(x / bin_width);
}

}  // namespace

PitchSearch make_pitch_search(std::size_t top, float bin_width, float nyquist,
                              std::uint8_t min_pitch, std::uint8_t max_pitch) {
    PitchSearch search;
    search.top = top;
    const auto zero_slot = static_cast<std::uint32_t>(top + 1);
    const auto last_bin = static_cast<std::int64_t>(top);
    const float lowest = lowest_harmonic_bins * bin_width;
    const auto kernel_slot = [&](float x) {
        if (x < lowest) return zero_slot;
        const std::int64_t bin = nearest_bin(x, bin_width);
        // A bin below 0 needs a negative bin width, which no sample rate
        // gives; it reads nothing rather than memory before the spectrum.
        return bin < 0 || bin > last_bin ? zero_slot : static_cast<std::uint32_t>(bin);
    };

    for (std::size_t h = 1; h <= max_harmonics; ++h) {
        search.cancel_factor[h - 1] =
            min_nan_other(cancel_step * static_cast<float>(h) + cancel_step, cancel_limit);
    }

    const float stop = search_limit * nyquist;
    // The frequency table has 128 entries, so the search never goes past 127.
    const unsigned last_pitch = std::min<unsigned>(max_pitch, 127);
    for (unsigned p = min_pitch; p <= last_pitch; ++p) {
        const float f = reference_pitch_hz * cr_exp2f(static_cast<float>(static_cast<int>(p) - 69) / 12.0f);
        if (f >= stop) break;
        PitchCandidate c;
        c.pitch = static_cast<std::uint8_t>(p);
        const auto count = std::min<std::uint32_t>(trunc_saturating<std::uint32_t>(nyquist / f),
                                                   max_harmonics);
        c.harmonics = static_cast<std::uint8_t>(count);
        c.slot.fill(zero_slot);
        for (std::uint32_t h = 1; h <= count; ++h) {
            const float x = static_cast<float>(h) * f;
            c.weight_sum += harmonic_weights[h - 1];
            c.slot[h - 1] = kernel_slot(x);
        }
        if (count < 2) c.slot[1] = kernel_slot(2.0f * f);
        c.third_slot = kernel_slot(3.0f * f);
        for (std::uint32_t h = 1; h <= count; ++h) {
            const std::int64_t bin = nearest_bin(static_cast<float>(h) * f, bin_width);
            // Every bin is negative when one is (a negative bin width, see
            // above): nothing is cancelled then.
            if (bin < 0 || bin > last_bin) break;
            c.cancel_bin[c.cancelled++] = static_cast<std::uint32_t>(bin);
        }
        search.candidates.push_back(c);
    }
    search.kernel_sums.assign(top + 2, 0.0f);

    // Which candidates read which bins (each bin listed once per candidate).
    std::vector<std::vector<std::uint16_t>> readers(top + 1);
    for (std::size_t i = 0; i < search.candidates.size(); ++i) {
        const PitchCandidate& c = search.candidates[i];
        if (c.harmonics == 0) continue;
        std::array<std::uint32_t, max_harmonics + 2> read{};
        std::size_t count = 0;
        // Harmonics 1..H, and 2f for the octave check even when H = 1.
        const std::size_t summed = std::max<std::size_t>(c.harmonics, 2);
        for (std::size_t h = 0; h < summed; ++h) read[count++] = c.slot[h];
        read[count++] = c.third_slot;
        std::sort(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(count));
        for (std::size_t r = 0; r < count; ++r) {
            if (read[r] == zero_slot || (r > 0 && read[r] == read[r - 1])) continue;
            readers[read[r]].push_back(static_cast<std::uint16_t>(i));
        }
    }
    search.users_begin.assign(top + 2, 0);
    for (std::size_t k = 0; k <= top; ++k) {
        search.users_begin[k + 1] =
            search.users_begin[k] + static_cast<std::uint32_t>(readers[k].size());
        search.users.insert(search.users.end(), readers[k].begin(), readers[k].end());
    }
    const std::size_t group_count = (search.candidates.size() + 3) / 4;
    search.groups.resize(group_count);
    for (std::size_t g = 0; g < group_count; ++g) {
        CandidateGroup& group = search.groups[g];
        for (std::size_t t = 0; t < 4; ++t) {
            const std::size_t i = 4 * g + t;
            const bool scores = i < search.candidates.size() && search.candidates[i].harmonics > 0;
            for (std::size_t h = 0; h < max_harmonics; ++h) group.slot[h][t] = zero_slot;
            group.fundamental[t] = zero_slot;
            group.second[t] = zero_slot;
            group.third[t] = zero_slot;
            group.weight_sum[t] = 1.0f;
            if (!scores) continue;
            const PitchCandidate& c = search.candidates[i];
            for (std::size_t h = 0; h < c.harmonics; ++h) group.slot[h][t] = c.slot[h];
            group.fundamental[t] = c.slot[0];
            group.second[t] = c.slot[1];
            group.third[t] = c.third_slot;
            group.weight_sum[t] = c.weight_sum;
        }
    }
    search.score.assign(4 * group_count, 0.0f);
    search.stale.assign(4 * group_count, 1);
    return search;
}

namespace {

inline Float4 gather4(const float* sums, const std::array<std::uint32_t, 4>& at) {
    return Float4{sums[at[0]], sums[at[1]], sums[at[2]], sums[at[3]]};
}

// Salience of four candidates over the current kernel sums, after the octave
// check; each lane computes exactly what a lone candidate would. A value that
// is not above 0 means the candidate is skipped (a lane that never scores
// gives 0).
void score_group(const CandidateGroup& group, const float* sums, float* out) {
    Float4 weighted = splat4(0.0f);
    for (std::size_t h = 0; h < max_harmonics; ++h) {
        weighted = weighted + harmonic_weights[h] * gather4(sums, group.slot[h]);
    }
    const Float4 salience = weighted / load4(group.weight_sum.data());
    // A weak fundamental under strong second or third harmonics is more
    // likely the upper octave or twelfth of another pitch. The check is made
    // for every candidate without a branch: a salience that is not above 0
    // stays so, and x * 1 is x. The larger of S2 and S3 takes the other one
    // when one is not a number (only its comparison with S1 matters).
    const Float4 s1 = gather4(sums, group.fundamental);
    const Float4 s2 = gather4(sums, group.second);
    const Float4 s3 = gather4(sums, group.third);
    const Float4 upper = (s2 > s3 || s3 != s3) ? s2 : s3;
    const Int4 weak = s1 < octave_check_ratio * upper;
    const Float4 factor = weak ? splat4(weak_fundamental_factor) : splat4(1.0f);
    store4(out, salience * factor);
}

// Kernel sums at bins first..last (inclusive) of the spectrum w (bins 0..top).
void update_kernel_sums(const float* w, std::size_t top, float* sums, std::size_t first,
                        std::size_t last) {
    const auto one = [&](std::size_t k) {
        float s = 0.0f;
        for (std::size_t j = 0; j < kernel_taps.size(); ++j) {
            const std::size_t index = k + j;  // bin k - 3 + j, offset by 3
            if (index < 3 || index - 3 > top) continue;
            s += kernel_taps[j] * w[index - 3];
        }
        sums[k] = s;
    };
    std::size_t k = first;
    // Bins whose seven taps all lie inside the spectrum, eight and then four
    // at a time; every lane adds its seven products in tap order.
    for (; k < 3 && k <= last; ++k) one(k);
    for (; k + 7 <= last && k + 7 + 3 <= top; k += 8) {
        Float4 s0 = splat4(0.0f);
        Float4 s1 = s0;
#pragma GCC unroll 7
        for (std::size_t j = 0; j < kernel_taps.size(); ++j) {
            s0 = s0 + kernel_taps[j] * load4(w + k + j - 3);
            s1 = s1 + kernel_taps[j] * load4(w + k + 4 + j - 3);
        }
        store4(sums + k, s0);
        store4(sums + k + 4, s1);
    }
    for (; k + 3 <= last && k + 3 + 3 <= top; k += 4) {
        Float4 s0 = splat4(0.0f);
#pragma GCC unroll 7
        for (std::size_t j = 0; j < kernel_taps.size(); ++j) {
            s0 = s0 + kernel_taps[j] * load4(w + k + j - 3);
        }
        store4(sums + k, s0);
    }
    for (; k <= last; ++k) one(k);
}

// The iterative search of one frame over the spectrum w (bins 0..top), which
// it attenuates in place. Appends at most max_pitches entries to `out`.
void find_pitches(PitchSearch& search, float* w, std::uint32_t max_pitches,
                  std::vector<FramePitch>& out) {
    const std::size_t top = search.top;
    float* sums = search.kernel_sums.data();
    update_kernel_sums(w, top, sums, 0, top);
    std::fill(search.stale.begin(), search.stale.end(), std::uint8_t{1});

    float first = 0.0f;
    for (std::uint32_t pass = 0; pass < max_pitches; ++pass) {
        // Only candidates that read a changed kernel sum are scored again;
        // the others would repeat the same operations on the same values.
        for (std::size_t g = 0; g < search.groups.size(); ++g) {
            std::uint32_t stale;
            std::memcpy(&stale, search.stale.data() + 4 * g, sizeof stale);
            if (stale == 0) continue;
            score_group(search.groups[g], sums, search.score.data() + 4 * g);
            std::memset(search.stale.data() + 4 * g, 0, 4);
        }
        float best = 0.0f;
        std::size_t best_index = search.candidates.size();
        for (std::size_t i = 0; i < search.candidates.size(); ++i) {
            if (search.score[i] > best) {
                best = search.score[i];
                best_index = i;
            }
        }
        if (best_index == search.candidates.size() || best <= salience_floor) break;
        if (pass > 0 && best < next_pitch_ratio * first) break;
        if (pass == 0) first = best;
        const PitchCandidate& c = search.candidates[best_index];
        out.push_back(FramePitch{c.pitch, best});
        if (pass + 1 == max_pitches) break;

        // Attenuate the spectrum around the harmonics of the pitch found, in
        // harmonic order (overlapping ranges are multiplied in this order),
        // then refresh every kernel sum that reads an attenuated bin.
        for (std::size_t i = 0; i < c.cancelled; ++i) {
            const std::size_t bin = c.cancel_bin[i];
            const float factor = search.cancel_factor[i];
            const std::size_t lo = bin >= 3 ? bin - 3 : 0;
            const std::size_t hi = std::min(bin + 3, top);
            for (std::size_t k = lo; k <= hi; ++k) w[k] = w[k] * factor;
        }
        for (std::size_t i = 0; i < c.cancelled; ++i) {
            const std::size_t bin = c.cancel_bin[i];
            const std::size_t lo = bin >= 6 ? bin - 6 : 0;
            const std::size_t hi = std::min(bin + 6, top);
            update_kernel_sums(w, top, sums, lo, hi);
            for (std::uint32_t u = search.users_begin[lo]; u < search.users_begin[hi + 1]; ++u) {
                search.stale[search.users[u]] = 1;
            }
        }
    }

    if (first > 0.0f) {
        for (FramePitch& p : out) p.strength = clamp_float(p.strength / first, 0.0f, 1.0f);
    }
}

}  // namespace

std::vector<FramePitch> detect_pitches(PitchSearch& search, std::span<float> whitened,
                                       std::uint32_t max_pitches) {
    std::vector<FramePitch> pitches;
    pitches.reserve(max_pitches);
    // A spectrum of another size than the search's finds nothing rather
    // than reading beyond its end.
    if (whitened.size() == search.top + 1) {
        find_pitches(search, whitened.data(), max_pitches, pitches);
    }
    return pitches;
}

}  // namespace tonewright
