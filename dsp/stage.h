// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One signal stage of the chain: works on a block of samples in place.
//
// A stage knows nothing of being switched: the chain runs it only while it is
// on (or fading), crossfades it in and out, and calls reset() when it leaves
// fully off, so it starts from a cleared state. Both calls belong to the audio
// thread and must not allocate, lock, wait or do I/O. Settings a stage takes
// from the user-interface thread are atomics of its own, read per call.
//
// delay() tells how many samples the stage holds a narrow-band signal back
// (its group delay) at a frequency, for calls of a given size. It is read
// from the user-interface thread and depends only on the stage's settings.
#include <cstdint>

namespace vortane {

// Where a delay is asked for: the frequency that matters (the CW pitch, or the
// pass band's centre), the samples per call in use, and whether a CW mode applies.
struct DelayPoint {
    double hz = 600.0;
    int32_t block = 1024;
    bool cw = false;
};

class Stage {
public:
    virtual ~Stage() = default;
    virtual void process(double* samples, int32_t count) = 0;
    virtual void reset() = 0;
    virtual double delay(const DelayPoint& at) const = 0;
};

// Fits a class with process(double*, int32_t), reset() and
// delay(const DelayPoint&) (and no base) into
// the chain as a stage.
template <typename T>
class StageOf final : public Stage {
public:
    template <typename... Args>
    explicit StageOf(Args&&... args) : inner_(static_cast<Args&&>(args)...) {}
    void process(double* samples, int32_t count) override { inner_.process(samples, count); }
    void reset() override { inner_.reset(); }
    double delay(const DelayPoint& at) const override { return inner_.delay(at); }
    T& get() { return inner_; }
    const T& get() const { return inner_; }

private:
    T inner_;
};

}  // namespace vortane
