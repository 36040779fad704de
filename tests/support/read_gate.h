// SPDX-License-Identifier: MIT
// Holds the reads of one file in a program a test starts: the program is
// given BRIVOX_READ_GATE (Env()), and each read of a file named `name` waits
// for one token, which Let() hands over; Open() (and the end of the gate)
// lets every read through, so that a program is never left waiting.
//
//     ReadGate gate(tempDir, "BIG.BIN");
//     start the program with gate.Env() among its environment;
//     gate.Let(1);      // one read of BIG.BIN goes through
//     ...
//     gate.Open();      // the rest go on unheld
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>

namespace brivox::test {

class ReadGate {
public:
    // Makes the FIFO `name` in `dir` (a directory of its own: the FIFO's name
    // is the held file's).
    ReadGate(const std::string& dir, const std::string& name) : path_(dir + "/" + name) {
        if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~ReadGate() { Open(); }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    bool Ready() const { return fd_ >= 0; }
    std::pair<std::string, std::string> Env() const { return {"BRIVOX_READ_GATE", path_}; }
    // Lets `reads` more reads through; false when the tokens could not be given.
    bool Let(std::size_t reads) {
        const std::string tokens(reads, 'r');
        return fd_ >= 0 && ::write(fd_, tokens.data(), tokens.size()) == static_cast<ssize_t>(tokens.size());
    }
    void Open() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace brivox::test
