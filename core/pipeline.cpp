// SPDX-License-Identifier: MIT
// The worker threads of the run core and the ordered steps that take their
// results back on the pass's thread.
#include "core/pipeline.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "core/internal.h"
#include "engine/lanes.h"
#include "engine/parts.h"

namespace brivox::core_detail {
namespace {

// How long the pass's thread waits for a result before it asks the events
// again: short enough for the dialog to stay responsive.
constexpr auto kPollInterval = std::chrono::milliseconds(4);

// Steps queued at most, per worker and lane.
constexpr std::size_t kStepsPerLane = 4;

}  // namespace

unsigned ThreadsFor(const RunRequest& request) {
    if (request.threads > 0) return request.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

FilePipeline::FilePipeline(unsigned threads, std::size_t bufferSize, std::vector<FileIdentity> skip, RunEvents& events,
                           std::function<bool()> stopped, bool skipReports)
    : events_(events),
      stopped_(std::move(stopped)),
      bufferSize_(bufferSize),
      skip_(std::move(skip)),
      skipReports_(skipReports),
      threads_(threads),
      limit_(kStepsPerLane * static_cast<std::size_t>(BestLaneForm()) * threads) {
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] {
            ::pthread_setname_np(::pthread_self(), "brivox-worker");  // as ps and the tests see it
            Work();
        });
    }
}

FilePipeline::~FilePipeline() { StopWorkers(); }

void FilePipeline::Then(std::function<void()> step) {
    while (steps_.size() >= limit_ && !stopped_()) RunOldest();
    if (stopped_()) return;
    steps_.push_back(Step{std::move(step), {}, {}, nullptr});
}

void FilePipeline::ThenFile(std::string path, std::uint16_t kind, std::function<void()> started,
                            std::function<void(const FileResultOf&)> step) {
    while (steps_.size() >= limit_ && !stopped_()) RunOldest();
    if (stopped_()) return;
    Job* job = nullptr;
    {
        std::lock_guard lock(mutex_);
        job = &jobs_.emplace_back();
        job->path = std::move(path);
        job->kind = kind;
        untaken_.push_back(job);
    }
    jobWaiting_.notify_one();
    steps_.push_back(Step{{}, std::move(started), std::move(step), job});
}

void FilePipeline::Finish() {
    while (!steps_.empty() && !stopped_()) RunOldest();
    StopWorkers();
    steps_.clear();
}

// Runs the oldest step; a file step waits for its file first. A stop while
// waiting reaches the step as Stopped, which ends the pass; the workers are
// stopped here, the one place a pass that ended early stops them.
void FilePipeline::RunOldest() {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.job) {
        RunFileStep(step);
    } else {
        step.plain();
    }
    if (stopped_()) StopWorkers();
}

// A file step waits for its file in two stages, as a run on one thread
// meets them: the opening (after which the file is started, unless it is the
// file to skip), then the result, with the events asked at least once while
// the file is read. A file that ended at its opening (not found, skipped)
// has its result at once.
void FilePipeline::RunFileStep(Step& step) {
    Job& job = *step.job;
    const Opening opening = WaitForOpening(job);
    FileResultOf result;  // Stopped, unless the file's result is taken
    if (opening == Opening::EndedUnread) result = TakeResult(job);
    if (result.outcome != FileOutcome::IsSkipped) step.started();
    if (opening == Opening::Open && WaitUntil(job, Stage::Done)) result = TakeResult(job);
    step.file(result);
    if (result.outcome != FileOutcome::Stopped) {
        std::lock_guard lock(mutex_);
        jobs_.pop_front();
    }
}

FilePipeline::Opening FilePipeline::WaitForOpening(Job& job) {
    if (!WaitUntil(job, Stage::Opened)) return Opening::Stopped;
    std::lock_guard lock(mutex_);
    return job.done && job.result.outcome != FileOutcome::Whole ? Opening::EndedUnread : Opening::Open;
}

FileResultOf FilePipeline::TakeResult(Job& job) {
    std::lock_guard lock(mutex_);
    return std::move(job.result);
}

// Waits until the job has reached `stage`, asking the events every few
// milliseconds (the opening is first given one interval without asking)
// and, while the file is read, telling them how far it is. False when the
// events answered stop or a worker failed.
bool FilePipeline::WaitUntil(Job& job, Stage stage) {
    auto ready = [this, &job, stage] {
        return job.done || (stage == Stage::Opened && job.opened) || !failure_.empty();
    };
    std::unique_lock lock(mutex_);
    if (stage == Stage::Opened) {
        resultReady_.wait_for(lock, kPollInterval, ready);
        if (ready()) return failure_.empty();
    }
    std::uint64_t told = 0;
    for (;;) {
        // The handle stays open while the lock is held (workers give it up
        // under the lock before they close it).
        const long at = stage != Stage::Done        ? -1
                        : !job.parts.empty()         ? static_cast<long>(job.partBytesRead)
                        : job.file != HFILE_ERROR    ? _llseek(job.file, 0, 1)
                                                     : -1;
        const std::uint64_t size = job.size;
        lock.unlock();
        if (at > 0 && static_cast<std::uint64_t>(at) != told) {
            told = static_cast<std::uint64_t>(at);
            events_.FileProgress(told, size);
        }
        const bool keepGoing = events_.KeepGoing();
        lock.lock();
        if (!keepGoing) return false;
        if (ready()) return failure_.empty();
        resultReady_.wait_for(lock, kPollInterval, ready);
    }
}

void FilePipeline::StopWorkers() {
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    jobWaiting_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    // A file in parts that a stop left unfinished is still open: no worker
    // is left to close it.
    for (Job& job : jobs_) {
        if (job.parts.empty() || job.file == HFILE_ERROR) continue;
        _lclose(job.file);
        job.file = HFILE_ERROR;
    }
}

std::string FilePipeline::Failure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

// Ends the run from a worker that cannot go on: the pass's thread sees the
// failure at its next wait, and the other workers stop.
void FilePipeline::Fail(std::string why) {
    {
        std::lock_guard lock(mutex_);
        if (failure_.empty()) failure_ = std::move(why);
        cancel_ = true;
    }
    jobWaiting_.notify_all();
    resultReady_.notify_all();
}

// One worker, within the exception boundary of its thread: whatever it
// throws ends the run with a reason, never the process.
void FilePipeline::Work() {
    std::vector<Active> active;  // by tag
    try {
        WorkOn(active);
    } catch (const std::bad_alloc&) {
        Fail(std::string(kOutOfMemory));
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("An unknown failure.");
    }
    for (Active& lane : active)
        if (lane.job) Close(lane);
}

// A lane's file is given up by its job before it is closed, so that the
// pass's thread never looks at a closed handle.
void FilePipeline::Close(Active& lane) {
    {
        std::lock_guard lock(mutex_);
        lane.job->file = HFILE_ERROR;
    }
    _lclose(lane.file);
}

// Takes the oldest untaken files of one kind while its hasher has free
// lanes, opens them, and advances its lanes until some end. A new kind waits
// until every lane of the old one is free.
void FilePipeline::WorkOn(std::vector<Active>& active) {
    std::unique_ptr<MultiFileHasher> hasher;
    std::uint16_t kind = 0;
    std::vector<FileResult> ended;
    std::vector<std::pair<Job*, FileResultOf>> results;
    std::vector<Job*> opened;
    const RunHook hook = [this] { return cancel_ ? HookAnswer::Stop : HookAnswer::Continue; };

    auto post = [this, &results, &opened] {
        if (results.empty() && opened.empty()) return;
        {
            std::lock_guard lock(mutex_);
            for (Job* job : opened) job->opened = true;
            for (auto& [job, result] : results) {
                job->result = std::move(result);
                job->done = true;
            }
        }
        opened.clear();
        results.clear();
        resultReady_.notify_all();
    };

    for (;;) {
        std::vector<Job*> taken;
        {
            std::unique_lock lock(mutex_);
            const bool busy = hasher && hasher->Busy() > 0;
            if (!busy) jobWaiting_.wait(lock, [this] { return cancel_ || !untaken_.empty() || !splitting_.empty(); });
            if (cancel_) break;
            if (!splitting_.empty()) {
                lock.unlock();
                if (!WorkOnOnePart()) break;
                continue;
            }
            if (!busy && !untaken_.empty() && (!hasher || untaken_.front()->kind != kind)) {
                kind = untaken_.front()->kind;
                hasher = std::make_unique<MultiFileHasher>(kind, bufferSize_);
            }
            while (hasher->HasRoom() && taken.size() < hasher->Lanes() - hasher->Busy() && !untaken_.empty() &&
                   untaken_.front()->kind == kind) {
                taken.push_back(untaken_.front());
                untaken_.pop_front();
            }
        }
        for (Job* job : taken) {
            const core_detail::OpenedFile open = core_detail::OpenForChecksumRun(job->path);
            const HFILE file = open.file;
            if (file == HFILE_ERROR) {
                results.push_back({job, {FileOutcome::NotFound, {}, open.problem}});
            } else if (core_detail::IsPassedOver(file, skip_, skipReports_)) {
                _lclose(file);
                results.push_back({job, {FileOutcome::IsSkipped, {}}});
            } else {
                const std::uint64_t size = SizeOfOpenFile(file);
                if (SplitIntoParts(*job, file, size)) continue;
                {
                    std::lock_guard lock(mutex_);
                    job->file = file;
                    job->size = size;
                }
                std::size_t tag = 0;
                while (tag < active.size() && active[tag].job) ++tag;
                if (tag == active.size()) active.emplace_back();
                active[tag] = {file, job};
                hasher->Add(file, tag);
                opened.push_back(job);
            }
        }
        post();
        if (!hasher || hasher->Busy() == 0) continue;
        hasher->Advance(ended, hook);
        for (FileResult& end : ended) {
            Active& lane = active[end.tag];
            Close(lane);
            switch (end.checksum.outcome) {
                case ChecksumOutcome::Whole:
                    results.push_back({lane.job, {FileOutcome::Whole, std::move(end.checksum.text)}});
                    break;
                case ChecksumOutcome::ReadFailed: results.push_back({lane.job, {FileOutcome::ReadFailed, {}}}); break;
                case ChecksumOutcome::Stopped: break;
            }
            lane = {};
        }
        ended.clear();
        post();
    }
}

// ---- One large file in parts ---------------------------------------------------------

// Makes `job` a file read in parts when it is large, its kind can be joined
// and there are workers to share it: the parts wait in splitting_ for any
// worker, and the pass's thread sees the file open at once.
bool FilePipeline::SplitIntoParts(Job& job, HFILE file, std::uint64_t size) {
    if (!IsWorthParts(size, job.kind, threads_)) return false;
    {
        std::lock_guard lock(mutex_);
        job.file = file;
        job.size = size;
        job.parts.resize(PartCount(size));
        job.partsLeft = job.parts.size();
        job.opened = true;
        splitting_.push_back(&job);
    }
    jobWaiting_.notify_all();
    resultReady_.notify_all();
    return true;
}

// Takes the next part of the oldest file in parts, reads it and notes its
// result. False once the run is cancelled.
bool FilePipeline::WorkOnOnePart() {
    Job* job = nullptr;
    std::size_t part = 0;
    {
        std::lock_guard lock(mutex_);
        if (cancel_) return false;
        if (splitting_.empty()) return true;
        job = splitting_.front();
        part = job->nextPart++;
        if (job->nextPart == job->parts.size()) splitting_.pop_front();
    }
    CHECKSUMSTATE state;
    const bool whole = ReadPart(*job, part, state);
    EndPart(*job, part, state, whole);
    return !cancel_;
}

// Reads one part through a page of its own, telling how far the file is
// read and asking for a stop after each read. False when a read failed (or
// the file was cut meanwhile) or the run was cancelled.
bool FilePipeline::ReadPart(Job& job, std::size_t part, CHECKSUMSTATE& state) {
    if (cancel_) return false;
    const PageBuffer pages(kLargeReadAhead);
    return ChecksumPart(job.file, job.size, part, job.kind, pages.Bytes(), state, [this, &job](std::size_t bytes) {
        std::lock_guard lock(mutex_);
        job.partBytesRead += bytes;
        return cancel_ ? HookAnswer::Stop : HookAnswer::Continue;
    });
}

// Notes a part's result; the worker that ends the file's last part joins
// the parts in order, closes the file and hands the result over.
void FilePipeline::EndPart(Job& job, std::size_t part, const CHECKSUMSTATE& state, bool whole) {
    HFILE file = HFILE_ERROR;
    {
        std::lock_guard lock(mutex_);
        job.parts[part] = state;
        job.partFailed = job.partFailed || !whole;
        if (--job.partsLeft > 0 || cancel_) return;
        if (job.partFailed) {
            job.result = {FileOutcome::ReadFailed, {}};
        } else {
            job.result = {FileOutcome::Whole, JoinedText(job.parts, job.size)};
        }
        job.done = true;
        file = job.file;
        job.file = HFILE_ERROR;
    }
    _lclose(file);
    resultReady_.notify_all();
}

}  // namespace brivox::core_detail
