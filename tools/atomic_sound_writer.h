#pragma once
// Writes a sound file into a temporary file beside the target and renames it
// into place only once it is complete, so a failed or interrupted run never
// leaves a partial OUTPUT (an existing OUTPUT stays as it was).
#include <sndfile.h>

#include <cstdint>
#include <string>

namespace vortane {

class AtomicSoundWriter {
public:
    // Creates the temporary file in the target's folder. Throws a runtime
    // ToolError when it cannot be created or libsndfile refuses the format.
    AtomicSoundWriter(const std::string& target, int format, int channels, int sample_rate);
    // Without commit(): closes and removes the temporary file.
    ~AtomicSoundWriter();
    AtomicSoundWriter(const AtomicSoundWriter&) = delete;
    AtomicSoundWriter& operator=(const AtomicSoundWriter&) = delete;

    // Interleaved frames: 16-bit samples, or doubles in -1..1 (clipped beyond).
    void write(const int16_t* interleaved, int64_t frames);
    void write(const double* interleaved, int64_t frames);

    // Closes the file and renames it to the target. Throws on failure, after
    // removing the temporary file.
    void commit();

    const std::string& temp_path() const { return temp_path_; }

private:
    void check_written(int64_t written, int64_t frames);
    void discard();

    std::string target_;
    std::string temp_path_;
    SNDFILE* file_ = nullptr;
    int64_t frames_written_ = 0;
    bool committed_ = false;
};

// Removes the temporary file of the writer in progress when SIGINT, SIGTERM
// or SIGHUP ends the program. Call once from main.
void remove_partial_output_on_signal();

}  // namespace vortane
