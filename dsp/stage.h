// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One signal stage of the chain: works on a block of samples in place.
//
// A stage knows nothing of being switched: the chain runs it only while it is
// on (or fading), crossfades it in and out, and calls reset() when it leaves
// fully off, so it starts from a cleared state. Both calls belong to the audio
// thread and must not allocate, lock, wait or do I/O. Settings a stage takes
// from the user-interface thread are atomics of its own, read per call.
#include <cstdint>

namespace vortane {

class Stage {
public:
    virtual ~Stage() = default;
    virtual void process(double* samples, int32_t count) = 0;
    virtual void reset() = 0;
};

// Fits a class with process(double*, int32_t) and reset() (and no base) into
// the chain as a stage.
template <typename T>
class StageOf final : public Stage {
public:
    template <typename... Args>
    explicit StageOf(Args&&... args) : inner_(static_cast<Args&&>(args)...) {}
    void process(double* samples, int32_t count) override { inner_.process(samples, count); }
    void reset() override { inner_.reset(); }
    T& get() { return inner_; }
    const T& get() const { return inner_; }

private:
    T inner_;
};

}  // namespace vortane
