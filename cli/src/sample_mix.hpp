#pragma once
/// Conversion of decoded sample buffers to 32-bit float and their mix down to
/// mono. Free of any decoder library so that it can be tested on its own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonewright {

/// The sample encodings a decoder hands over (each packed or planar).
enum class SampleEncoding { U8, S16, S32, S64, Float, Double };

/// One decoded buffer as the decoder laid it out in memory.
struct SampleBuffer {
    SampleEncoding encoding;
    bool planar;                        ///< one plane per channel; else one interleaved plane
    const std::uint8_t* const* planes;  ///< `channels` planes when planar, else one
    std::size_t channels;               ///< a buffer that names no channel counts as one
    std::size_t frames;                 ///< samples per channel
};

/// Sample value conversions to float.
float u8_to_float(std::uint8_t value);   ///< (u - 128) * 2^-7
float s16_to_float(std::int16_t value);  ///< s * 2^-15
float s32_to_float(std::int32_t value);  ///< s converted to float, then * 2^-31
float s64_to_float(std::int64_t value);  ///< s converted to float, then * 2^-63

/// Mixes `buffer` down to mono and appends its `frames` samples to `samples`:
/// per frame, the channels are summed in order into a float accumulator that
/// starts at 0, and the sum is multiplied by 1 / channels (computed once in
/// float). U8, S16, S32 and Float are mixed straight from the planes; S64 and
/// Double are first converted into one interleaved float buffer (`scratch`,
/// reused between calls) and mixed from there, which gives the same sums in
/// the same order.
void append_mono_mix(const SampleBuffer& buffer, std::vector<float>& samples,
                     std::vector<float>& scratch);

}  // namespace tonewright
