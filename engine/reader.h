// SPDX-License-Identifier: MIT
// The piecewise file reader: delivers a file for the checksum engine as runs
// of whole 64-byte pieces and then one last piece of 0 to 63 bytes. Each
// FileReader owns its buffer, so readers on different threads never share
// one.
//
//     FileReader reader(ReadBufferSizeFor(directory));   // once per run
//     reader.Start(file);                                 // per file
//     for (;;) {
//         PieceRun run = reader.NextRun();
//         if (run.failed) ...;                            // the read failed
//         UpdateChecksum(state, run.bytes);
//         if (run.last) break;
//     }
//
// A file of L bytes gives floor(L / 64) full pieces, grouped into runs, then
// exactly one last piece of L mod 64 bytes (0 to 63), whatever the sizes.
//
// The holes of a sparse file are not read: the reader asks the file system
// where its data lie (DataFrom) and hands a hole out as zeros from memory,
// or, for a caller that computes a run of zeros at once (ComputesZeroRuns),
// as a count of zero bytes without any bytes (PieceRun::zeros). Either way
// the file's position moves over the hole as the zeros are handed out, so
// that it stays how far the file is read.
//
// The older calls below (AllocReadBuffer, OpenForChecksum, ReadPiece) hand
// out one piece at a time from one reader of the program's, for callers
// that run one file at a time on one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "os/files.h"

namespace brivox {

inline constexpr std::size_t kPieceSize = 64;
using Piece = std::array<std::uint8_t, kPieceSize>;

// Read buffer sizes by drive class: the small one for removable media, a
// missing directory or one whose device cannot be told; the large one for
// everything else.
inline constexpr std::size_t kSmallReadBuffer = 128;
inline constexpr std::size_t kLargeReadBuffer = 8192;

// Bytes asked of the file per read, by class. A read(2) costs about as much
// as copying several KiB, so both classes read far more than their buffer
// size at a time; removable media read less at once, so a slow device never
// holds the run up for long.
inline constexpr std::size_t kSmallReadAhead = 16 * 1024;
inline constexpr std::size_t kLargeReadAhead = 128 * 1024;

// The longest run handed out at once: between two runs the caller pumps its
// messages, so a run stays short enough for that to happen every 64 KiB.
inline constexpr std::size_t kLongestRun = 64 * 1024;

// Once data were found, the reads go on this far before the reader asks the
// file system again where a hole begins: a hole is found at most this late
// (its first bytes read as zeros, from no disk), and a file without holes
// costs one question per MiB.
inline constexpr std::size_t kDataBeforeHoleLook = 1 << 20;

static_assert(kSmallReadBuffer % kPieceSize == 0 && kLargeReadBuffer % kPieceSize == 0);
static_assert(kSmallReadAhead % kPieceSize == 0 && kLargeReadAhead % kPieceSize == 0);
static_assert(kLongestRun % kPieceSize == 0 && kDataBeforeHoleLook % kPieceSize == 0);

// The buffer size for a run over `directory` (the main window's current
// directory), by its drive class (GetDriveType).
std::size_t ReadBufferSizeFor(const std::string& directory);

// Bytes aligned to a page, for reads (as `cat` aligns its buffer): the
// kernel's copy into a buffer that starts 16 bytes past a page boundary,
// where malloc puts a large block, ran at 2.1 GB/s against 7.1 to 7.5 GB/s
// for one aligned to 32 bytes or more (AMD EPYC, AVX2). Throws
// std::bad_alloc when memory is short.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t size);
    std::span<std::uint8_t> Bytes() const { return {bytes_.get(), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_;
};

// What NextRun hands out: a run of whole pieces (bytes a positive multiple
// of 64, last false), the last piece (0 to 63 bytes, last true), or a
// failed read (failed true, no bytes). The bytes stay valid until the next
// call on the reader.
struct PieceRun {
    std::span<const std::uint8_t> bytes;
    bool last = false;
    bool failed = false;
    // Only when Start asked for counted holes: a run of this many zero bytes
    // (whole pieces) of a hole, with no bytes, for UpdateChecksumZeros.
    std::uint64_t zeros = 0;
};

// How a reader hands out the holes of a sparse file: as runs of zero bytes
// from memory (at most kZeroBlock at a time, so that the caller's hook runs
// between them), or as counted runs of zeros, each hole in one run.
enum class Holes { AsBytes, Counted };

class FileReader {
public:
    // `bufferSize` is kSmallReadBuffer or kLargeReadBuffer; it picks the
    // read size. Allocates; throws std::bad_alloc when memory is short.
    explicit FileReader(std::size_t bufferSize = kLargeReadBuffer);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::size_t BufferSize() const { return bufferSize_; }

    // The next run comes from the first byte of `file`, whatever the reader
    // held of an earlier file; the kernel is told it will be read in order.
    // The caller keeps and closes the handle.
    void Start(HFILE file, Holes holes = Holes::AsBytes);
    // The next run of `file`. After the last piece or a failure it answers
    // the same again until the next Start.
    PieceRun NextRun();

private:
    bool Refill();
    void LookForHole();
    PieceRun ZeroRun();

    std::size_t bufferSize_;
    PageBuffer buffer_;  // the bytes read ahead
    std::span<std::uint8_t> bytes_;
    HFILE file_ = HFILE_ERROR;
    std::size_t position_ = 0;  // next byte to hand out
    std::size_t fill_ = 0;      // bytes held
    bool ended_ = false;        // the last read came short: the file ends at fill_
    bool failed_ = false;
    // Where the reads stand in the file, past the holes handed out or being
    // handed out: offset_ is the next read's, counted from Start's position
    // (base_ in the file, once known), reads go on plainly up to dataEnd_
    // before the next look for a hole, and zerosLeft_ bytes of a hole ending
    // at offset_ are still to hand out.
    Holes holes_ = Holes::AsBytes;
    std::uint64_t offset_ = 0;
    std::uint64_t base_ = 0;
    std::uint64_t dataEnd_ = 0;
    std::uint64_t zerosLeft_ = 0;
};

// The bytes of holes that every reader of the process (and every part read
// by ChecksumPart) has passed over without reading, so far: read counts that
// come from the kernel (/proc/self/io) leave them out.
std::uint64_t HoleBytesPassed();
void NoteHoleBytesPassed(std::uint64_t bytes);

// ---- One piece at a time, through the program's reader --------------------------

// Makes the program's reader, sized by the drive class of `directory`.
// False when memory is short.
bool AllocReadBuffer(const std::string& directory);
// Releases it. Harmless at any time, also twice or after a failed allocation.
void FreeReadBuffer();
// The buffer size of the reader in place; 0 when there is none.
std::size_t ReadBufferSize();

// Opens a file read-only for its pieces; -1 when it cannot be opened. The
// next piece always comes from this file's first byte, even when the
// previous file was left halfway. The caller closes the handle.
HFILE OpenForChecksum(const std::string& path);
// The same start for a handle that is already open (standard input).
HFILE StartChecksumOf(HFILE file);

// Copies the next piece of `file` into `piece`: answers 64, or 0 to 63 for
// the last piece; -1 when the read fails (the piece is left alone) or no
// reader is in place. Only the first n bytes of the piece are file data.
int ReadPiece(HFILE file, Piece& piece);

}  // namespace brivox
