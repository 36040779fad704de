// SPDX-License-Identifier: MIT
// Files checksummed ahead of the pass on worker threads, with every result
// taken back in the pass's own order.
//
// The pass hands the pipeline its steps in order: plain steps (a directory
// line, a file that gets no line) and file steps (a path and the kind to
// checksum it under). Files go to the workers at once; each worker opens
// them and checksums them with its own MultiFileHasher, several files side
// by side. The steps run on the pass's thread strictly in the order given,
// a file step once its file's result has come, so events, key file lines
// and the errors file come out as a run on one thread gives them. While it
// waits for a result the pass's thread asks the events to go on every few
// milliseconds. Steps and files in flight are bounded by a small multiple
// of the threads and lanes, whatever the tree.
//
// A large file whose checksum can be joined from parts (every CRC and sum,
// and BLAKE3) is read in parts by every worker at once, each part from its
// own offset, and the parts' results are joined in order when the last one
// is done: one large file keeps every core busy. MD4, MD5 and the other
// standard algorithms' files are read in one stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "engine/checksum.h"
#include "os/files.h"

namespace brivox::core_detail {

// How one file of a file step went.
enum class FileOutcome {
    Whole,      // read whole: `text` holds its checksum
    NotFound,   // could not be opened
    ReadFailed, // a read failed before its end
    IsSkipped,  // a file to skip (the key file, the errors file)
    Stopped,    // the events answered stop before the result was taken
};

struct FileResultOf {
    FileOutcome outcome = FileOutcome::Stopped;
    std::string text;
    FileProblem problem = FileProblem::None;  // NotFound: why it was not opened
};

// The number of workers a request asks for: 0 means one per core.
unsigned ThreadsFor(const RunRequest& request);

class FilePipeline {
public:
    // `threads` workers reading with buffers of `bufferSize`; a file that is
    // one of `skip` (by device and inode) is not read. `stopped` tells whether the
    // pass has ended; once it has, no further step runs.
    // With `skipReports`, a file that begins with the errors file header is
    // not read either.
    FilePipeline(unsigned threads, std::size_t bufferSize, std::vector<FileIdentity> skip, RunEvents& events,
                 std::function<bool()> stopped, bool skipReports = false);
    // Stops the workers and waits for them.
    ~FilePipeline();
    FilePipeline(const FilePipeline&) = delete;
    FilePipeline& operator=(const FilePipeline&) = delete;

    // Queues a step; while the queue is full the oldest steps run first.
    void Then(std::function<void()> step);
    // Queues the checksum of `path` under `kind`, and the steps that take it:
    // `started` once the file was opened or not (never for the file to
    // skip), then `step` with its result.
    void ThenFile(std::string path, std::uint16_t kind, std::function<void()> started,
                  std::function<void(const FileResultOf&)> step);
    // Runs every queued step in order, then stops the workers; after a stop
    // the steps left are dropped.
    void Finish();
    // Why a worker failed (it ran out of memory, say), which stops the run as
    // a Stopped result would; empty while none has.
    std::string Failure();

private:
    struct Job {
        std::string path;
        std::uint16_t kind = 0;
        bool opened = false;  // the worker opened it; done also when it could not
        bool done = false;
        FileResultOf result;
        // While a worker reads it: its handle (whose position is how far it
        // is read; given up before it is closed) and its size.
        HFILE file = HFILE_ERROR;
        std::uint64_t size = 0;
        // A large file read in parts: the parts' states, the next part to
        // take, the parts not done yet and the bytes read so far (its
        // progress, as the handle's position does not move).
        std::vector<CHECKSUMSTATE> parts;
        std::size_t nextPart = 0;
        std::size_t partsLeft = 0;
        std::uint64_t partBytesRead = 0;
        bool partFailed = false;
    };
    struct Step {
        std::function<void()> plain;
        std::function<void()> started;
        std::function<void(const FileResultOf&)> file;
        Job* job = nullptr;  // a file step's job, in jobs_
    };

    // The two stages of a file step's file: opened by a worker (or found
    // unopenable, or the file to skip), then done with its result.
    enum class Stage { Opened, Done };
    // How the wait for the opening ended: the file is being read; it ended
    // without being read (its result is there); the run stopped.
    enum class Opening { Open, EndedUnread, Stopped };

    void RunOldest();
    void RunFileStep(Step& step);
    Opening WaitForOpening(Job& job);
    bool WaitUntil(Job& job, Stage stage);
    FileResultOf TakeResult(Job& job);

    // A worker's file in one lane of its hasher (by the lane's tag).
    struct Active {
        HFILE file = HFILE_ERROR;
        Job* job = nullptr;
    };
    void StopWorkers();
    void Work();
    void WorkOn(std::vector<Active>& active);
    void Close(Active& lane);
    bool SplitIntoParts(Job& job, HFILE file, std::uint64_t size);
    bool WorkOnOnePart();
    bool ReadPart(Job& job, std::size_t part, CHECKSUMSTATE& state);
    void EndPart(Job& job, std::size_t part, const CHECKSUMSTATE& state, bool whole);
    void Fail(std::string why);

    RunEvents& events_;
    std::function<bool()> stopped_;
    std::size_t bufferSize_;
    std::vector<FileIdentity> skip_;
    bool skipReports_ = false;
    unsigned threads_;   // workers started
    std::size_t limit_;  // steps queued at most

    std::deque<Step> steps_;  // the pass's thread only
    // Shared with the workers, under mutex_: the jobs in order (stable
    // addresses), those not yet taken, and the stop.
    std::mutex mutex_;
    std::condition_variable jobWaiting_;
    std::condition_variable resultReady_;
    std::deque<Job> jobs_;
    std::deque<Job*> untaken_;
    std::deque<Job*> splitting_;  // files read in parts with parts left to take
    std::atomic<bool> cancel_ = false;  // also read by the workers' hooks
    std::string failure_;
    std::vector<std::thread> workers_;
};

}  // namespace brivox::core_detail
