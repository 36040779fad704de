// Line reader for key files: reads through a buffer of its own, drops every
// CR, stops at a Ctrl-Z, and keeps at most kMaxLine bytes of a line.
#include <cerrno>
#include <cstring>

#include "os/files.h"

namespace brivox {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint8_t kCtrlZ = 0x1A;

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
      ended_(other.ended_),
      failed_(other.failed_) {
    other.file_ = HFILE_ERROR;
    other.ended_ = true;
}

TextStream& TextStream::operator=(TextStream&& other) noexcept {
    if (this != &other) {
        _lclose(file_);
        file_ = other.file_;
        buffer_ = std::move(other.buffer_);
        pos_ = other.pos_;
        fill_ = other.fill_;
        ended_ = other.ended_;
        failed_ = other.failed_;
        other.file_ = HFILE_ERROR;
        other.ended_ = true;
    }
    return *this;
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
            ended_ = true;
            break;
        }
        // CR: dropped.
    }
    if (!sawText) return std::nullopt;
    return line;
}

}  // namespace brivox
