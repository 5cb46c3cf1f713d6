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

struct QueueLoadResult {
    // Every job read completely, in file order (also when a fault followed them).
    std::vector<std::unique_ptr<CJob>> jobs;
    bool formatError = false;
    std::string errorDetail; // for logs and the CLI; the user sees "檔案格式錯誤."
};

std::vector<std::uint8_t> SerializeQueue(std::span<CJob *const> jobs,
                                         const ProgramOptionsRecord &options);

// Reads defaultSettings, autoShutdown and dropWindow into options as far as the file holds
// them; what was not reached keeps its value. A job stored running or retrying loads paused.
QueueLoadResult DeserializeQueue(std::span<const std::uint8_t> bytes,
                                 ProgramOptionsRecord &options);
