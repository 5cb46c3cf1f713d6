#pragma once

#include "core/job.h"
#include "core/job_run_state.h"
#include "platform/share_map.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/run_state.h"
#include "tests/support/test_env.h"
#include "tests/transfer/recording_events.h"
#include "transfer/file_transfer.h"
#include "transfer/job_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

// Bytes that differ from position to position (and between seeds), so that a misplaced or
// mixed chunk shows.
inline std::string Pattern(std::size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Compares file contents without printing megabytes of bytes when they differ.
inline ::testing::AssertionResult SameBytes(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << "size " << actual.size() << " instead of " << expected.size()
           << ", first difference at offset " << (mismatch.first - actual.begin());
}

using SameFileMode = CDLValue::SameFileMode;

// A temporary "share" folder and save folder, a fresh run state with the recording job list,
// and a current job whose settings the test chooses. The file system is the real one behind
// the fault seam.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetRunState();
        JobRunState.jobView = &events;
        JobRunState.currentJob = &job;
        SetMode(SameFileMode::Resume);
        job.m_settings.m_strSaveFolder = save.path().string();
    }
    void TearDown() override
    {
        JoinRunnerThreads();
        testsupport::resetRunState();
        JobRunState.jobView = nullptr;
        platform::SetShareRoot("");
    }

    void SetMode(SameFileMode mode) { job.m_settings.setSameFileMode(mode); }

    std::string remote(const std::string &name) const { return (share / name).string(); }
    std::filesystem::path local(const std::string &name) const { return save / name; }

    // Copies one remote file into the save folder, as a file item's transfer does.
    bool Copy(const std::string &remotePath)
    {
        CFileTransfer transfer(faults);
        transfer.SetPaths(remotePath, save.path().string());
        return transfer.EnterSaveFolder() && transfer.CopyRemoteFile(remotePath);
    }
    bool Transfer(const std::string &item)
    {
        CFileTransfer transfer(faults);
        transfer.SetPaths(item, save.path().string());
        return transfer.TransferItem();
    }

    std::string status() const { return JobRunState.statusText.get(); }

    testsupport::TempDir share;
    testsupport::TempDir save;
    RecordingEvents events;
    CJob job;
    testsupport::FaultyFileSystem faults;
};
