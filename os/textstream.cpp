// SPDX-License-Identifier: MIT
// Line reader for key files: reads through a buffer of its own, drops every
// CR, stops at the end-of-file mark (a Ctrl-Z with nothing but Ctrl-Z, CR and
// LF after it), and keeps at most kMaxLine bytes of a line.
#include <cerrno>
#include <cstring>
#include <limits>

#include "os/files.h"

namespace brivox {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::size_t kLookSize = 16 * 1024;

// The bytes that may follow an end-of-file mark.
bool IsEndByte(std::uint8_t byte) { return byte == kCtrlZ || byte == '\r' || byte == '\n'; }

void AppendByte(TextLine& line, char byte) {
    if (line.text.size() < kMaxLine) {
        line.text += byte;
    } else {
        line.cut = true;
    }
}

}  // namespace

Result<TextStream> TextStream::Open(const std::string& path) {
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) {
        return Error{"Cannot open " + path + ": " + std::strerror(errno)};
    }
    return TextStream(file);
}

TextStream::TextStream(HFILE file) : file_(file), buffer_(kBufferSize) {}

TextStream::TextStream(TextStream&& other) noexcept
    : file_(other.file_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      fill_(other.fill_),
      bufferStart_(other.bufferStart_),
      plainByteAt_(other.plainByteAt_),
      ended_(other.ended_),
      failed_(other.failed_) {
    other.file_ = HFILE_ERROR;
    other.ended_ = true;
}

TextStream::~TextStream() { _lclose(file_); }

std::optional<TextLine> TextStream::ReadLine() {
    if (ended_) return std::nullopt;
    TextLine line;
    bool sawText = false;  // anything but CRs: a lone CR at the end is no line
    for (;;) {
        if (pos_ == fill_) {
            long got = _lread(file_, buffer_);
            if (got <= 0) {
                failed_ = got < 0;
                ended_ = true;
                break;
            }
            bufferStart_ += fill_;
            pos_ = 0;
            fill_ = static_cast<std::size_t>(got);
        }
        // Take the run of plain bytes up to the next LF, CR or Ctrl-Z at once.
        std::size_t start = pos_;
        while (pos_ < fill_ && buffer_[pos_] != '\n' && buffer_[pos_] != '\r' &&
               buffer_[pos_] != kCtrlZ) {
            ++pos_;
        }
        if (pos_ > start) {
            sawText = true;
            std::size_t room = kMaxLine - line.text.size();
            std::size_t take = std::min(room, pos_ - start);
            line.text.append(reinterpret_cast<const char*>(buffer_.data() + start), take);
            if (take < pos_ - start) line.cut = true;
        }
        if (pos_ == fill_) continue;
        std::uint8_t stop = buffer_[pos_++];
        if (stop == '\n') return line;
        if (stop == kCtrlZ) {
            if (EndsTheFile(pos_ - 1)) {
                ended_ = true;
                break;
            }
            sawText = true;
            AppendByte(line, static_cast<char>(kCtrlZ));
        }
        // CR: dropped.
    }
    if (!sawText) return std::nullopt;
    return line;
}

// Whether the Ctrl-Z at buffer_[ctrlZ] is the end-of-file mark: only Ctrl-Z,
// CR and LF follow it, in the buffer and in the rest of the file.
bool TextStream::EndsTheFile(std::size_t ctrlZ) {
    if (bufferStart_ + ctrlZ < plainByteAt_) return false;
    for (std::size_t i = ctrlZ + 1; i < fill_; ++i) {
        if (!IsEndByte(buffer_[i])) {
            plainByteAt_ = bufferStart_ + i;
            return false;
        }
    }
    return OnlyEndBytesFollow();
}

// Looks on from the end of the buffer for a byte other than Ctrl-Z, CR and
// LF, and puts the file position back. A read that fails on the way counts as
// such a byte: the Ctrl-Z is then ordinary, and the failure shows when the
// lines get there. Remembering where the byte was keeps every Ctrl-Z before
// it from looking again, so reading stays linear in the file's size.
bool TextStream::OnlyEndBytesFollow() {
    const std::uint64_t resume = bufferStart_ + fill_;
    std::vector<std::uint8_t> chunk(kLookSize);
    std::uint64_t offset = resume;
    bool onlyEndBytes = true;
    while (onlyEndBytes) {
        long got = _lread(file_, chunk);
        if (got < 0) {
            plainByteAt_ = std::numeric_limits<std::uint64_t>::max();
            onlyEndBytes = false;
            break;
        }
        if (got == 0) break;
        for (long i = 0; i < got; ++i) {
            if (!IsEndByte(chunk[static_cast<std::size_t>(i)])) {
                plainByteAt_ = offset + static_cast<std::uint64_t>(i);
                onlyEndBytes = false;
                break;
            }
        }
        offset += static_cast<std::uint64_t>(got);
    }
    if (!onlyEndBytes && _llseek(file_, static_cast<long>(resume), 0) != static_cast<long>(resume)) {
        failed_ = true;  // the lines cannot go on where they stopped
        return true;
    }
    return onlyEndBytes;
}

}  // namespace brivox
