#include "key.hpp"

#include <array>
#include <cmath>

namespace tonewright {
namespace {

using Profile = std::array<float, 12>;

// Probe-tone ratings of each pitch class relative to the tonic (index 0).
constexpr Profile major_profile = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                   2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr Profile minor_profile = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                   2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

// The profile means are fixed constants rather than recomputed sums, so every
// build centres the profiles on exactly the same values.
constexpr float major_mean = 3.4825003f;
constexpr float minor_mean = 3.7091668f;

/// Pearson correlation of the centred histogram `x` with `profile` rotated so
/// that its tonic rating falls on pitch class `tonic`.
float correlation(const Profile& x, float sum_x_squared, float x_norm, const Profile& profile,
                  float profile_mean, std::size_t tonic) {
    Profile q{};
    for (std::size_t i = 0; i < 12; ++i) {
        q[i] = profile[(i + 12 - tonic) % 12] - profile_mean;
    }
    float sum_q_squared = 0.0f;
    for (float v : q) sum_q_squared += v * v;
    if (sum_q_squared <= 0.0f || sum_x_squared <= 0.0f) return 0.0f;
    float sum_xq = 0.0f;
    for (std::size_t i = 0; i < 12; ++i) sum_xq += x[i] * q[i];
    return sum_xq / (std::sqrt(sum_q_squared) * x_norm);
}

}  // namespace

Key detect_key(std::span<const Note> notes) {
    Profile histogram{};
    for (const Note& note : notes) {
        histogram[note.pitch % 12] += (static_cast<float>(note.velocity) / 127.0f) * note.duration;
    }
    float total = 0.0f;
    for (float v : histogram) total += v;
    // No notes, or only silent or zero-length ones: nothing to correlate.
    if (total <= 1e-9f) return Key{};

    Profile centred{};
    float sum_c = 0.0f;
    for (std::size_t i = 0; i < 12; ++i) {
        centred[i] = histogram[i] / total;
        sum_c += centred[i];
    }
    const float mean = sum_c / 12.0f;
    float sum_x_squared = 0.0f;
    for (float& v : centred) {
        v = v - mean;
        sum_x_squared += v * v;
    }
    const float x_norm = std::sqrt(sum_x_squared);

    // Ties go to the lower tonic and, at one tonic, to major: only a strictly
    // better correlation replaces the current choice.
    Key key{};
    float best = -1.0f;
    for (std::size_t r = 0; r < 12; ++r) {
        const float major_r =
            correlation(centred, sum_x_squared, x_norm, major_profile, major_mean, r);
        if (major_r > best) {
            best = major_r;
            key = Key{static_cast<std::uint8_t>(r), true};
        }
        const float minor_r =
            correlation(centred, sum_x_squared, x_norm, minor_profile, minor_mean, r);
        if (minor_r > best) {
            best = minor_r;
            key = Key{static_cast<std::uint8_t>(r), false};
        }
    }
    return key;
}

}  // namespace tonewright
