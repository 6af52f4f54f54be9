#pragma once
/// The single entry of the analysis core.

#include <cstdint>
#include <memory>
#include <span>

#include "tonewright/options.hpp"
#include "tonewright/records.hpp"

namespace tonewright {

/// Transcribes mono samples at `rate` Hz into MIDI bytes and an analysis.
/// Pure: no I/O, no state kept between calls, never fails. An empty or silent
/// clip gives a valid file with no notes, 120 bpm and C major.
///
/// `threads` threads, the caller among them, share the frame analysis (at most
/// max_threads, and no more than the clip has frames): 0 uses the machine's
/// hardware threads (one for short clips, which would not repay the start of
/// another). The result is the same, byte for byte, for every count, and no
/// thread outlives the call.
Transcription transcribe(std::span<const float> samples, float rate,
                         const TranscribeOptions& options, std::uint32_t threads = 0);

/// The same transcription for samples that arrive in pieces, for example while
/// a file is decoded: worker threads analyse the frames whose samples are all
/// there while the caller delivers more, and only the samples still needed
/// are kept. The result is the bytes `transcribe` gives for all the samples
/// at once, however they were split.
///
/// `threads` counts the calling thread, as for `transcribe`; 0 uses the
/// hardware threads. Workers start one by one, each when whole chunks of some
/// 3 s of audio wait for it, so short clips stay on the calling thread; with
/// one thread the caller analyses each chunk as it completes. No thread
/// outlives `finish` or the object.
///
/// Threads: the object's calls are not synchronised with each other, so one
/// thread at a time uses it. It may pass from thread to thread between calls
/// when the caller orders them (a mutex, a join); the worker threads are its
/// own business and never run the caller's code.
///
/// Life: add_samples as often as the clip needs, then finish. Destroying the
/// object without finish abandons the clip: the workers stop after the chunk
/// each is analysing (some milliseconds), and the samples are freed.
class Transcriber {
  public:
    Transcriber(float rate, const TranscribeOptions& options, std::uint32_t threads = 0);
    ~Transcriber();
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;

    /// Appends mono samples (copied) to the clip. Once the clip has ended
    /// (finish was called) or failed, samples are ignored and not counted:
    /// they cannot change a transcription that is already made.
    void add_samples(std::span<const float> samples);

    /// Samples added to the clip so far.
    std::uint64_t sample_count() const;

    /// Ends the clip and returns its transcription; every later call returns
    /// the same transcription again. Only when memory runs out does it (or
    /// add_samples) throw std::bad_alloc; the clip has then failed, and every
    /// later finish throws that again.
    Transcription finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tonewright
