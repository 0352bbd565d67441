// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundfile/sound_file_mend.h"

#include <FLAC/stream_decoder.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace vortane {

namespace {

// Built byte by byte, so the host's byte order does not matter. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool put_le32(int fd, off_t at, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return ::pwrite(fd, b, 4, at) == 4;
}

// A short read counts as a failure, so callers never look at a half-filled buffer. pread leaves
// the descriptor's own position alone.
bool read_at(int fd, void* to, size_t n, off_t at) { return ::pread(fd, to, n, at) == static_cast<ssize_t>(n); }

MendResult failed(const std::string& why) {
    MendResult r;
    r.why = why;
    return r;
}

// RIFF "WAVE": the chunks up to "data", whose size (and the RIFF size) a
// writer that was stopped left at 0 or at what it had when it last looked.
MendResult mend_wav(int fd, int64_t size) {
    // 0 stands for "no fmt chunk seen yet". The walk stops at "data", so a fmt chunk has to come
    // before it.
    uint32_t block_align = 0;
    // The chunks begin after "RIFF", its size and "WAVE", 12 bytes in all.
    int64_t at = 12;
    int64_t data_start = -1;
    uint32_t data_size = 0;
    while (at + 8 <= size) {
        unsigned char head[8];
        if (!read_at(fd, head, 8, at)) return failed("its chunks cannot be read");
        const uint32_t length = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (length < 16 || !read_at(fd, fmt, 16, at + 8)) return failed("its format chunk is cut short");
            block_align = static_cast<uint32_t>(fmt[12] | fmt[13] << 8);
        } else if (std::memcmp(head, "data", 4) == 0) {
            data_start = at + 8;
            data_size = length;
            break;
        }
        // Chunks are padded to an even length and the pad byte is not in their size: a length of 5
        // moves on by 8 + 5 + 1 = 14. The sum is 64-bit, so a huge length ends the loop instead of
        // wrapping round.
        at += 8 + static_cast<int64_t>(length) + (length & 1);
    }
    if (data_start < 0 || block_align == 0) return failed("it has no format or data chunk");
    MendResult r;
    r.mended = true;
    // A size that the file holds whole is the writer's own: kept, with any
    // chunks after it.
    if (data_size > 0 && data_start + data_size <= size && data_size % block_align == 0) {
        r.frames = data_size / block_align;
        return r;
    }
    int64_t bytes = size - data_start;
    // The RIFF size written below is data_start + bytes - 8, which has to fit in 32 bits.
    bytes = std::min<int64_t>(bytes, 0xFFFFFFFFll - data_start);
    // Drops a frame that was half written. With a file of 1047 bytes, data at 44 and 4-byte
    // frames, 1003 bytes become 1000: 250 frames, and a RIFF size of 1036.
    bytes -= bytes % block_align;
    // The data size sits in the 4 bytes before the data, the RIFF size at byte 4. The cut comes
    // first, so neither size is written if it fails.
    if (::ftruncate(fd, data_start + bytes) != 0 || !put_le32(fd, data_start - 4, static_cast<uint32_t>(bytes)) ||
        !put_le32(fd, 4, static_cast<uint32_t>(data_start + bytes - 8))) {
        return failed(std::string("its header cannot be written: ") + std::strerror(errno));
    }
    r.frames = bytes / block_align;
    return r;
}

// libFLAC reads the file through these, at its own offset.
struct FlacWalk {
    int fd;
    int64_t size;
    int64_t offset = 0;
    // Set by flac_error and not cleared again: one error ends the walk.
    bool error = false;
    // Whether the last decoding step delivered a frame; mend_flac clears it before each step.
    bool wrote = false;
    // Samples per channel so far, not FLAC frames.
    int64_t frames = 0;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    auto* w = static_cast<FlacWalk*>(data);
    // A short read is fine, as libFLAC asks again for the rest; 0 bytes is how it learns of the
    // end.
    const ssize_t got = ::pread(w->fd, buffer, *bytes, w->offset);
    if (got < 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    *bytes = static_cast<size_t>(got);
    w->offset += got;
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder*, FLAC__uint64 to, void* data) {
    static_cast<FlacWalk*>(data)->offset = static_cast<int64_t>(to);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
// libFLAC takes the bytes it has read but not yet used off this offset to get the decode position,
// which mend_flac relies on to find where a frame ends.
FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* at, void* data) {
    *at = static_cast<FLAC__uint64>(static_cast<FlacWalk*>(data)->offset);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data) {
    *length = static_cast<FLAC__uint64>(static_cast<FlacWalk*>(data)->size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool flac_eof(const FLAC__StreamDecoder*, void* data) {
    const auto* w = static_cast<FlacWalk*>(data);
    return w->offset >= w->size;
}
FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const[], void* data) {
    auto* w = static_cast<FlacWalk*>(data);
    w->wrote = true;
    // The samples themselves are dropped; decoding serves to check the frames and count them. Two
    // blocks of 4096 make 8192.
    w->frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<FlacWalk*>(data)->error = true;
}

struct DecoderGone {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

// STREAMINFO is the first metadata block: its data starts at byte 8; the
// 36-bit sample count takes the low nibble of byte 21 and bytes 22..25, the
// MD5 of the samples bytes 26..41.
constexpr off_t kTotalSamplesAt = 21;
constexpr off_t kMd5At = 26;

MendResult mend_flac(int fd, int64_t size) {
    unsigned char info[42];
    // 42 bytes are the "fLaC" mark, the 4-byte block header and the 34 bytes of STREAMINFO. The
    // mask takes off the last-block flag, leaving the block type, 0 for STREAMINFO.
    if (size < 42 || !read_at(fd, info, sizeof info, 0) || (info[4] & 0x7F) != 0) {
        return failed("its stream header is missing");
    }
    std::unique_ptr<FLAC__StreamDecoder, DecoderGone> decoder(FLAC__stream_decoder_new());
    if (!decoder) return failed("no FLAC decoder");
    FlacWalk walk{fd, size};
    if (FLAC__stream_decoder_init_stream(decoder.get(), flac_read, flac_seek, flac_tell, flac_length, flac_eof,
                                         flac_write, nullptr, flac_error, &walk) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) || walk.error) {
        return failed("its stream header cannot be read");
    }
    // Starts at the end of the metadata, so a file without one whole frame is cut back to its
    // headers and reports 0 frames.
    FLAC__uint64 good_end = 0;
    if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &good_end)) {
        return failed("its stream header cannot be read");
    }
    int64_t good_frames = 0;
    for (;;) {
        walk.wrote = false;
        const bool ok = FLAC__stream_decoder_process_single(decoder.get());
        // A step can succeed without a frame, at the end of the stream, so wrote is checked as
        // well.
        if (!ok || walk.error || !walk.wrote) break;
        FLAC__uint64 position = 0;
        if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &position)) break;
        // These two move together and after the checks, so a frame that raised an error is in
        // neither, even if flac_write has already counted it in walk.frames.
        good_end = position;
        good_frames = walk.frames;
        if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
    // The decoder reads through fd and walk, so it goes before the file is changed.
    decoder.reset();

    const uint64_t told = (static_cast<uint64_t>(info[kTotalSamplesAt] & 0x0F) << 32) | (uint64_t{info[22]} << 24) |
                          (uint64_t{info[23]} << 16) | (uint64_t{info[24]} << 8) | info[25];
    MendResult r;
    r.mended = true;
    r.frames = good_frames;
    // Count and length both agree: nothing is written and the MD5 stays.
    if (told == static_cast<uint64_t>(good_frames) && static_cast<int64_t>(good_end) == size) return r;

    unsigned char count[5];
    const auto n = static_cast<uint64_t>(good_frames);
    // The high nibble of this byte belongs to the bits per sample and is kept. The rest is
    // big-endian: 441000 is 0x6BAA8, so the four bytes after it become 00 06 BA A8.
    count[0] = static_cast<unsigned char>((info[kTotalSamplesAt] & 0xF0) | ((n >> 32) & 0x0F));
    for (int i = 1; i < 5; ++i) count[i] = static_cast<unsigned char>(n >> (8 * (4 - i)));
    // In FLAC an MD5 of zeros means that it is not known, so decoders do not compare it.
    const unsigned char no_md5[16] = {};
    if (::ftruncate(fd, static_cast<off_t>(good_end)) != 0 || ::pwrite(fd, count, 5, kTotalSamplesAt) != 5 ||
        ::pwrite(fd, no_md5, 16, kMd5At) != 16) {
        return failed(std::string("its header cannot be written: ") + std::strerror(errno));
    }
    return r;
}

}  // namespace

// Tells the container by its first bytes and hands over to mend_wav or mend_flac. Both use
// positioned reads and writes, so the descriptor's own position does not matter. A failure found
// before their first write leaves the file as it was.
MendResult mend_sound_file(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(std::strerror(errno));
    const int64_t size = st.st_size;
    unsigned char magic[12] = {};
    if (size == 0) return failed("it is empty");
    if (size >= 12 && read_at(fd, magic, 12, 0) && std::memcmp(magic, "RIFF", 4) == 0 &&
        std::memcmp(magic + 8, "WAVE", 4) == 0) {
        return mend_wav(fd, size);
    }
    if (size >= 4 && read_at(fd, magic, 4, 0) && std::memcmp(magic, "fLaC", 4) == 0) return mend_flac(fd, size);
    return failed("it is neither WAV nor FLAC, or its header is cut short");
}

}  // namespace vortane
