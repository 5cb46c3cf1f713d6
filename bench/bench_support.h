#pragma once

#include "core/job.h"
#include "core/job_run_state.h"
#include "transfer/file_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

// What both benchmarks share: a scratch folder under /tmp, shell tools timed beside the
// engine, best of a few rounds with the page cache warm and dirty pages flushed in between.
namespace bench {

namespace fs = std::filesystem;

class Scratch final {
public:
    Scratch()
    {
        std::string pattern = "/tmp/harbrook-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

inline void Shell(const std::string &command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

inline std::string Quoted(const fs::path &path)
{
    return "'" + path.string() + "'";
}

// A file of size bytes (whole MiB) that differ from position to position.
inline void WritePatternFile(const fs::path &file, std::size_t size)
{
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint32_t state = 12345;
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (auto &byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Seconds of the best of rounds runs; prepare runs untimed before each.
inline double BestSeconds(int rounds, const std::function<void()> &prepare,
                          const std::function<void()> &run)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        Shell("sync");
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
    }
    return best;
}

// A job whose settings the engine reads while copying: resume, no questions.
inline void InstallJob(CJob &job, const fs::path &saveFolder)
{
    job.m_settings.setSameFileMode(CDLValue::SameFileMode::Resume);
    job.m_settings.m_strSaveFolder = saveFolder.string();
    JobRunState.currentJob = &job;
}

inline long PeakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace bench
