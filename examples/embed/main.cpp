// Uses the analysis core from another program: synthesises a short arpeggio,
// transcribes it and writes the MIDI file. Given a second path, it also writes
// the clip as a 32-bit float WAV file, which the tonewright program decodes to
// exactly these samples.
//   embed OUT.mid [CLIP.wav]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include <tonewright/transcribe.hpp>

namespace {

constexpr std::uint32_t sample_rate = 44100;

/// Appends `value` to `out` as `bytes` little-endian bytes.
void put(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

bool write_float_wav(const char* path, const std::vector<float>& samples) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::vector<char> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    put(header, 36 + data_bytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(header, 16, 4);                    // size of the format chunk
    put(header, 3, 2);                     // IEEE float samples
    put(header, 1, 2);                     // one channel
    put(header, sample_rate, 4);
    put(header, sample_rate * 4, 4);       // bytes per second
    put(header, 4, 2);                     // bytes per frame
    put(header, 32, 2);                    // bits per sample
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    put(header, data_bytes, 4);
    std::ofstream file(path, std::ios::binary);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    // The float bytes as they are in memory: little-endian on x86-64.
    file.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
    return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: embed OUT.mid [CLIP.wav]\n", stderr);
        return 2;
    }
    // C4, E4, G4, C5: half a second each, fading out over its last 2000 samples.
    const float pitches[] = {60.0f, 64.0f, 67.0f, 72.0f};
    const std::uint32_t note_samples = sample_rate / 2;
    std::vector<float> samples;
    for (const float pitch : pitches) {
        const float frequency = 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
        for (std::uint32_t i = 0; i < note_samples; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(sample_rate);
            const float fade = std::fmin(1.0f, static_cast<float>(note_samples - i) / 2000.0f);
            samples.push_back(0.5f * fade * std::sin(6.2831855f * frequency * t));
        }
    }

    const tonewright::Transcription result =
        tonewright::transcribe(samples, static_cast<float>(sample_rate), tonewright::TranscribeOptions{});

    std::ofstream midi(argv[1], std::ios::binary);
    midi.write(reinterpret_cast<const char*>(result.midi.data()),
               static_cast<std::streamsize>(result.midi.size()));
    if (!midi.flush()) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !write_float_wav(argv[2], samples)) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu notes, %zu MIDI bytes\n", result.analysis.notes.size(), result.midi.size());
    return 0;
}
