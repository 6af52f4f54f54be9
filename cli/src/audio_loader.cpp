#include "audio_loader.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.hpp"
#include "file_access.hpp"
#include "file_names.hpp"
#include "path_text.hpp"
#include "sample_mix.hpp"

// The only file of the program that talks to FFmpeg.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace tonewright {
namespace {

/// The supported extensions as the error texts list them: "mp3, wav, ...".
std::string supported_formats_text() {
    std::string text;
    for (const std::string_view extension : supported_extensions) {
        if (!text.empty()) text += ", ";
        text += extension;
    }
    return text;
}

constexpr std::string_view kNoReader =
    "unsupported feature: core (probe): no suitable format reader found";
constexpr std::string_view kNoDecoder = "unsupported feature: core (codec):unsupported codec";

// ---------------------------------------------------------------------------
// Owners of the FFmpeg objects.

struct IoContextDeleter {
    void operator()(AVIOContext* io) const {
        // FFmpeg may have replaced the buffer we gave it; free the current one.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;

/// Allocation failures inside FFmpeg end the process like ours do.
template <typename T>
T* checked(T* pointer) {
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

// ---------------------------------------------------------------------------
// Error descriptions.

/// FFmpeg's own text for a code it knows, or nothing. FFmpeg negates a code it
/// finds in no table of its own and asks the C library for the error number;
/// for a number that is no error at all it makes up "Error number -5 occurred",
/// which tells a user nothing. The one code whose negation is undefined never
/// reaches it.
std::optional<std::string> av_text(int error) {
    if (error >= 0 || error == std::numeric_limits<int>::min()) return std::nullopt;
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (av_strerror(error, text.data(), text.size()) < 0) return std::nullopt;
    return std::string(text.data());
}

}  // namespace

// FFmpeg's codes are negated error numbers or negated four-letter tags, but a
// reader or decoder can return any negative int (one AIFF file makes the
// reader return INT_MIN), so nothing here assumes a code can be negated.
std::string describe_decoding_error(int error) {
    const auto with = [&](std::string_view kind) {
        return std::string(kind) + av_text(error).value_or("unknown error");
    };
    if (error == AVERROR_INVALIDDATA || error == AVERROR_BUG || error == AVERROR_BUG2 ||
        error == AVERROR_BUFFER_TOO_SMALL || error == AVERROR_UNKNOWN ||
        error == AVERROR_EXTERNAL) {
        return with("malformed stream: ");
    }
    if (error == AVERROR_PATCHWELCOME || error == AVERROR_EXPERIMENTAL ||
        error == AVERROR(ENOSYS) || error == AVERROR_DECODER_NOT_FOUND ||
        error == AVERROR_DEMUXER_NOT_FOUND || error == AVERROR_STREAM_NOT_FOUND ||
        error == AVERROR_OPTION_NOT_FOUND) {
        return with("unsupported feature: ");
    }
    if (error == AVERROR(ENOMEM)) return with("limit reached: ");
    if (error == AVERROR(ESPIPE)) return "seek error: unseekable";
    if (error == AVERROR_INPUT_CHANGED || error == AVERROR_OUTPUT_CHANGED)
        return "decoder needs to be reset";
    if (error == AVERROR_EOF) return "unexpected end of file";
    // An operating-system error number (from our own read and seek callbacks,
    // for example) is the C library's to describe.
    if (error < 0 && error > -4096) return std::strerror(-error);
    // FFmpeg's rarer tags have texts of their own; any other code is simply
    // an error nobody named.
    return with("malformed stream: ");
}

namespace {

// ---------------------------------------------------------------------------
// The open file as FFmpeg's input. The path never reaches FFmpeg, so no name
// is ever taken for a protocol ("concat:", "http:", ...).

int read_callback(void* opaque, std::uint8_t* buffer, int size) {
    InputFile& file = *static_cast<InputFile*>(opaque);
    const std::int64_t count = file.read(buffer, static_cast<std::size_t>(size));
    if (count > 0) return static_cast<int>(count);
    if (count == 0) return AVERROR_EOF;
    return AVERROR(static_cast<int>(-count));
}

std::int64_t seek_callback(void* opaque, std::int64_t offset, int whence) {
    InputFile& file = *static_cast<InputFile*>(opaque);
    whence &= ~AVSEEK_FORCE;
    const std::int64_t result = whence == AVSEEK_SIZE ? file.size() : file.seek(offset, whence);
    return result < 0 ? AVERROR(static_cast<int>(-result)) : result;
}

// ---------------------------------------------------------------------------
// Recognising the container.

/// The containers read by this program; every other reader is refused.
bool accepted_reader(const AVInputFormat* reader) {
    // clang-format off
    static constexpr std::array<std::string_view, 10> names = {
        "wav", "w64", "mp3", "flac", "mov,mp4,m4a,3gp,3g2,mj2", "aac", "ogg", "matroska,webm",
        "aiff", "caf"};
    // clang-format on
    for (const std::string_view name : names) {
        if (name == reader->name) return true;
    }
    return false;
}

/// Offset just past the ID3v2 tags at the start of the file. The content
/// probe looks at what follows them (cover art can be megabytes long); FFmpeg
/// itself skips the tags again when it opens the file.
std::int64_t skip_id3v2_tags(InputFile& file) {
    std::int64_t offset = 0;
    for (;;) {
        std::array<std::uint8_t, 10> header{};
        if (file.read_at(header.data(), header.size(), offset) != 10) return offset;
        const bool tag = header[0] == 'I' && header[1] == 'D' && header[2] == '3' &&
                         header[3] != 0xFF && header[4] != 0xFF && (header[6] & 0x80) == 0 &&
                         (header[7] & 0x80) == 0 && (header[8] & 0x80) == 0 &&
                         (header[9] & 0x80) == 0;
        if (!tag) return offset;
        const std::int64_t size = (std::int64_t{header[6]} << 21) |
                                  (std::int64_t{header[7]} << 14) |
                                  (std::int64_t{header[8]} << 7) | std::int64_t{header[9]};
        const std::int64_t footer = (header[5] & 0x10) != 0 ? 10 : 0;
        offset += 10 + size + footer;
    }
}

struct ProbeResult {
    const AVInputFormat* reader = nullptr;
    std::string error;  ///< description when no reader was found
};

/// Finds the container reader by content. FFmpeg's probe also scores a file
/// name's extension on its own (a text file named take.flac would come out as
/// FLAC), so the content is probed without a name; the extension only settles
/// a tie between readers that match the content equally well.
ProbeResult probe_reader(InputFile& file, const std::optional<std::string>& hint) {
    constexpr std::size_t first_size = 2048;
    constexpr std::size_t last_size = std::size_t{1} << 20;
    const std::int64_t start = skip_id3v2_tags(file);

    std::vector<std::uint8_t> data;
    for (std::size_t size = first_size;; size *= 2) {
        data.assign(size + AVPROBE_PADDING_SIZE, 0);
        const std::int64_t count = file.read_at(data.data(), size, start);
        if (count < 0) return {nullptr, std::strerror(static_cast<int>(-count))};
        const bool last = static_cast<std::size_t>(count) < size || size == last_size;

        AVProbeData probe{};
        probe.filename = "";
        probe.buf = data.data();
        probe.buf_size = static_cast<int>(count);
        int score = 0;
        const AVInputFormat* reader = av_probe_input_format3(&probe, 1, &score);
        // Like FFmpeg, ask for more data while the match is a weak one.
        if (reader != nullptr && (score > AVPROBE_SCORE_RETRY || last)) {
            if (!accepted_reader(reader)) return {nullptr, std::string(kNoReader)};
            return {reader, {}};
        }
        if (last) {
            if (reader == nullptr && score > 0 && hint) {
                const std::string name = "probe." + *hint;
                probe.filename = name.c_str();
                int hinted_score = 0;
                const AVInputFormat* hinted = av_probe_input_format3(&probe, 1, &hinted_score);
                if (hinted != nullptr && hinted_score > score && accepted_reader(hinted))
                    return {hinted, {}};
            }
            return {nullptr, std::string(kNoReader)};
        }
    }
}

// ---------------------------------------------------------------------------
// Choosing the track and the decoder.

/// The decoders of the supported formats: MPEG audio layers I to III, every
/// PCM variant, FLAC, AAC, ALAC, Vorbis and the ADPCM kinds that WAV files
/// carry. Everything else (Opus in OGG, for one) is refused.
bool accepted_codec(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_ALAC:
        case AV_CODEC_ID_VORBIS:
            return true;
        default:
            break;
    }
    // The PCM codecs are one block of the codec list, the ADPCM codecs the next.
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT) return true;
    if (id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB) {
        const AVCodecTag* const wav_tags[] = {avformat_get_riff_audio_tags(), nullptr};
        return av_codec_get_tag(wav_tags, id) != 0;
    }
    return false;
}

/// The container's default audio track, else its first audio track, else -1.
int choose_track(const AVFormatContext& format) {
    int first = -1;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if ((stream.disposition & AV_DISPOSITION_DEFAULT) != 0) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

/// Samples to reserve for the track's declared duration. A header can claim
/// anything, so the claim is capped by what the file's size can plausibly
/// hold: 16 mono samples per byte is more than even low-rate AAC or MP3 decode
/// to. Beyond the cap the array simply grows as samples arrive.
std::size_t planned_samples(const AVFormatContext& format, const AVStream& stream,
                            std::uint32_t rate, std::int64_t file_size) {
    if (rate == 0 || rate > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return 0;
    const AVRational per_sample{1, static_cast<int>(rate)};
    std::int64_t declared = 0;
    if (stream.duration > 0) {
        declared = av_rescale_q(stream.duration, stream.time_base, per_sample);
    } else if (format.duration > 0) {
        declared = av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, per_sample);
    }
    if (declared <= 0) return 0;
    // A lying header cannot plan more than 16 samples per byte of file; capping
    // first also keeps the margin below from overflowing.
    const std::int64_t cap = file_size * 16;
    if (declared >= cap) return static_cast<std::size_t>(cap);
    // A little room for a duration the container only estimated.
    declared += declared / 64 + 4096;
    return static_cast<std::size_t>(declared < cap ? declared : cap);
}

/// Asks the kernel to back the reserved clip with 2 MiB pages. A long clip is
/// hundreds of megabytes written once, front to back; with 4 KiB pages the
/// page faults alone cost a quarter of the decoding time (measured on a ten
/// minute MP3), with huge pages a tenth of that. Only a hint: ignored where
/// the kernel does not offer it.
void prefer_huge_pages(const std::vector<float>& samples) {
    if (samples.capacity() > 0)
        tonewright::prefer_huge_pages(samples.data(), samples.capacity() * sizeof(float));
}

bool to_sample_buffer(const AVFrame& frame, SampleBuffer& buffer) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            buffer.encoding = SampleEncoding::U8;
            break;
        case AV_SAMPLE_FMT_S16:
            buffer.encoding = SampleEncoding::S16;
            break;
        case AV_SAMPLE_FMT_S32:
            buffer.encoding = SampleEncoding::S32;
            break;
        case AV_SAMPLE_FMT_S64:
            buffer.encoding = SampleEncoding::S64;
            break;
        case AV_SAMPLE_FMT_FLT:
            buffer.encoding = SampleEncoding::Float;
            break;
        case AV_SAMPLE_FMT_DBL:
            buffer.encoding = SampleEncoding::Double;
            break;
        default:
            return false;
    }
    buffer.planar = av_sample_fmt_is_planar(format) != 0;
    buffer.planes = frame.extended_data;
    buffer.channels =
        frame.ch_layout.nb_channels > 0 ? static_cast<std::size_t>(frame.ch_layout.nb_channels) : 0;
    buffer.frames = frame.nb_samples > 0 ? static_cast<std::size_t>(frame.nb_samples) : 0;
    return true;
}

/// Brings buffers decoded at another rate than the clip's to the clip's rate.
/// A file can change its rate part-way (chained OGG streams, joined MP3s), and
/// HE-AAC decodes at twice the rate its track declares; appended as they are,
/// such buffers would play at the wrong speed and pitch.
///
/// The resampler keeps the channel layout and delivers planar 32-bit float, a
/// format of the conversion table that the mix takes unchanged: the down-mix
/// stays ours, channel by channel, and the resampled values are not rounded
/// to integers again (which would add a second quantisation and, for 8-bit
/// input, audible noise). The lossy codecs that change rate decode to planar
/// float anyway. Dithering is off, so the same buffers give the same samples;
/// like FFmpeg's float decoders, though, the resampler picks vector code by
/// processor, and its last bits may differ between processors.
class RateConverter {
  public:
    /// Rates further apart than this are not converted. Real files stay well
    /// within it (8 kHz against 384 kHz is 48), while a part that claims 1 Hz
    /// would grow a few kilobytes of audio to gigabytes of samples, and one
    /// that claims 2 GHz would ask for a filter of gigabytes.
    static constexpr std::int64_t max_rate_ratio = 64;

    explicit RateConverter(int clip_rate) : clip_rate_(clip_rate) {}
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;
    ~RateConverter() { av_channel_layout_uninit(&layout_); }

    /// Resamples `frame` and mixes the result into `samples`. A frame whose
    /// rate, layout or format differs from the previous one's first flushes
    /// what the resampler still holds. Returns an error description, if any.
    std::optional<std::string> convert(const AVFrame& frame, std::vector<float>& samples,
                                       std::vector<float>& scratch) {
        if (resampler_ && !same_input(frame)) {
            if (auto failure = flush(samples, scratch)) return failure;
        }
        if (!resampler_) {
            if (auto failure = start(frame)) return failure;
        }
        const int capacity = swr_get_out_samples(resampler_.get(), frame.nb_samples);
        if (capacity < 0) return describe_decoding_error(capacity);
        const int count = swr_convert(resampler_.get(), output(capacity), capacity,
                                      const_cast<const std::uint8_t**>(frame.extended_data),
                                      frame.nb_samples);
        if (count < 0) return describe_decoding_error(count);
        mix(count, samples, scratch);
        return std::nullopt;
    }

    /// Mixes the samples the resampler still holds back (its filter looks
    /// ahead) into `samples` and ends the conversion: the next frame at
    /// another rate starts a new one, and one at the clip's rate follows
    /// these samples directly, so nothing is lost or doubled.
    std::optional<std::string> flush(std::vector<float>& samples, std::vector<float>& scratch) {
        if (!resampler_) return std::nullopt;
        for (;;) {
            const int capacity = swr_get_out_samples(resampler_.get(), 0);
            if (capacity <= 0) break;
            const int count = swr_convert(resampler_.get(), output(capacity), capacity, nullptr, 0);
            if (count < 0) return describe_decoding_error(count);
            if (count == 0) break;
            mix(count, samples, scratch);
        }
        resampler_.reset();
        return std::nullopt;
    }

  private:
    bool same_input(const AVFrame& frame) const {
        return frame.sample_rate == input_rate_ && frame.format == input_format_ &&
               av_channel_layout_compare(&frame.ch_layout, &layout_) == 0;
    }

    std::optional<std::string> start(const AVFrame& frame) {
        const auto refused = [&] {
            return "unsupported feature: cannot resample " + std::to_string(frame.sample_rate) +
                   " Hz to " + std::to_string(clip_rate_) + " Hz";
        };
        if (std::int64_t{frame.sample_rate} > std::int64_t{clip_rate_} * max_rate_ratio ||
            std::int64_t{clip_rate_} > std::int64_t{frame.sample_rate} * max_rate_ratio) {
            return refused();
        }
        // The resampler's setup takes the layouts by non-const pointer (FFmpeg
        // 5.1), so it is given our own copy.
        av_channel_layout_uninit(&layout_);
        if (av_channel_layout_copy(&layout_, &frame.ch_layout) < 0) throw std::bad_alloc();
        SwrContext* raw = nullptr;
        int error = swr_alloc_set_opts2(&raw, &layout_, AV_SAMPLE_FMT_FLTP, clip_rate_, &layout_,
                                        static_cast<AVSampleFormat>(frame.format),
                                        frame.sample_rate, 0, nullptr);
        ResamplerPtr resampler(raw);
        if (error >= 0) error = av_opt_set_int(raw, "dither_method", SWR_DITHER_NONE, 0);
        if (error >= 0) error = swr_init(raw);
        if (error < 0) return refused();
        input_rate_ = frame.sample_rate;
        input_format_ = frame.format;
        channels_ = static_cast<std::size_t>(layout_.nb_channels);
        resampler_ = std::move(resampler);
        return std::nullopt;
    }

    /// Room for `frames` resampled frames per channel; the plane pointers.
    std::uint8_t** output(int frames) {
        const auto per_channel = static_cast<std::size_t>(frames);
        if (data_.size() < per_channel * channels_) data_.resize(per_channel * channels_);
        planes_.resize(channels_);
        for (std::size_t channel = 0; channel < channels_; ++channel) {
            planes_[channel] = reinterpret_cast<std::uint8_t*>(data_.data() + channel * per_channel);
        }
        return planes_.data();
    }

    void mix(int count, std::vector<float>& samples, std::vector<float>& scratch) const {
        const SampleBuffer buffer{SampleEncoding::Float, true, planes_.data(), channels_,
                                  static_cast<std::size_t>(count)};
        append_mono_mix(buffer, samples, scratch);
    }

    int clip_rate_;
    ResamplerPtr resampler_;
    int input_rate_ = 0;
    int input_format_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout_{};
    std::size_t channels_ = 0;
    std::vector<float> data_;
    std::vector<std::uint8_t*> planes_;
};

/// The decoding half of the loop: feeds packets to the decoder and mixes
/// every buffer it returns into the clip.
class Decoder {
  public:
    Decoder(AVCodecContext& codec, std::vector<float>& samples, std::uint32_t clip_rate)
        : codec_(codec),
          samples_(samples),
          clip_rate_(clip_rate),
          frame_(checked(av_frame_alloc())),
          converter_(static_cast<int>(clip_rate)) {}

    /// Decodes one packet. Returns the description of the error that ends the
    /// load, if any; a malformed packet is skipped and is no error.
    std::optional<std::string> decode(const AVPacket& packet) { return send(&packet); }

    /// Drains the decoder and the resampler at the end of the stream.
    std::optional<std::string> finish() {
        if (auto failure = send(nullptr)) return failure;
        return converter_.flush(samples_, scratch_);
    }

  private:
    std::optional<std::string> send(const AVPacket* packet) {
        int status = avcodec_send_packet(&codec_, packet);
        if (status == AVERROR(EAGAIN)) {
            // Output still waiting (left behind by a malformed packet): take
            // it, then the decoder accepts input again.
            if (auto failure = receive()) return failure;
            status = avcodec_send_packet(&codec_, packet);
        }
        if (status == AVERROR_INVALIDDATA) return std::nullopt;
        if (status < 0 && !(packet == nullptr && status == AVERROR_EOF))
            return describe_decoding_error(status);
        return receive();
    }

    std::optional<std::string> receive() {
        for (;;) {
            const int status = avcodec_receive_frame(&codec_, frame_.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return std::nullopt;
            // The rest of the packet was malformed: the decoder has dropped it.
            if (status == AVERROR_INVALIDDATA) return std::nullopt;
            if (status < 0) return describe_decoding_error(status);
            std::optional<std::string> failure = append(*frame_);
            av_frame_unref(frame_.get());
            if (failure) return failure;
        }
    }

    std::optional<std::string> append(const AVFrame& frame) {
        SampleBuffer buffer{};
        if (!to_sample_buffer(frame, buffer))
            return describe_decoding_error(AVERROR_PATCHWELCOME);
        // Buffers at the clip's rate, the whole of almost every file, are
        // mixed straight from the decoder, with no resampler in the way; a
        // frame that names no rate can only be taken at the clip's rate.
        if (frame.sample_rate <= 0 || static_cast<std::uint32_t>(frame.sample_rate) == clip_rate_) {
            if (auto failure = converter_.flush(samples_, scratch_)) return failure;
            append_mono_mix(buffer, samples_, scratch_);
            return std::nullopt;
        }
        return converter_.convert(frame, samples_, scratch_);
    }

    AVCodecContext& codec_;
    std::vector<float>& samples_;
    std::uint32_t clip_rate_;
    FramePtr frame_;
    RateConverter converter_;
    std::vector<float> scratch_;
};

/// A decoded clip: its rate and its number of samples.
struct Decoded {
    std::uint32_t rate;
    std::uint64_t samples;
};

// Decodes the file into `samples`: all of it, or with a sink, each packet's
// samples, handed over and cleared after the packet. Returns the clip's rate
// and length, or the error text.
std::variant<Decoded, std::string> decode(const std::filesystem::path& path,
                                          std::vector<float>& samples, SampleSink* sink) {
    // FFmpeg would otherwise print its own lines; only ours reach the console.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;

    const auto fail = [&](std::string_view ending) {
        return path_text(path) + std::string(ending);
    };

    auto opened = InputFile::open(path);
    if (const auto* failure = std::get_if<OpenFailure>(&opened)) {
        if (failure->missing) return fail(": no such file");
        return fail(": " + failure->description);
    }
    InputFile& file = std::get<InputFile>(opened);

    std::optional<std::string> hint = file_extension(path);
    if (hint && equals_ignoring_ascii_case(*hint, "opus")) {
        return fail(": Opus is not supported. Export it as OGG Vorbis, MP3, WAV or FLAC instead.");
    }
    if (hint && !is_valid_utf8(*hint)) hint.reset();

    const auto cannot_read = [&](std::string_view description) {
        return fail(": cannot read the audio (" + std::string(description) +
                    "). Supported: " + supported_formats_text());
    };
    const ProbeResult probe = probe_reader(file, hint);
    if (probe.reader == nullptr) return cannot_read(probe.error);

    // FFmpeg reads through this context from offset 0 (the probe used pread).
    constexpr int io_buffer_size = 64 * 1024;
    auto* io_buffer = static_cast<unsigned char*>(checked(av_malloc(io_buffer_size)));
    AVIOContext* io_raw = avio_alloc_context(io_buffer, io_buffer_size, 0, &file,
                                             read_callback, nullptr, seek_callback);
    if (io_raw == nullptr) {
        av_free(io_buffer);
        throw std::bad_alloc();
    }
    const IoContextPtr io(io_raw);

    AVFormatContext* format_raw = checked(avformat_alloc_context());
    format_raw->pb = io.get();
    // Gapless playback (MP3 encoder delay and padding, MP4 edit lists) is
    // FFmpeg's default for these readers; no option is changed.
    int error = avformat_open_input(&format_raw, nullptr, probe.reader, nullptr);
    if (error < 0) return cannot_read(describe_decoding_error(error));  // FFmpeg freed the context
    const FormatPtr format(format_raw);
    const int track = choose_track(*format);
    if (track < 0) return fail(": no audio track");
    // The reader drops the packets of every other track: none is ever decoded.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != track) format->streams[i]->discard = AVDISCARD_ALL;
    }
    // Some readers learn the sample rate only from the first packets (MP3,
    // FLAC and ADTS AAC); FFmpeg's parameter search reads them and delivers
    // them again below. Other containers declare it up front, and the search
    // is skipped: it would open a decoder for every track, video included. A
    // failure of the search is not fatal.
    if (format->streams[track]->codecpar->sample_rate <= 0)
        avformat_find_stream_info(format.get(), nullptr);
    const AVStream& stream = *format->streams[track];

    const auto unsupported_codec = [&](std::string_view description) {
        return fail(": unsupported codec (" + std::string(description) + ")");
    };
    const AVCodecParameters& parameters = *stream.codecpar;
    const AVCodec* implementation =
        accepted_codec(parameters.codec_id) ? avcodec_find_decoder(parameters.codec_id) : nullptr;
    if (implementation == nullptr) return unsupported_codec(kNoDecoder);
    const CodecPtr codec(checked(avcodec_alloc_context3(implementation)));
    error = avcodec_parameters_to_context(codec.get(), &parameters);
    if (error >= 0) {
        codec->pkt_timebase = stream.time_base;
        // Decoders that can (FLAC and ALAC) decode several frames at once on
        // threads of their own, with the same samples; the others ignore it.
        codec->thread_count = 0;  // FFmpeg's choice for this machine
        codec->thread_type = FF_THREAD_FRAME;
        error = avcodec_open2(codec.get(), implementation, nullptr);
    }
    if (error < 0) return unsupported_codec(describe_decoding_error(error));

    const std::uint32_t rate =
        parameters.sample_rate > 0 ? static_cast<std::uint32_t>(parameters.sample_rate) : 44100u;
    if (sink != nullptr) {
        sink->start(rate);
    } else {
        try {
            samples.reserve(planned_samples(*format, stream, rate,
                                            std::max<std::int64_t>(file.size(), 0)));
        } catch (const std::bad_alloc&) {
            // Only a plan: the array grows as the samples arrive.
        }
        prefer_huge_pages(samples);
    }

    std::uint64_t handed_over = 0;
    const auto hand_over = [&] {
        if (sink == nullptr || samples.empty()) return;
        handed_over += samples.size();
        sink->append(samples);
        samples.clear();
    };
    Decoder decoder(*codec, samples, rate);
    const PacketPtr packet(checked(av_packet_alloc()));
    for (;;) {
        error = av_read_frame(format.get(), packet.get());
        // The end of the stream, or the reader's request to reset the decoder
        // (FFmpeg's "input changed"), ends the clip normally.
        if (error == AVERROR_EOF || error == AVERROR_INPUT_CHANGED) break;
        if (error < 0) return fail(": " + describe_decoding_error(error));
        std::optional<std::string> failure;
        if (packet->stream_index == track) failure = decoder.decode(*packet);
        av_packet_unref(packet.get());
        if (failure) return fail(": " + *failure);
        hand_over();
    }
    if (auto failure = decoder.finish()) return fail(": " + *failure);
    hand_over();

    const std::uint64_t count = handed_over + samples.size();
    if (count == 0) return fail(": decoded no audio");
    return Decoded{rate, count};
}

}  // namespace

std::variant<AudioClip, std::string> load_audio(const std::filesystem::path& path) {
    AudioClip clip{{}, 0};
    auto decoded = decode(path, clip.samples, nullptr);
    if (auto* error = std::get_if<std::string>(&decoded)) return std::move(*error);
    clip.sample_rate = std::get<Decoded>(decoded).rate;
    return clip;
}

std::variant<std::uint64_t, std::string> decode_audio(const std::filesystem::path& path,
                                                      SampleSink& sink) {
    std::vector<float> pending;
    auto decoded = decode(path, pending, &sink);
    if (auto* error = std::get_if<std::string>(&decoded)) return std::move(*error);
    return std::get<Decoded>(decoded).samples;
}

}  // namespace tonewright
