#pragma once

#include "core/job.h"
#include "core/program_options.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The queue file's bytes: the jobs in row order, the default settings, autoShutdown and
// dropWindow. Pure byte work; reading and writing the file is the platform's queue store.

// What the user is told about a queue file that is not one.
inline constexpr const char *kQueueFormatErrorText = "檔案格式錯誤.";

struct QueueLoadResult {
    // Every job read completely, in file order (also when a fault followed them).
    std::vector<std::unique_ptr<CJob>> jobs;
    bool formatError = false;
    std::string errorDetail; // for logs and the CLI; the user sees "檔案格式錯誤."
};

// Bytes 0 and up. The default settings are written as they are; unlike a job's, the options'
// record is not reset in memory when inconsistent (it is const here).
std::vector<std::uint8_t> SerializeQueue(std::span<CJob *const> jobs,
                                         const ProgramOptionsRecord &options);

// Reads defaultSettings, autoShutdown and dropWindow into options as far as the file holds
// them; what was not reached keeps its value. A job stored running or retrying (or in a
// state that does not exist) loads paused. Empty bytes are an empty queue.
QueueLoadResult DeserializeQueue(std::span<const std::uint8_t> bytes,
                                 ProgramOptionsRecord &options);
