// SPDX-License-Identifier: MIT
// Runs of the run core over small trees, with events that write down what
// the run told and asked as one transcript, and answer from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/core.h"
#include "os/files.h"
#include "support/tempdir.h"

namespace brivox::test {

inline constexpr std::string_view kKeyHeader = "Brivox v1.0 -- KeyFile\r\n\r\n";
inline constexpr std::string_view kErrorsHeader = "Brivox v1.0  --  Errors File\r\n";

// Method indices in list order.
inline constexpr int kSum16Method = 1;
inline constexpr int kCrc32Method = 4;
inline constexpr int kMd5Method = 15;

// Events that note every call as one line of `transcript` and answer pauses,
// questions and the per-piece hook as the test scripts them.
class RecordingEvents : public RunEvents {
public:
    std::vector<std::string> transcript;
    std::deque<PauseAnswer> pauseAnswers;  // empty: Next
    ReplaceAnswer replaceAnswer = ReplaceAnswer::Stop;
    bool cancelOptions = false;
    GenerateOptions chosenOptions;
    bool chooseOptions = false;  // answer the options question with chosenOptions
    std::string stopInFile;      // KeepGoing answers false while this file is read

    void Started(bool displayMode, bool wide) override {
        Note(std::string("started") + (displayMode ? " display" : "") + (wide ? " wide" : ""));
    }
    void DirectoryEntered(std::string_view directory) override { Note("dir " + std::string(directory)); }
    void FileStarted(std::string_view name) override {
        current_ = name;
        Note("file " + std::string(name));
    }
    bool KeepGoing() override { return stopInFile.empty() || current_ != stopInFile; }
    PauseAnswer ShowChecksum(std::string_view checksum) override {
        Note("show " + std::string(checksum));
        return NextAnswer();
    }
    void NotRecorded(std::string_view path, FileProblem problem) override {
        Note("unread " + std::string(path) + ": " + std::string(ProblemText(problem)));
    }
    void FileResult(const VerifiedFile& file) override {
        std::string text(file.result == FileProblem::None ? "Passed" : ProblemText(file.result));
        if (!file.movedTo.empty()) text += " " + std::string(file.movedTo);
        Note("verified " + std::string(file.directory) + std::string(file.name) + ": " + text);
    }
    PauseAnswer PauseAtFailure() override {
        Note("pause");
        return NextAnswer();
    }
    ReplaceAnswer ConfirmReplaceNotKeyFile() override {
        Note("not a key file?");
        return replaceAnswer;
    }
    bool ChooseGenerateOptions(GenerateOptions& options) override {
        Note("options?");
        if (chooseOptions) options = chosenOptions;
        return !cancelOptions;
    }

private:
    void Note(std::string line) { transcript.push_back(std::move(line)); }
    PauseAnswer NextAnswer() {
        if (pauseAnswers.empty()) return PauseAnswer::Next;
        PauseAnswer answer = pauseAnswers.front();
        pauseAnswers.pop_front();
        return answer;
    }
    std::string current_;
};

// A tree under data/, key files under keys/.
class CoreTest : public ::testing::Test {
public:
    void SetUp() override {
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(Keys());
    }
    void TearDown() override {
        SetOpenFaultForTesting(nullptr);
        SetReadFaultForTesting(nullptr);
        SetWriteFaultForTesting(nullptr);
        SetSlowReadForTesting(nullptr);
    }

    std::string Data() const { return dir / "data/"; }
    std::string Keys() const { return dir / "keys/"; }
    void Write(const std::string& relative, std::string_view bytes) const { WriteFile(Data() + relative, bytes); }

    // A Generate request for data/ into keys/K.KEY with every file included.
    RunRequest GenerateRequest(int method = kCrc32Method) const {
        RunRequest request;
        request.mode = RunMode::Generate;
        request.directory = Data();
        request.method = method;
        AddPattern(request.include, "*.*");
        request.useKeyFile = true;
        request.keyPath = Keys() + "K.KEY";
        request.errorsPath = dir / "BRIVOX.ERR";
        request.threads = threads;
        return request;
    }
    RunRequest VerifyRequest() const {
        RunRequest request = GenerateRequest();
        request.mode = RunMode::Verify;
        request.include = {};
        return request;
    }

    RunOutcome Run(const RunRequest& request) { return RunCore(request, events); }

    TempDir dir;
    RecordingEvents events;
    unsigned threads = 0;  // of the requests above: 0 is one per core
};

// The same tests on the run's own thread and with four workers ahead of it,
// so that both paths are taken whatever the machine's core count.
class CoreThreadsTest : public CoreTest, public ::testing::WithParamInterface<unsigned> {
public:
    void SetUp() override {
        CoreTest::SetUp();
        threads = GetParam();
    }
};

inline std::string ThreadsName(const ::testing::TestParamInfo<unsigned>& info) {
    return info.param == 1 ? "OneThread" : std::to_string(info.param) + "Threads";
}
#define BRIVOX_ON_ONE_AND_FOUR_THREADS(suite) \
    INSTANTIATE_TEST_SUITE_P(Threads, suite, ::testing::Values(1u, 4u), ::brivox::test::ThreadsName)

}  // namespace brivox::test
