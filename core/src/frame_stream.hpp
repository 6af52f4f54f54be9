#pragma once
/// The frame analysis of one clip, shared by worker threads in chunks of
/// consecutive frames, from samples that are all at hand or that arrive in
/// pieces while it runs (for example while a file is decoded).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "frame_worker.hpp"
#include "spectral_frames.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

class FrameStream {
    /// The frames of one chunk, stored as compactly as the result holds them.
    struct Frames {
        std::vector<FrameLevels> levels;
        FramePitchLists pitches;
    };

  public:
    /// Frames per chunk, the unit a thread takes: some 3 s of audio at
    /// 44.1 kHz. Each chunk costs a thread one extra transform (the frame
    /// before it) when it does not continue the thread's previous chunk.
    static constexpr std::size_t default_chunk_frames = 256;

    /// An analysis by `plan` of samples that arrive through append().
    /// `threads` counts the calling thread, as analysis_threads resolves it
    /// for a clip of unknown length. Worker threads start while samples
    /// arrive, one at a time as whole chunks wait for them; with one thread
    /// the caller analyses each chunk as it completes.
    FrameStream(std::unique_ptr<const FramePlan> plan, std::uint32_t threads,
                std::size_t chunk_frames = default_chunk_frames);

    /// An analysis by `plan` of `samples`, read in place; they must outlive
    /// finish(). `threads` as analysis_threads resolves it for the clip's
    /// frames.
    FrameStream(std::span<const float> samples, std::unique_ptr<const FramePlan> plan,
                std::uint32_t threads);

    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    /// Stops and joins the workers; a stream abandoned before finish() waits
    /// only for the chunks already under way.
    ~FrameStream();

    /// Appends samples (copied) to the clip. When the complete chunks not yet
    /// analysed are more than a few per worker, the caller analyses some
    /// itself, or waits for the workers, before it returns: the samples held
    /// stay bounded however long the clip.
    void append(std::span<const float> samples);

    /// Samples held for the analysis at this moment, in whole blocks: what
    /// the back-pressure bounds.
    std::uint64_t samples_held() const;

    /// Worker threads of every stream in the process that are still
    /// running: 0 once each stream has finished or been destroyed.
    static std::size_t running_workers();

    /// The clip ends here: analyses what is left, with the calling thread
    /// helping, and returns every frame in order, silent frames gated. Every
    /// worker has ended when it returns. Rethrows a worker's exception. Call
    /// once.
    SpectralFrames finish();

  private:
    struct Chunk {
        std::size_t index = 0;
        std::size_t begin = 0;  ///< first frame
        std::size_t end = 0;    ///< one past the last frame
        SampleBlocks samples;
        Frames* out = nullptr;
    };

    static void store_compactly(std::span<const FrameAnalysis> frames, Frames& out);
    std::uint64_t frames_available() const;
    std::size_t chunks_ready() const;
    std::size_t most_held_chunks() const;
    bool claim(Chunk& chunk);
    void complete(std::size_t index);
    FrameAnalyser& caller_worker(std::unique_lock<std::mutex>& lock);
    bool run_one_chunk(FrameAnalyser& worker, std::unique_lock<std::mutex>& lock);
    void run_chunks(FrameAnalyser& worker, std::unique_lock<std::mutex>& lock, bool wait);
    void start_workers(std::size_t wanted);
    void work();

    std::unique_ptr<const FramePlan> plan_;
    const FrameSetup& setup_;  ///< the plan's
    SpectralFrames timing_;  ///< the timing fields of the result
    std::size_t chunk_frames_;
    std::uint64_t block_size_;   ///< samples per block, at most one chunk's hops
    std::size_t most_helpers_;   ///< worker threads besides the caller
    std::unique_ptr<FrameAnalyser> own_worker_;  ///< the caller's
    float* tail_ = nullptr;      ///< the block being filled (caller only)
    std::uint64_t tail_room_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_ from here on.
    struct Block {
        std::unique_ptr<float[]> owned;  ///< empty for samples read in place
        const float* data = nullptr;
    };
    std::deque<Block> blocks_;  ///< block first_block_ onwards; earlier ones are freed
    std::uint64_t first_block_ = 0;
    std::uint64_t received_ = 0;  ///< samples in the blocks
    bool ended_ = false;
    std::size_t claimed_ = 0;  ///< chunks handed out, in order
    std::deque<Frames> results_;  ///< per claimed chunk
    std::vector<char> done_;
    std::size_t done_count_ = 0;
    std::size_t done_below_ = 0;  ///< every chunk before this one is done
    std::size_t idle_ = 0;        ///< workers waiting for a chunk
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> workers_;
    static std::atomic<std::size_t> running_workers_;
};

/// Frames the mono samples, analyses each frame by `plan`, which detects its
/// pitches, and gates silent frames. Never fails; a clip shorter than one
/// window gives no frames (the timing fields are still filled). Nothing
/// persists between calls. `threads` threads, the caller among them, share
/// the frames in chunks of consecutive frames; analysis_threads resolves the
/// count (0: the hardware threads, fewer for short clips). The result does
/// not depend on the count, and every thread has ended when the call returns.
SpectralFrames analyze_frames(std::span<const float> samples,
                              std::unique_ptr<const FramePlan> plan, std::uint32_t threads = 0);

/// analyze_frames with the default method's plan at `rate` Hz.
SpectralFrames analyze_frames(std::span<const float> samples, float rate,
                              const InstrumentPreset& preset, std::uint32_t pitches_per_frame,
                              std::uint32_t threads = 0);

/// Empties the pitch lists of frames whose RMS is below 2 % of the loudest frame's.
void gate_silent_frames(SpectralFrames& frames);

}  // namespace tonewright
