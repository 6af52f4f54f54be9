#include "sample_mix.hpp"

#include <cstring>

namespace tonewright {
namespace {

/// Reads element `index` of type T from raw sample memory. memcpy keeps the
/// access well defined whatever the buffer's declared type; it compiles to a
/// plain load.
template <typename T>
T load(const std::uint8_t* data, std::size_t index) {
    T value;
    std::memcpy(&value, data + index * sizeof(T), sizeof(T));
    return value;
}

float to_float(std::uint8_t value) { return u8_to_float(value); }
float to_float(std::int16_t value) { return s16_to_float(value); }
float to_float(std::int32_t value) { return s32_to_float(value); }
float to_float(std::int64_t value) { return s64_to_float(value); }
float to_float(float value) { return value; }
float to_float(double value) { return static_cast<float>(value); }

/// Adds every channel of the buffer, converted, into `acc` (frames long),
/// channel by channel in order.
template <typename T>
void accumulate(const SampleBuffer& buffer, std::size_t channels, float* acc) {
    const std::size_t frames = buffer.frames;
    if (buffer.planar) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint8_t* plane = buffer.planes[c];
            for (std::size_t i = 0; i < frames; ++i) acc[i] += to_float(load<T>(plane, i));
        }
    } else {
        // Interleaved position k goes to acc[k / channels]: for each frame the
        // channels arrive in order, so the sums are the planar ones.
        const std::uint8_t* data = buffer.planes[0];
        std::size_t k = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < channels; ++c, ++k) acc[i] += to_float(load<T>(data, k));
        }
    }
}

/// Converts the buffer into one interleaved float buffer.
template <typename T>
void convert_interleaved(const SampleBuffer& buffer, std::size_t channels,
                         std::vector<float>& out) {
    const std::size_t frames = buffer.frames;
    out.resize(frames * channels);
    if (buffer.planar) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint8_t* plane = buffer.planes[c];
            for (std::size_t i = 0; i < frames; ++i)
                out[i * channels + c] = to_float(load<T>(plane, i));
        }
    } else {
        const std::uint8_t* data = buffer.planes[0];
        for (std::size_t k = 0; k < frames * channels; ++k) out[k] = to_float(load<T>(data, k));
    }
}

}  // namespace

float u8_to_float(std::uint8_t value) { return static_cast<float>(value - 128) * 0x1p-7f; }

float s16_to_float(std::int16_t value) { return static_cast<float>(value) * 0x1p-15f; }

float s32_to_float(std::int32_t value) { return static_cast<float>(value) * 0x1p-31f; }

// 64-bit integers follow the 32-bit rule: one rounding to float, then an exact
// power-of-two scale, so the result is the float nearest to s / 2^63.
float s64_to_float(std::int64_t value) { return static_cast<float>(value) * 0x1p-63f; }

void append_mono_mix(const SampleBuffer& buffer, std::vector<float>& samples,
                     std::vector<float>& scratch) {
    if (buffer.frames == 0) return;
    const std::size_t channels = buffer.channels == 0 ? 1 : buffer.channels;

    // The new tail of `samples` is the accumulator: zero-filled by resize.
    const std::size_t start = samples.size();
    samples.resize(start + buffer.frames);
    float* acc = samples.data() + start;

    switch (buffer.encoding) {
        case SampleEncoding::U8:
            accumulate<std::uint8_t>(buffer, channels, acc);
            break;
        case SampleEncoding::S16:
            accumulate<std::int16_t>(buffer, channels, acc);
            break;
        case SampleEncoding::S32:
            accumulate<std::int32_t>(buffer, channels, acc);
            break;
        case SampleEncoding::Float:
            accumulate<float>(buffer, channels, acc);
            break;
        case SampleEncoding::S64:
        case SampleEncoding::Double: {
            if (buffer.encoding == SampleEncoding::S64) {
                convert_interleaved<std::int64_t>(buffer, channels, scratch);
            } else {
                convert_interleaved<double>(buffer, channels, scratch);
            }
            const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(scratch.data());
            const SampleBuffer interleaved{SampleEncoding::Float, false, &data, channels,
                                           buffer.frames};
            accumulate<float>(interleaved, channels, acc);
            break;
        }
    }

    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < buffer.frames; ++i) acc[i] = acc[i] * scale;
}

}  // namespace tonewright
