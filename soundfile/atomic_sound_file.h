// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a sound file under a hidden partial name beside its target
// (".NAME.partial-XXXXXX"), and gives it the target's name only once it is
// complete and on disk, so there is never a half file under the final name.
// The partial file holds flock while it is written, so a later run can tell
// one abandoned by a killed program from one still being written.
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "soundfile/sound_file_mend.h"

namespace vortane {

inline constexpr char kOutputMark[] = ".partial-";       // a file being made to replace its target
inline constexpr char kRecordingMark[] = ".recording-";  // a recording, kept whatever happens
inline constexpr size_t kPartialRandomLength = 6;

struct AtomicFileOptions {
    // True: a file at the target is replaced, keeping its mode and owner; a
    // device is written in place and a symbolic link written through; a signal
    // that ends the program removes the partial file and stale partial files of
    // the same target from killed runs are removed. False (a recording): what
    // is there is never replaced, the file takes the first free numbered name
    // ("name-2.flac"), and partial files are left for recover_partial_recordings.
    bool replace = true;
};

class AtomicSoundFile {
public:
    // Creates the partial file in the target's folder (or opens a device).
    // label names the target in messages ("OUTPUT 'x'"). Throws SoundFileError
    // when it may not be written, cannot be created, or libsndfile refuses the
    // format (format_refused()).
    AtomicSoundFile(const std::string& target, const std::string& label, int format, int channels,
                    int sample_rate, const AtomicFileOptions& options = {});
    // Without commit() or keep_written(): closes and removes the partial file.
    ~AtomicSoundFile();
    AtomicSoundFile(const AtomicSoundFile&) = delete;
    AtomicSoundFile& operator=(const AtomicSoundFile&) = delete;

    // Interleaved frames. Throw SoundFileError when they cannot all be
    // written (a full disk, a write error); the file stays for keep_written().
    void write(const int16_t* interleaved, int64_t frames);
    void write(const double* interleaved, int64_t frames);

    // Closes the file, syncs it, names it and syncs the folder. Returns the
    // path it now has. Throws on failure, after removing the partial file.
    std::string commit();

    // Closes the file and keeps it whatever happened: after a failed write or
    // close its header is mended so it holds whatever reached the disk (see
    // mend_sound_file); then it is synced and named as commit() does, a file
    // that cannot be mended under kept_damaged_name(). Returns the path, what
    // the mending found and why closing failed (empty when it did not).
    // Throws when the file cannot be kept at all (it is removed then).
    struct Kept {
        std::string path;
        MendResult mend;
        std::string close_error;
    };
    Kept keep_written();

    // The partial file; empty when writing straight to a device.
    const std::string& temp_path() const { return temp_path_; }
    int64_t frames_written() const { return frames_written_; }

private:
    void create_partial(bool replace);
    void close_sound();
    std::string name_it(const std::string& wanted);
    void check_written(int64_t written, int64_t frames);
    [[noreturn]] void fail(const std::string& why, int saved_errno);
    void discard();

    std::string label_;       // the target as messages name it
    int format_;
    bool replace_;
    std::string final_name_;  // the name in dir_fd_ the partial file takes
    std::string temp_name_;   // the partial file's name in dir_fd_
    std::string temp_path_;
    std::string dir_path_;
    int dir_fd_ = -1;
    int fd_ = -1;
    SNDFILE* file_ = nullptr;
    int64_t frames_written_ = 0;
    bool write_failed_ = false;
    bool done_ = false;
};

// Gives the file `from` in the folder dir_fd the name `wanted`, or when that
// is taken the first free "stem-2.ext", "stem-3.ext", ...; never replaces a
// file. Returns the name given; throws SoundFileError when none can be.
std::string give_free_name(int dir_fd, const std::string& from, const std::string& wanted);

// The visible name for a recording that could not be mended: "stem-damaged.ext".
std::string kept_damaged_name(const std::string& name);

}  // namespace vortane
