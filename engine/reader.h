// The piecewise file reader: delivers a file as 64-byte pieces for the
// checksum engine, through one read buffer that lives for a Generate or
// Verify run.
//
//     AllocReadBuffer(shell.curDir);               // once per run
//     HFILE file = OpenForChecksum(path);          // per file; -1: not opened
//     Piece piece; int n;
//     do { n = ReadPiece(file, piece); if (n >= 0) UpdateChecksum(...first n...); }
//     while (n == 64);                             // -1: the read failed
//     _lclose(file);
//     FreeReadBuffer();                            // once after the run
//
// A file of L bytes gives floor(L / 64) pieces of 64 and then exactly one
// last piece of L mod 64 bytes (0 to 63), whatever the buffer size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/files.h"

namespace brivox {

inline constexpr std::size_t kPieceSize = 64;
using Piece = std::array<std::uint8_t, kPieceSize>;

// Read buffer sizes: the small one for removable media, a missing directory
// or one whose device cannot be told; the large one for everything else.
inline constexpr std::size_t kSmallReadBuffer = 128;
inline constexpr std::size_t kLargeReadBuffer = 8192;

// Allocates the run's read buffer, sized by the drive class of `directory`
// (the main window's current directory). False when memory is short.
bool AllocReadBuffer(const std::string& directory);
// Releases it. Harmless at any time, also twice or after a failed allocation.
void FreeReadBuffer();
// The size of the buffer in place; 0 when there is none.
std::size_t ReadBufferSize();

// Opens a file read-only for its pieces; -1 when it cannot be opened. The
// next piece always comes from this file's first byte, even when the
// previous file was left halfway. The caller closes the handle.
HFILE OpenForChecksum(const std::string& path);
// The same start for a handle that is already open (standard input).
HFILE StartChecksumOf(HFILE file);

// Copies the next piece of `file` into `piece`: answers 64, or 0 to 63 for
// the last piece; -1 when the read fails (the piece is left alone) or no
// buffer is allocated. Only the first n bytes of the piece are file data.
int ReadPiece(HFILE file, Piece& piece);

}  // namespace brivox
