// SPDX-License-Identifier: MIT
// Several files checksummed at once by one thread. For MD4 and MD5 the files
// go side by side through the vector units, one file per 32-bit lane: 16
// lanes with AVX-512, 8 with AVX2 (chosen at run time), and one file at a
// time in the portable forms otherwise and for the other kinds. A lane whose
// file ends is free for the next file at once.
//
//     MultiFileHasher hasher(KIND_MD5);
//     std::vector<FileResult> ended;
//     while (files left or hasher.Busy() > 0) {
//         while (hasher.HasRoom() && files left) hasher.Add(open the next file, its tag);
//         hasher.Advance(ended, hook);   // some files end, or the hook stops all
//         for each result in ended: report it, close its file; ended.clear();
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/checksum_file.h"
#include "engine/reader.h"

namespace brivox {

// How many files go side by side: the lane count.
enum class LaneForm : int { Single = 1, Avx2 = 8, Avx512 = 16 };

// The widest form this processor runs.
LaneForm BestLaneForm();

// One file's result, with the tag it was added under.
struct FileResult {
    std::size_t tag = 0;
    FileChecksum checksum;
};

class MultiFileHasher {
public:
    // Files of `kind`, read with buffers of `bufferSize`. `form` is the widest
    // lane form to use (tests ask for each); the processor's best is taken
    // when it is narrower, and Single for every kind but MD4 and MD5.
    explicit MultiFileHasher(std::uint16_t kind, std::size_t bufferSize = kLargeReadBuffer,
                             LaneForm form = LaneForm::Avx512);
    ~MultiFileHasher();
    MultiFileHasher(const MultiFileHasher&) = delete;
    MultiFileHasher& operator=(const MultiFileHasher&) = delete;

    LaneForm Form() const { return form_; }
    std::size_t Lanes() const { return lanes_.size(); }
    std::size_t Busy() const { return busy_; }
    bool HasRoom() const { return busy_ < lanes_.size(); }

    // Starts `file` (open, at its first byte) in a free lane; only while
    // HasRoom(). The caller keeps the handle and closes it when its result
    // has come.
    void Add(HFILE file, std::size_t tag);

    // Works until at least one file ends, or the hook answers Stop, and
    // appends the results of the files that ended to `ended`: Whole or
    // ReadFailed, or Stopped for every file in a lane after a stop. The hook
    // is asked between rounds of at most 64 KiB over all lanes. Does nothing
    // while no lane is busy.
    void Advance(std::vector<FileResult>& ended, const RunHook& hook = {});

private:
    struct Lane;
    bool RefillLanes(std::vector<FileResult>& ended);
    void StopAll(std::vector<FileResult>& ended);
    void Round();
    void Free(Lane& lane, FileResult result, std::vector<FileResult>& ended);

    std::uint16_t kind_;
    LaneForm form_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::size_t busy_ = 0;
    std::size_t roundBytes_;  // the most one lane takes in one round
};

}  // namespace brivox
