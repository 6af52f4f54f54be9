#pragma once
/// The precise method's analysis of runs of consecutive frames: the same
/// window, transform, loudness and flux as the default method, and the
/// precise pitch search on the magnitude spectrum.

#include <cstdint>
#include <memory>

#include "frame_worker.hpp"
#include "tonewright/options.hpp"

namespace tonewright {

/// The precise method's plan: pitches found by matching the spectrum's peaks
/// against the candidates of the preset's pitch range.
std::unique_ptr<const FramePlan> make_precise_frame_plan(float rate, const InstrumentPreset& preset,
                                                         std::uint32_t pitches_per_frame);

}  // namespace tonewright
