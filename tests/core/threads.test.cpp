// SPDX-License-Identifier: MIT
// Runs with files checksummed ahead on several threads against the same runs
// on the calling thread: the key file, the errors file, the events and the
// outcome must be the same bytes and the same order, stops included.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/core_fixture.h"

namespace brivox::test {
namespace {

using ThreadsCoreTest = CoreTest;

// The run's worker threads still alive in this process, by the name they
// give themselves; other threads (a sanitizer's, say) are not counted.
std::size_t WorkerCount() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "brivox-worker";
    }
    return count;
}

// The worker count once it has come down to none, or as it stands after 30
// seconds: a joined thread can stay listed for a moment while the kernel
// finishes its exit, but a worker the run never joined stays for good.
std::size_t WorkersLeft() {
    std::size_t count = WorkerCount();
    for (int i = 0; i < 3000 && count != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = WorkerCount();
    }
    return count;
}

// About 200 files of varied sizes (0 bytes to 300 KiB, across read buffers
// and runs) in nested subdirectories, with a few names the runs fail on.
void MakeBigTree(const CoreTest& t) {
    for (int i = 0; i < 200; ++i) {
        const std::string dir = i % 3 == 0 ? "" : "d" + std::to_string(i % 7) + "/" + (i % 2 ? "e/" : "");
        std::size_t size = static_cast<std::size_t>(i * 131 % 4099);
        if (i % 37 == 0) size = 300 * 1024 + static_cast<std::size_t>(i);
        std::string bytes(size, '\0');
        for (std::size_t b = 0; b < size; ++b) bytes[b] = static_cast<char>((b * 7 + static_cast<std::size_t>(i)) % 251);
        t.Write(dir + "F" + std::to_string(i) + ".BIN", bytes);
    }
}

struct RunRecord {
    RunOutcome outcome;
    std::vector<std::string> transcript;
    std::string output;  // the key file (Generate) or errors file (Verify)
};

// Runs `request` once per thread count with fresh events and output, and
// expects the same record from each.
class Twins {
public:
    Twins(ThreadsCoreTest& test, RunRequest request) : test_(test), request_(std::move(request)) {}
    std::function<void(RecordingEvents&)> script = [](RecordingEvents&) {};
    std::string keyBefore;  // Generate: the key file's bytes before each run; empty: no key file

    RunRecord RunWith(unsigned threads) {
        std::filesystem::remove(request_.keyPath);
        std::filesystem::remove(request_.errorsPath);
        if (!keyBefore.empty()) WriteFile(request_.keyPath, keyBefore);
        test_.events = RecordingEvents{};
        script(test_.events);
        RunRequest request = request_;
        request.threads = threads;
        RunRecord record;
        record.outcome = test_.Run(request);
        EXPECT_EQ(WorkersLeft(), 0u) << "a worker outlived the run";
        record.transcript = test_.events.transcript;
        record.output = ReadFile(request.mode == RunMode::Generate ? request.keyPath : request.errorsPath);
        return record;
    }

    void ExpectSame() {
        const RunRecord one = RunWith(1);
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(threads);
            const RunRecord many = RunWith(threads);
            EXPECT_EQ(many.outcome.kind, one.outcome.kind);
            EXPECT_EQ(many.outcome.unreadFiles, one.outcome.unreadFiles);
            EXPECT_EQ(many.outcome.errors, one.outcome.errors);
            EXPECT_EQ(many.outcome.filesChecked, one.outcome.filesChecked);
            EXPECT_EQ(many.transcript, one.transcript);
            EXPECT_EQ(many.output, one.output);
        }
    }

private:
    ThreadsCoreTest& test_;
    RunRequest request_;
};

TEST_F(ThreadsCoreTest, GenerateWritesTheSameKeyFile) {
    MakeBigTree(*this);
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("F40.BIN") || path.ends_with("F74.BIN"); },
                           100);
    SetOpenFaultForTesting([](std::string_view path) { return path.ends_with("F41.BIN"); });
    struct Case {
        const char* what;
        int method;
        bool keyInTree;       // the key file is in the walked tree and never checksummed
        std::string stopIn;   // KeepGoing answers false in this file (a large one)
    } cases[] = {
        {"MD5", kMd5Method, false, ""},
        {"CRC-32, key file in the tree", kCrc32Method, true, ""},
        {"MD5, stopped in a large file", kMd5Method, false, "F111.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest request = GenerateRequest(c.method);
        request.includeSubdirs = true;
        if (c.keyInTree) request.keyPath = Data() + "d1/K.KEY";
        Twins twins(*this, request);
        twins.script = [&c](RecordingEvents& e) { e.stopInFile = c.stopIn; };
        twins.ExpectSame();
        if (!c.stopIn.empty()) {
            const RunRecord stopped = twins.RunWith(4);
            EXPECT_EQ(stopped.outcome.kind, OutcomeKind::Stopped);
            EXPECT_EQ(stopped.transcript.back(), "file " + c.stopIn);
            EXPECT_EQ(stopped.output.find("F112.BIN"), std::string::npos);
        }
    }
}

TEST_F(ThreadsCoreTest, VerifyReportsTheSameInTheSameOrder) {
    MakeBigTree(*this);
    // A key file of two runs, CRC-32 then MD5, so the kind changes mid-file,
    // then failures of every kind on the disk.
    RunRequest generate = GenerateRequest(kCrc32Method);
    generate.includeSubdirs = true;
    generate.threads = 1;
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    generate.method = kMd5Method;
    ASSERT_EQ(Run(generate).kind, OutcomeKind::Finished);
    Write("F3.BIN", "changed");
    Write("d2/F2.BIN", "");
    std::filesystem::remove(Data() + "d4/F4.BIN");
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("F74.BIN"); }, 4096);

    struct Case {
        const char* what;
        std::deque<PauseAnswer> answers;
        bool newFiles;
    } cases[] = {
        {"every pause answered Next", {}, false},
        {"Finish at the third pause, with new files", {PauseAnswer::Next, PauseAnswer::Next, PauseAnswer::Finish}, true},
        {"Cancel at the fourth pause", {PauseAnswer::Next, PauseAnswer::Next, PauseAnswer::Next, PauseAnswer::Cancel}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest request = VerifyRequest();
        request.reportNewFiles = c.newFiles;
        request.includeSubdirs = true;
        if (c.newFiles) Write("d5/NEW.TXT", "new");
        Twins twins(*this, request);
        twins.script = [&c](RecordingEvents& e) { e.pauseAnswers = c.answers; };
        twins.ExpectSame();
        if (c.newFiles) std::filesystem::remove(Data() + "d5/NEW.TXT");
    }
}

// A slow disk: each read of the slow file waits until the run has asked its
// events to go on since the file's previous read, as a front end pumping
// its messages would see it. The run answers stop after two reads; from
// then on each read takes 50 ms, as the run no longer asks. A run that asks
// only between files would leave reads waiting out the timeout; a run whose
// workers go on after a stop would read on through the whole file. A run
// that asks between reads and stops its workers at once ends within a read
// or two, whatever the size of the file. No clock is measured: the wait is
// a handshake, and its timeout only keeps a broken run from hanging.
class SlowDiskEvents : public RecordingEvents {
public:
    bool KeepGoing() override {
        bool goOn = true;
        {
            std::lock_guard lock(mutex_);
            ++asked_;
            goOn = readsSoFar_ < kStopAfterReads;
            stopped_ = stopped_ || !goOn;
        }
        askedAgain_.notify_all();
        return goOn;
    }
    // The seam, on the reading thread, before each read of the slow file.
    void BeforeSlowRead() {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            ++readsSoFar_;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
        }
        const auto askedAgain = [this] { return stopped_ || asked_ > askedAtRead_; };
        if (readsSoFar_ > 0 && !askedAgain_.wait_for(lock, std::chrono::seconds(5), askedAgain)) ++unaskedReads_;
        askedAtRead_ = asked_;
        ++readsSoFar_;
    }
    int Reads() {
        std::lock_guard lock(mutex_);
        return readsSoFar_;
    }
    int UnaskedReads() {
        std::lock_guard lock(mutex_);
        return unaskedReads_;
    }

private:
    static constexpr int kStopAfterReads = 2;
    std::mutex mutex_;
    std::condition_variable askedAgain_;
    long asked_ = 0, askedAtRead_ = 0;
    int readsSoFar_ = 0, unaskedReads_ = 0;
    bool stopped_ = false;
};

TEST_F(ThreadsCoreTest, AStopIsSeenBetweenTwoReadsOfASlowFile) {
    Write("A.TXT", "before");
    Write("BIG.BIN", std::string(4u << 20, 'x'));  // 32 reads of 128 KiB
    Write("Z.TXT", "after");
    struct Case {
        const char* what;
        unsigned threads;
        int method;
    } cases[] = {
        {"one thread, CRC-32", 1, kCrc32Method},
        {"two threads, CRC-32", 2, kCrc32Method},
        {"two threads, MD5 in lanes", 2, kMd5Method},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlowDiskEvents slow;
        SetSlowReadForTesting([&slow](std::string_view path) {
            if (path.ends_with("BIG.BIN")) slow.BeforeSlowRead();
        });
        RunRequest request = GenerateRequest(c.method);
        request.threads = c.threads;
        const RunOutcome outcome = RunCore(request, slow);
        SetSlowReadForTesting(nullptr);
        EXPECT_EQ(outcome.kind, OutcomeKind::Stopped);
        EXPECT_EQ(slow.UnaskedReads(), 0);
        EXPECT_LE(slow.Reads(), 4) << "the slow file was read on after the stop";
        EXPECT_EQ(std::ranges::find(slow.transcript, "file Z.TXT"), slow.transcript.end());
    }
}

// How far a file is read reaches the events on the run's own thread while
// the file is still being read, also when a worker reads it. Each read of
// the large file after its first waits until a figure between none and all
// of it has been told (a handshake; its ceiling only keeps a broken run from
// hanging).
class ProgressWatchingEvents : public RecordingEvents {
public:
    struct Told {
        std::thread::id thread;
        std::uint64_t done, total;
    };
    void FileProgress(std::uint64_t done, std::uint64_t total) override {
        {
            std::lock_guard lock(mutex_);
            told_.push_back({std::this_thread::get_id(), done, total});
            midway_ = midway_ || (done > 0 && done < total);
        }
        toldMore_.notify_all();
    }
    void BeforeSlowRead() {
        std::unique_lock lock(mutex_);
        if (readsSoFar_++ == 0 || gaveUp_) return;
        gaveUp_ = !toldMore_.wait_for(lock, std::chrono::seconds(30), [this] { return midway_; });
    }
    std::vector<Told> AllTold() {
        std::lock_guard lock(mutex_);
        return told_;
    }

private:
    std::mutex mutex_;
    std::condition_variable toldMore_;
    std::vector<Told> told_;
    bool midway_ = false;
    bool gaveUp_ = false;
    int readsSoFar_ = 0;
};

TEST_F(ThreadsCoreTest, HowFarAFileIsReadIsToldOnTheRunsThread) {
    constexpr std::uint64_t kBig = 4u << 20;
    Write("A.TXT", "before");
    Write("BIG.BIN", std::string(kBig, 'x'));
    struct Case {
        const char* what;
        RunMode mode;
        unsigned threads;
        int method;
    } cases[] = {
        {"Generate, one thread", RunMode::Generate, 1, kCrc32Method},
        {"Generate, two threads", RunMode::Generate, 2, kCrc32Method},
        {"Generate, two threads, MD5 in lanes", RunMode::Generate, 2, kMd5Method},
        {"Verify, two threads", RunMode::Verify, 2, kCrc32Method},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest request = GenerateRequest(c.method);
        request.options.overwriteKeyFile = true;
        request.threads = c.threads;
        if (c.mode == RunMode::Verify) {
            ASSERT_EQ(Run(request).kind, OutcomeKind::Finished);  // the key file to verify
            request = VerifyRequest();
            request.threads = c.threads;
        }
        ProgressWatchingEvents watching;
        SetSlowReadForTesting([&watching](std::string_view path) {
            if (path.ends_with("BIG.BIN")) watching.BeforeSlowRead();
        });
        const RunOutcome outcome = RunCore(request, watching);
        SetSlowReadForTesting(nullptr);
        EXPECT_EQ(outcome.kind, OutcomeKind::Finished);

        std::uint64_t last = 0;
        bool midway = false;
        for (const auto& told : watching.AllTold()) {
            EXPECT_EQ(told.thread, std::this_thread::get_id());
            if (told.total != kBig) continue;  // A.TXT, read at once
            EXPECT_GT(told.done, last);
            EXPECT_LE(told.done, kBig);
            midway = midway || told.done < kBig;
            last = told.done;
        }
        EXPECT_TRUE(midway);
    }
}

// A sparse file's holes are not read, on one thread, in the lanes and in
// parts: its line carries the checksum of a file of the same bytes without
// holes (holes at the start, the middle and the end, a part boundary inside
// one), and the key file is the same whatever the threads.
TEST_F(ThreadsCoreTest, ASparseFileGetsTheChecksumOfItsBytes) {
    constexpr std::uint64_t kMiB = 1 << 20;
    const std::uint64_t size = 9 * kMiB + 3;
    const std::pair<std::uint64_t, std::uint64_t> data[] = {{2 * kMiB + 11, 5000}, {6 * kMiB - 100, 70000}};
    std::string bytes(size, '\0');
    {
        std::ofstream sparse(Data() + "SPARSE.BIN", std::ios::binary);
        for (const auto& [at, length] : data) {
            for (std::uint64_t p = at; p < at + length; ++p) bytes[p] = static_cast<char>(p % 253 + 1);
            sparse.seekp(static_cast<std::streamoff>(at));
            sparse.write(bytes.data() + at, static_cast<std::streamsize>(length));
        }
    }
    std::filesystem::resize_file(Data() + "SPARSE.BIN", size);
    Write("DENSE.BIN", bytes);
    auto checksumOf = [](const std::string& keyFile, const std::string& name) {
        const std::size_t at = keyFile.find("\t" + name + "\t\t");
        if (at == std::string::npos) return std::string("(no line)");
        const std::size_t from = at + name.size() + 3;
        return keyFile.substr(from, keyFile.find('\r', from) - from);
    };
    for (int method : {kCrc32Method, kSum16Method, kMd5Method, 16 /* ZModem */}) {
        SCOPED_TRACE(method);
        Twins twins(*this, GenerateRequest(method));
        twins.ExpectSame();
        for (unsigned threads : {1u, 4u}) {
            const std::string keyFile = twins.RunWith(threads).output;
            EXPECT_EQ(checksumOf(keyFile, "SPARSE.BIN"), checksumOf(keyFile, "DENSE.BIN")) << threads << " threads";
        }
    }
}

// Large files are read in parts by every worker and joined: the key file
// is the same for any number of threads, for every kind that can be joined
// (and MD5, read in one stream), with a part that fails to read failing its
// file, and a stop in the middle of a large file stopping the run.
TEST_F(ThreadsCoreTest, LargeFilesReadInPartsGiveTheSameKeyFile) {
    const std::size_t sizes[] = {(8u << 20) + 77, 20u << 20, (9u << 20) + 64, 300};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string bytes(sizes[i], '\0');
        for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 13 + b / 4093 + i) % 253);
        Write("L" + std::to_string(i) + ".BIN", bytes);
    }
    // L2 fails to read from 8.5 MiB on: in the middle of one of its parts.
    SetReadFaultForTesting([](std::string_view path) { return path.ends_with("L2.BIN"); }, (17u << 19));
    for (int method : {kCrc32Method, kSum16Method, kMd5Method, 16 /* ZModem */, 3 /* CRC-16 */}) {
        SCOPED_TRACE(method);
        Twins twins(*this, GenerateRequest(method));
        twins.ExpectSame();
        const RunRecord record = twins.RunWith(4);
        EXPECT_EQ(record.outcome.unreadFiles, 1u);
        EXPECT_EQ(record.output.find("L2.BIN"), std::string::npos);
    }
    Twins stopped(*this, GenerateRequest(kCrc32Method));
    stopped.script = [](RecordingEvents& e) { e.stopInFile = "L1.BIN"; };
    const RunRecord record = stopped.RunWith(4);
    EXPECT_EQ(record.outcome.kind, OutcomeKind::Stopped);
    EXPECT_EQ(record.transcript.back(), "file L1.BIN");
    EXPECT_EQ(WorkersLeft(), 0u);
}

// Two different runs at once in one process, each on its own thread: an MD5
// Generate and a Verify of a CRC-32 key file over the same tree. Each must
// give what it gives alone: the run's method, reader and lists are its own.
using ConcurrentRunsTest = CoreThreadsTest;

TEST_P(ConcurrentRunsTest, TwoRunsAtOnceGiveWhatEachGivesAlone) {
    MakeBigTree(*this);
    RunRequest generate = GenerateRequest(kMd5Method);
    generate.includeSubdirs = true;
    RunRequest verify = GenerateRequest(kCrc32Method);
    verify.includeSubdirs = true;
    verify.keyPath = Keys() + "CRC.KEY";
    ASSERT_EQ(Run(verify).kind, OutcomeKind::Finished);
    // One checksum changed, so the Verify pauses and writes a report.
    std::string key = ReadFile(verify.keyPath);
    const std::size_t line = key.find("\tF3.BIN\t\t");
    ASSERT_NE(line, std::string::npos);
    char& digit = key[line + 9];  // the checksum's first digit
    digit = digit == '0' ? '1' : '0';
    WriteFile(verify.keyPath, key);
    verify.mode = RunMode::Verify;
    verify.include = {};
    verify.errorsPath = dir / "CRC.ERR";

    auto run = [](const RunRequest& request) {
        RunRecord record;
        RecordingEvents events;
        record.outcome = RunCore(request, events);
        record.transcript = events.transcript;
        record.output = ReadFile(request.mode == RunMode::Generate ? request.keyPath : request.errorsPath);
        return record;
    };
    const RunRecord generateAlone = run(generate);
    const RunRecord verifyAlone = run(verify);
    ASSERT_EQ(verifyAlone.outcome.errors, 1u);
    std::filesystem::remove(generate.keyPath);
    std::filesystem::remove(verify.errorsPath);

    RunRecord generateBeside;
    std::thread other([&] { generateBeside = run(generate); });
    const RunRecord verifyBeside = run(verify);
    other.join();

    using Pair = std::pair<const RunRecord*, const RunRecord*>;
    for (const auto& [alone, beside] : {Pair{&generateAlone, &generateBeside}, Pair{&verifyAlone, &verifyBeside}}) {
        EXPECT_EQ(beside->outcome.kind, alone->outcome.kind);
        EXPECT_EQ(beside->outcome.errors, alone->outcome.errors);
        EXPECT_EQ(beside->transcript, alone->transcript);
        EXPECT_EQ(beside->output, alone->output);
    }
}
BRIVOX_ON_ONE_AND_FOUR_THREADS(ConcurrentRunsTest);

}  // namespace
}  // namespace brivox::test
