#include "frame_stream.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include "numeric.hpp"
#include "worker_threads.hpp"

namespace tonewright {
namespace {

// A clip held in full is cut into this many chunks per thread at least, so
// that a thread that runs slower than the others (its frames hold more
// pitches, or the machine gives it less time) leaves less for the end.
constexpr std::size_t chunks_per_thread = 4;

// Complete chunks whose samples may be held per helper thread while more
// samples arrive: the one it analyses and two in line, so that it never
// waits for the next. Beyond that the thread that appends samples analyses
// chunks itself or waits, which bounds the samples held (a chunk is some
// 0.5 MB of floats at 44.1 kHz).
constexpr std::size_t chunks_held_per_helper = 3;

// A frame quieter than this share of the loudest frame's RMS is silence:
// its pitches would be noise.
constexpr float silence_gate_ratio = 0.02f;

// Appended samples are kept in blocks of one chunk's hops, but of 4 MB at
// most: a file that claims an absurd rate (a hop of millions of samples)
// must not make a huge first block, nor overflow the product.
std::uint64_t block_samples(std::size_t chunk_frames, std::uint64_t hop) {
    constexpr std::uint64_t most_samples = std::uint64_t{1} << 20;
    if (hop >= most_samples / chunk_frames) return most_samples;
    return chunk_frames * hop;
}

std::uint64_t frame_count_of(std::uint64_t samples, const FrameSetup& setup) {
    return samples >= setup.n ? (samples - setup.n) / setup.hop + 1 : 0;
}

SpectralFrames timing_of(const FrameSetup& setup) {
    const float rate = setup.rate;
    SpectralFrames timing;
    timing.fft_size = setup.n;
    timing.hop_seconds = static_cast<float>(setup.hop) / rate;
    timing.frame_rate = rate / static_cast<float>(setup.hop);
    timing.time_offset = (static_cast<float>(setup.n) * 0.5f) / rate;
    return timing;
}

}  // namespace

FrameStream::FrameStream(std::unique_ptr<const FramePlan> plan, std::uint32_t threads,
                         std::size_t chunk_frames)
    : plan_(std::move(plan)),
      setup_(plan_->setup()),
      timing_(timing_of(setup_)),
      chunk_frames_(std::max<std::size_t>(chunk_frames, 1)),
      block_size_(block_samples(chunk_frames_, setup_.hop)),
      most_helpers_(analysis_threads(threads, unknown_frames) - 1) {}

FrameStream::FrameStream(std::span<const float> samples, std::unique_ptr<const FramePlan> plan,
                         std::uint32_t threads)
    : plan_(std::move(plan)),
      setup_(plan_->setup()),
      timing_(timing_of(setup_)),
      chunk_frames_(default_chunk_frames),
      block_size_(std::max<std::uint64_t>(samples.size(), 1)),
      most_helpers_(0) {
    const std::uint64_t frames = frame_count_of(samples.size(), setup_);
    const std::size_t count = analysis_threads(threads, frames);
    most_helpers_ = count - 1;
    chunk_frames_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        frames / (count * chunks_per_thread), 1, default_chunk_frames));
    blocks_.push_back(Block{nullptr, samples.data()});
    received_ = samples.size();
}

FrameStream::~FrameStream() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.clear();  // joins them
}

std::uint64_t FrameStream::frames_available() const {
    return frame_count_of(received_, setup_);
}

// Chunks whose frames all have their samples: whole chunks only until the
// clip ends, then the shorter last one too.
std::size_t FrameStream::chunks_ready() const {
    const std::uint64_t frames = frames_available();
    const std::uint64_t whole = frames / chunk_frames_;
    return static_cast<std::size_t>(ended_ && frames % chunk_frames_ != 0 ? whole + 1 : whole);
}

bool FrameStream::claim(Chunk& chunk) {
    if (stopping_ || claimed_ >= chunks_ready()) return false;
    chunk.index = claimed_++;
    chunk.begin = chunk.index * chunk_frames_;
    chunk.end = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk.begin + chunk_frames_, frames_available()));
    results_.emplace_back();
    done_.push_back(0);
    chunk.out = &results_.back();

    // The samples from the frame before the chunk to the end of its last.
    const std::uint64_t hop = setup_.hop;
    const std::uint64_t low = chunk.begin > 0 ? (chunk.begin - 1) * hop : 0;
    const std::uint64_t high = (chunk.end - 1) * hop + setup_.n;
    chunk.samples.block_size = block_size_;
    chunk.samples.first = low / block_size_;
    chunk.samples.blocks.clear();
    for (std::uint64_t block = chunk.samples.first; block <= (high - 1) / block_size_; ++block) {
        chunk.samples.blocks.push_back(blocks_[block - first_block_].data);
    }
    return true;
}

void FrameStream::complete(std::size_t index) {
    done_[index] = 1;
    ++done_count_;
    while (done_below_ < done_.size() && done_[done_below_]) ++done_below_;
    // Blocks that end before the first sample an unfinished chunk reads (its
    // frame before) are read no more.
    if (done_below_ == 0) return;
    const std::uint64_t needed = (std::uint64_t{done_below_} * chunk_frames_ - 1) * setup_.hop;
    while (blocks_.size() > 1 && (first_block_ + 1) * block_size_ <= needed) {
        blocks_.pop_front();
        ++first_block_;
    }
}

// The chunk's frames as the result keeps them: the lists of one chunk in
// one block, allocated once at their exact size.
void FrameStream::store_compactly(std::span<const FrameAnalysis> frames, Frames& out) {
    std::size_t pitches = 0;
    for (const FrameAnalysis& frame : frames) pitches += frame.pitches.size();
    out.levels.reserve(frames.size());
    out.pitches.reserve(frames.size(), pitches);
    for (const FrameAnalysis& frame : frames) {
        out.levels.push_back(FrameLevels{frame.rms, frame.flux});
        out.pitches.push_back(frame.pitches);
    }
}

// Under `lock`: claims the next ready chunk and analyses it with the lock
// released. False when no chunk is ready.
bool FrameStream::run_one_chunk(FrameAnalyser& worker, std::unique_lock<std::mutex>& lock) {
    Chunk chunk;
    if (!claim(chunk)) return false;
    lock.unlock();
    std::vector<FrameAnalysis> frames(chunk.end - chunk.begin);
    worker.analyse(chunk.begin, chunk.end, chunk.samples, frames);
    store_compactly(frames, *chunk.out);
    lock.lock();
    complete(chunk.index);
    changed_.notify_all();
    return true;
}

// Under `lock`: claims chunks and analyses each with the lock released. With
// `wait`, waits for more until the clip has ended and every chunk is claimed;
// without, returns as soon as no chunk is ready.
void FrameStream::run_chunks(FrameAnalyser& worker, std::unique_lock<std::mutex>& lock, bool wait) {
    for (;;) {
        if (run_one_chunk(worker, lock)) continue;
        if (!wait || stopping_ || (ended_ && claimed_ >= chunks_ready())) return;
        ++idle_;
        changed_.wait(lock);
        --idle_;
    }
}

// Under the lock: starts workers until `wanted` run, within the limit. A
// thread the system cannot start leaves its share to the others.
void FrameStream::start_workers(std::size_t wanted) {
    wanted = std::min(wanted, most_helpers_);
    while (workers_.size() < wanted) {
        try {
            // Counted as running from here until its loop ends.
            ++running_workers_;
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            --running_workers_;
            most_helpers_ = workers_.size();
        }
    }
}

std::atomic<std::size_t> FrameStream::running_workers_{0};

std::size_t FrameStream::running_workers() { return running_workers_.load(); }

void FrameStream::work() {
    // Counted down however the loop ends.
    const struct Leaving {
        ~Leaving() { --running_workers_; }
    } leaving;
    try {
        const std::unique_ptr<FrameAnalyser> worker = plan_->make_analyser();
        std::unique_lock lock(mutex_);
        run_chunks(*worker, lock, true);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stopping_ = true;
        changed_.notify_all();
    }
}

void FrameStream::append(std::span<const float> samples) {
    while (!samples.empty()) {
        if (tail_room_ == 0) {
            auto block = std::make_unique_for_overwrite<float[]>(block_size_);
            tail_ = block.get();
            tail_room_ = block_size_;
            const std::lock_guard lock(mutex_);
            blocks_.push_back(Block{std::move(block), tail_});
        }
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), tail_room_));
        std::copy_n(samples.data(), take, tail_ + (block_size_ - tail_room_));
        tail_room_ -= take;
        // The workers read the new samples only after they are counted, under the lock.
        std::unique_lock lock(mutex_);
        received_ += take;
        samples = samples.subspan(take);
        if (failure_) std::rethrow_exception(failure_);
        const std::size_t waiting = chunks_ready() - claimed_;
        if (waiting == 0) continue;
        if (most_helpers_ == 0) {
            run_chunks(caller_worker(lock), lock, false);
            continue;
        }
        // One more worker whenever a chunk waits and none is idle.
        if (idle_ == 0) start_workers(workers_.size() + 1);
        changed_.notify_all();
        // Back-pressure: when the samples arrive faster than the workers
        // take them, the caller analyses waiting chunks itself, or waits for
        // the workers when every chunk is taken, until few chunks' samples
        // are held. The samples held then do not grow with the clip's length.
        while (chunks_ready() - done_below_ > most_held_chunks() && !stopping_) {
            // Making the caller's analyser releases the lock, and the chunks
            // it waits for may end meanwhile: look again before waiting.
            if (!own_worker_) {
                caller_worker(lock);
                continue;
            }
            if (!run_one_chunk(*own_worker_, lock)) changed_.wait(lock);
        }
        if (failure_) std::rethrow_exception(failure_);
    }
}

std::size_t FrameStream::most_held_chunks() const {
    return chunks_held_per_helper * std::max<std::size_t>(most_helpers_, 1);
}

std::uint64_t FrameStream::samples_held() const {
    const std::lock_guard lock(mutex_);
    return blocks_.size() * block_size_;
}

// Under `lock`: the caller's own analyser, made on first use (with the lock
// released, since it builds tables).
FrameAnalyser& FrameStream::caller_worker(std::unique_lock<std::mutex>& lock) {
    if (!own_worker_) {
        lock.unlock();
        own_worker_ = plan_->make_analyser();
        lock.lock();
    }
    return *own_worker_;
}

SpectralFrames FrameStream::finish() {
    std::unique_lock lock(mutex_);
    ended_ = true;
    const std::size_t chunks = chunks_ready();
    // Chunks nobody has claimed yet, shared with the caller.
    start_workers(std::max<std::size_t>(chunks - claimed_, 1) - 1);
    changed_.notify_all();
    run_chunks(caller_worker(lock), lock, false);
    changed_.wait(lock, [&] { return done_count_ == chunks || failure_ != nullptr; });
    stopping_ = true;
    lock.unlock();
    changed_.notify_all();
    workers_.clear();  // joins them
    if (failure_) std::rethrow_exception(failure_);

    SpectralFrames result = std::move(timing_);
    result.frames.reserve(static_cast<std::size_t>(frames_available()));
    for (Frames& chunk : results_) {
        result.frames.insert(result.frames.end(), chunk.levels.begin(), chunk.levels.end());
        std::vector<FrameLevels>().swap(chunk.levels);
        result.pitches.append(std::move(chunk.pitches));
    }
    gate_silent_frames(result);
    return result;
}

void gate_silent_frames(SpectralFrames& frames) {
    float loudest = 0.0f;
    for (const FrameLevels& frame : frames.frames) {
        if (frame.rms > loudest) loudest = frame.rms;  // NaN left out
    }
    const float gate = silence_gate_ratio * loudest;
    if (!(gate > 0.0f)) return;
    frames.pitches.clear_where([&](std::size_t f) { return frames.frames[f].rms < gate; });
}

SpectralFrames analyze_frames(std::span<const float> samples,
                              std::unique_ptr<const FramePlan> plan, std::uint32_t threads) {
    return FrameStream(samples, std::move(plan), threads).finish();
}

SpectralFrames analyze_frames(std::span<const float> samples, float rate,
                              const InstrumentPreset& preset, std::uint32_t pitches_per_frame,
                              std::uint32_t threads) {
    return analyze_frames(samples, make_default_frame_plan(rate, preset, pitches_per_frame),
                          threads);
}

}  // namespace tonewright
