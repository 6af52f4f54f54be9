#include "analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "cr_math.hpp"
#include "fft.hpp"
#include "numeric.hpp"

namespace tonewright {
namespace {

// Weight of harmonic h = 1..12 in the salience of a pitch.
constexpr std::array<float, 12> harmonic_weights = {
    1.0f,       0.5743492f, 0.4378932f, 0.3584507f, 0.3041360f, 0.2647095f,
    0.2343521f, 0.2100900f, 0.1904933f, 0.1743383f, 0.1606758f, 0.1489828f,
};
constexpr std::size_t max_harmonics = 12;

// Taps of the bin kernel for the offsets -3..+3. The outer two are zero but
// still take part in the sum, so a sum reads the same seven bins whatever the
// spectrum holds (0 times a non-finite bin is not zero).
constexpr std::array<float, 7> kernel_taps = {
    0.0f, 1.0f / 12.0f, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 4.0f, 1.0f / 12.0f, 0.0f,
};
// Four independent float lanes (SSE on x86-64), used only across independent
// bins: each lane performs the scalar operations in the scalar order.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// One pitch of the search with everything that depends only on the rate, the
// FFT size and the pitch: the bins its harmonics fall on, the weight sum and
// the bins its cancellation attenuates. The bins come from the very float
// expressions the search would evaluate, so using them is exact.
struct PitchCandidate {
    std::uint8_t pitch = 0;
    std::uint8_t harmonics = 0;  ///< H: harmonics summed, 0 when not a candidate
    float weight_sum = 0.0f;     ///< sequential sum of the weights of harmonics 1..H
    /// Kernel-sum slot of harmonic h + 1: its bin, or the zero slot when the
    /// harmonic lies below 1.5 bins or beyond bin M.
    std::array<std::uint32_t, max_harmonics> slot{};
    std::uint32_t third_slot = 0;  ///< slot of 3f for the octave check, also when H < 3
    std::uint8_t cancelled = 0;    ///< harmonics attenuated before one falls beyond bin M
    std::array<std::uint32_t, max_harmonics> cancel_bin{};
};

// Four candidates laid out lane by lane. Lane t of `slot[h]` is the kernel-sum
// slot of harmonic h + 1 of candidate t, or the zero slot from harmonic H + 1
// on: such a harmonic adds weight * 0 = +0 to a weighted sum that starts at +0
// and so can never be -0, which leaves every value, infinities and NaN
// included, as the candidate's own H terms made it.
struct CandidateGroup {
    std::array<std::array<std::uint32_t, 4>, max_harmonics> slot{};
    std::array<std::uint32_t, 4> fundamental{};  ///< slot of f
    std::array<std::uint32_t, 4> second{};       ///< slot of 2f
    std::array<std::uint32_t, 4> third{};        ///< slot of 3f
    std::array<float, 4> weight_sum{};           ///< 1 for a lane that never scores
};

// Per-call tables of the pitch search and its per-frame work buffer.
struct PitchSearch {
    std::size_t top = 0;  ///< M, the last bin
    std::vector<PitchCandidate> candidates;  ///< pitches tried, ascending, below 0.95 Y
    std::array<float, max_harmonics> cancel_factor{};
    /// Kernel sum K at every bin 0..M of the current spectrum, plus the zero
    /// slot M + 1 that stands for K = 0.
    std::vector<float> kernel_sums;

    /// For every bin k, the candidates whose salience reads K at k:
    /// users[users_begin[k]] up to users[users_begin[k + 1]].
    std::vector<std::uint32_t> users_begin;
    std::vector<std::uint16_t> users;

    /// The candidates again, four to a group, for scoring side by side; the
    /// last group is padded with candidates that always score 0.
    std::vector<CandidateGroup> groups;

    /// Salience of every candidate after the octave check, for the current
    /// spectrum (a value that is not above 0 is never chosen), and whether it
    /// must be recomputed because a kernel sum it reads has changed. Both are
    /// padded to whole groups.
    std::vector<float> score;
    std::vector<std::uint8_t> stale;
};

// The bin a frequency x rounds to, as a signed 64-bit integer (saturating).
std::int64_t nearest_bin(float x, float bin_width) {
    return round_saturating<std::int64_t>(x / bin_width);
}

PitchSearch make_pitch_search(std::size_t top, float bin_width, float nyquist,
                              std::uint8_t min_pitch, std::uint8_t max_pitch) {
    PitchSearch search;
    search.top = top;
    const auto zero_slot = static_cast<std::uint32_t>(top + 1);
    const auto last_bin = static_cast<std::int64_t>(top);
    const float lowest = 1.5f * bin_width;
    const auto kernel_slot = [&](float x) {
        if (x < lowest) return zero_slot;
        const std::int64_t bin = nearest_bin(x, bin_width);
        // A bin below 0 needs a negative bin width, which no sample rate
        // gives; it reads nothing rather than memory before the spectrum.
        return bin < 0 || bin > last_bin ? zero_slot : static_cast<std::uint32_t>(bin);
    };

    for (std::size_t h = 1; h <= max_harmonics; ++h) {
        search.cancel_factor[h - 1] =
            min_nan_other(0.05f * static_cast<float>(h) + 0.05f, 0.45f);
    }

    const float stop = 0.95f * nyquist;
    // The frequency table has 128 entries, so the search never goes past 127.
    const unsigned last_pitch = std::min<unsigned>(max_pitch, 127);
    for (unsigned p = min_pitch; p <= last_pitch; ++p) {
        const float f = 440.0f * cr_exp2f(static_cast<float>(static_cast<int>(p) - 69) / 12.0f);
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

inline Float4 gather4(const float* sums, const std::array<std::uint32_t, 4>& at) {
    return Float4{sums[at[0]], sums[at[1]], sums[at[2]], sums[at[3]]};
}

// Salience of four candidates over the current kernel sums, after the octave
// check; each lane computes exactly what a lone candidate would. A value that
// is not above 0 means the candidate is skipped (a lane that never scores
// gives 0).
void score_group(const CandidateGroup& group, const float* sums, float* out) {
    typedef std::int32_t Int4 __attribute__((vector_size(16)));
    Float4 weighted = Float4{0.0f, 0.0f, 0.0f, 0.0f};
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
    const Int4 weak = s1 < 0.35f * upper;
    const Float4 factor = weak ? Float4{0.35f, 0.35f, 0.35f, 0.35f} : Float4{1.0f, 1.0f, 1.0f, 1.0f};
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
        Float4 s0 = Float4{0.0f, 0.0f, 0.0f, 0.0f};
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
        Float4 s0 = Float4{0.0f, 0.0f, 0.0f, 0.0f};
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
        if (best_index == search.candidates.size() || best <= 0.02f) break;
        if (pass > 0 && best < 0.4f * first) break;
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

// The neighbourhood of every bin k = 0..M for whitening: w = k / 6 clamped
// to 4..96 bins on either side, cut at both ends of the spectrum. The local
// mean of bin k is (prefix[upper[k]] - prefix[lower[k]]) / count[k].
struct WhiteningTable {
    std::vector<std::uint32_t> upper;
    std::vector<std::uint32_t> lower;
    std::vector<float> count;
};

WhiteningTable make_whitening_table(std::size_t top) {
    WhiteningTable table;
    table.upper.resize(top + 1);
    table.lower.resize(top + 1);
    table.count.resize(top + 1);
    for (std::size_t k = 0; k <= top; ++k) {
        const std::size_t width = std::clamp<std::size_t>(k / 6, 4, 96);
        const std::size_t lo = std::min(width, k);
        const std::size_t hi = std::min(k + width, top);
        table.upper[k] = static_cast<std::uint32_t>(hi + 1);
        table.lower[k] = static_cast<std::uint32_t>(k - lo);
        table.count[k] = static_cast<float>(hi - k + lo + 1);
    }
    return table;
}

// Subtracts from every log level L[k] (bins 0..top) its local mean. The local
// means come from the prefix sums of the unwhitened L, so the bins are
// independent and go four at a time.
void whiten(float* spectrum, const float* prefix, const WhiteningTable& table, std::size_t top) {
    const std::uint32_t* up = table.upper.data();
    const std::uint32_t* lo = table.lower.data();
    const float* count = table.count.data();
    std::size_t k = 0;
    for (; k + 4 <= top + 1; k += 4) {
        const Float4 upper = {prefix[up[k]], prefix[up[k + 1]], prefix[up[k + 2]],
                              prefix[up[k + 3]]};
        const Float4 lower = {prefix[lo[k]], prefix[lo[k + 1]], prefix[lo[k + 2]],
                              prefix[lo[k + 3]]};
        store4(spectrum + k, load4(spectrum + k) - (upper - lower) / load4(count + k));
    }
    for (; k <= top; ++k) {
        spectrum[k] = spectrum[k] - (prefix[up[k]] - prefix[lo[k]]) / count[k];
    }
}

// Log compression L[k] = ln(1 + magnitude[k] * scale) of bins 0..top, its
// prefix sums (top + 2 entries) and the whitening of L in place in `spectrum`.
void compress_and_whiten(const float* magnitude, float scale, float* spectrum, float* prefix,
                         const WhiteningTable& table, std::size_t top) {
    prefix[0] = 0.0f;
    for (std::size_t k = 0; k <= top; ++k) {
        const float log_level = cr_logf(1.0f + magnitude[k] * scale);
        spectrum[k] = log_level;
        prefix[k + 1] = prefix[k] + log_level;
    }
    whiten(spectrum, prefix, table, top);
}

// rise[k] for k = 1..top: (now - before) / (now + before + 1e-12) where the
// bin rose, else +0.
void flux_terms(const float* now, const float* before, float* rise, std::size_t top) {
    typedef std::int32_t Int4 __attribute__((vector_size(16)));
    std::size_t k = 1;
    for (; k + 4 <= top + 1; k += 4) {
        const Float4 a = load4(now + k);
        const Float4 b = load4(before + k);
        const Float4 term = (a - b) / (a + b + 1e-12f);
        const Int4 rose = a > b;
        Int4 bits;
        std::memcpy(&bits, &term, sizeof bits);
        bits &= rose;
        Float4 kept;
        std::memcpy(&kept, &bits, sizeof kept);
        store4(rise + k, kept);
    }
    for (; k <= top; ++k) {
        rise[k] = now[k] > before[k] ? (now[k] - before[k]) / (now[k] + before[k] + 1e-12f) : 0.0f;
    }
}

// Frames are analysed in batches of four. Every frame's sums stay sequential,
// each in its own order, but the sums of the four frames are independent, so
// running them side by side keeps the additions from waiting on each other.
constexpr std::size_t frame_batch = 4;

struct FrameLoop {
    std::span<const float> samples;
    std::size_t n = 0;
    std::size_t hop = 0;
    std::size_t m = 0;
    std::vector<float> window;
    FftPlan plan;
    PitchSearch search;
    WhiteningTable whitening;
    std::uint32_t pitches_per_frame = 0;
    /// magnitude[0] holds the frame before the batch, magnitude[b + 1] frame b.
    std::array<std::vector<float>, frame_batch + 1> magnitude;
    std::array<std::vector<float>, frame_batch> rise;      ///< flux contribution of each bin
    std::array<std::vector<float>, frame_batch> spectrum;  ///< log spectrum, whitened in place
    std::array<std::vector<float>, frame_batch> prefix;

    /// Analyses frames first .. first + B - 1 and appends them to `out`.
    template <std::size_t B>
    void run(std::size_t first, std::vector<FrameAnalysis>& out);
};

template <std::size_t B>
void FrameLoop::run(std::size_t first, std::vector<FrameAnalysis>& out) {
    const float* input[B];
    for (std::size_t b = 0; b < B; ++b) {
        input[b] = samples.data() + (first + b) * hop;
        fft_magnitudes_windowed(plan, std::span<const float>(input[b], n), window,
                                magnitude[b + 1]);
        // Flux contributions of bins 1..M: rising bins only, none on the
        // first frame (whose rise buffer is still all zero). A bin that does
        // not count contributes +0, which leaves the running sum unchanged (it
        // starts at +0 and never becomes -0).
        if (first + b > 0) flux_terms(magnitude[b + 1].data(), magnitude[b].data(), rise[b].data(), m);
    }

    // Loudness: each square of a windowed sample in 32-bit, summed in 64-bit.
    double energy[B];
    for (std::size_t b = 0; b < B; ++b) energy[b] = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = window[i];
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            const float x = input[b][i] * w;
            energy[b] += static_cast<double>(x * x);
        }
    }

    // The flux (bins 1..M, 32-bit) and the level (bins 2..M, 64-bit).
    float rising[B];
    double level[B];
    for (std::size_t b = 0; b < B; ++b) {
        rising[b] = 0.0f + rise[b][1];
        level[b] = 0.0;
    }
    for (std::size_t k = 2; k <= m; ++k) {
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            rising[b] += rise[b][k];
            level[b] += static_cast<double>(magnitude[b + 1][k]);
        }
    }

    // Log compression, then the prefix sums of each frame's log levels.
    for (std::size_t b = 0; b < B; ++b) {
        float mean = static_cast<float>(level[b] / static_cast<double>(m - 1));
        if (mean < 1e-9f) mean = 1e-9f;
        const float scale = 8.0f / mean;
        const float* current = magnitude[b + 1].data();
        float* log_level = spectrum[b].data();
        for (std::size_t k = 0; k <= m; ++k) log_level[k] = 1.0f + current[k] * scale;
        cr_logf_span(log_level, log_level, m + 1);
    }
    float running[B];
    for (std::size_t b = 0; b < B; ++b) {
        running[b] = 0.0f;
        prefix[b][0] = 0.0f;
    }
    for (std::size_t k = 0; k <= m; ++k) {
#pragma GCC unroll 4
        for (std::size_t b = 0; b < B; ++b) {
            running[b] = running[b] + spectrum[b][k];
            prefix[b][k + 1] = running[b];
        }
    }

    for (std::size_t b = 0; b < B; ++b) {
        whiten(spectrum[b].data(), prefix[b].data(), whitening, m);
        const auto rms = static_cast<float>(std::sqrt(energy[b] / static_cast<double>(n)));
        const float flux = rising[b] / static_cast<float>(m);
        FrameAnalysis analysis{{}, rms, flux};
        analysis.pitches.reserve(pitches_per_frame);
        find_pitches(search, spectrum[b].data(), pitches_per_frame, analysis.pitches);
        out.push_back(std::move(analysis));
    }
    std::swap(magnitude[0], magnitude[B]);
}

}  // namespace

FrameSizes frame_sizes(float rate) {
    const auto target = trunc_saturating<std::uint64_t>(0.0928f * rate);
    std::uint64_t n = 16;
    // Doubling stops at the upper clamp, so a huge target cannot overflow.
    while (n < target && n < 8192) n *= 2;
    n = std::clamp<std::uint64_t>(n, 1024, 8192);
    const std::uint64_t hop =
        std::max<std::uint64_t>(trunc_saturating<std::uint64_t>(0.0116f * rate), 64);
    return FrameSizes{n, hop};
}

std::vector<FramePitch> detect_pitches(std::span<float> whitened, float bin_width, float nyquist,
                                       std::uint8_t min_pitch, std::uint8_t max_pitch,
                                       std::uint32_t max_pitches) {
    std::vector<FramePitch> pitches;
    if (whitened.empty()) return pitches;
    PitchSearch search =
        make_pitch_search(whitened.size() - 1, bin_width, nyquist, min_pitch, max_pitch);
    pitches.reserve(max_pitches);
    find_pitches(search, whitened.data(), max_pitches, pitches);
    return pitches;
}

std::vector<float> whiten_magnitudes(std::span<const float> magnitudes) {
    if (magnitudes.size() < 3) return std::vector<float>(magnitudes.size(), 0.0f);
    const std::size_t top = magnitudes.size() - 1;
    double level = 0.0;
    for (std::size_t k = 2; k <= top; ++k) level += static_cast<double>(magnitudes[k]);
    float mean = static_cast<float>(level / static_cast<double>(top - 1));
    if (mean < 1e-9f) mean = 1e-9f;
    std::vector<float> spectrum(top + 1);
    std::vector<float> prefix(top + 2);
    compress_and_whiten(magnitudes.data(), 8.0f / mean, spectrum.data(), prefix.data(),
                        make_whitening_table(top), top);
    return spectrum;
}

void gate_silent_frames(std::vector<FrameAnalysis>& frames) {
    std::vector<float> levels;
    levels.reserve(frames.size());
    for (const FrameAnalysis& frame : frames) levels.push_back(frame.rms);
    const float gate = 0.02f * max_ignoring_nan(levels);
    if (!(gate > 0.0f)) return;
    for (FrameAnalysis& frame : frames) {
        if (frame.rms < gate) frame.pitches.clear();
    }
}

SpectralFrames analyze_frames(std::span<const float> samples, float rate,
                              const InstrumentPreset& preset, std::uint32_t pitches_per_frame) {
    const FrameSizes sizes = frame_sizes(rate);
    const std::size_t n = sizes.fft_size;
    const std::size_t hop = sizes.hop;
    const std::size_t m = n / 2;
    const float n_float = static_cast<float>(n);

    SpectralFrames result;
    result.fft_size = n;
    result.hop_seconds = static_cast<float>(hop) / rate;
    result.frame_rate = rate / static_cast<float>(hop);
    result.time_offset = (n_float * 0.5f) / rate;

    const std::size_t frame_count = samples.size() >= n ? (samples.size() - n) / hop + 1 : 0;
    if (frame_count == 0) return result;
    result.frames.reserve(frame_count);

    FrameLoop loop;
    loop.samples = samples;
    loop.n = n;
    loop.hop = hop;
    loop.m = m;
    loop.pitches_per_frame = pitches_per_frame;

    // Symmetric Hann window.
    loop.window.resize(n);
    const float span_float = static_cast<float>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        loop.window[i] = 0.5f - 0.5f * cr_cosf(6.2831855f * static_cast<float>(i) / span_float);
    }

    loop.plan = make_fft_plan(n);
    loop.search = make_pitch_search(m, rate / n_float, rate / 2.0f, preset.min_pitch,
                                    preset.max_pitch);
    loop.whitening = make_whitening_table(m);
    for (std::vector<float>& buffer : loop.magnitude) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : loop.rise) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : loop.spectrum) buffer.assign(m + 1, 0.0f);
    for (std::vector<float>& buffer : loop.prefix) buffer.assign(m + 2, 0.0f);

    std::size_t f = 0;
    for (; f + frame_batch <= frame_count; f += frame_batch) {
        loop.run<frame_batch>(f, result.frames);
    }
    for (; f < frame_count; ++f) loop.run<1>(f, result.frames);

    gate_silent_frames(result.frames);
    return result;
}

}  // namespace tonewright
