// Saves and loads a queue of 100,000 jobs, in memory and through the queue store, and prints
// the times. A queue this long is far beyond use; it shows the cost per job.
#include "core/queue_file.h"
#include "platform/queue_store.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds a repeatable mix of ASCII and Chinese text, with an emoji path in every hundredth job.
// For 100,000 jobs that makes 201,000 items: two for each job and 1,000 extra.
std::vector<std::unique_ptr<CJob>> makeJobs(int count)
{
    std::vector<std::unique_ptr<CJob>> jobs;
    jobs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto job = std::make_unique<CJob>();
        const std::string host = "PC" + std::to_string(i % 50);
        // Every tenth job is labelled as the local computer, yet its item paths still use the host
        // name: job 10 has paths under PC10.
        job->SetComputer(i % 10 == 0 ? "本地電腦" : host);
        job->m_settings.m_strSaveFolder = "/home/user/下載/job" + std::to_string(i);
        job->AddItem("\\\\" + host + "\\share\\folder " + std::to_string(i) + "\\file.bin");
        job->AddItem("\\\\" + host + "\\share\\資料夾\\報告" + std::to_string(i) + ".doc");
        if (i % 100 == 0)
            job->AddItem("\\\\" + host + "\\share\\photo 😀 " + std::to_string(i));
        jobs.push_back(std::move(job));
    }
    return jobs;
}

} // namespace

int main()
{
    constexpr int kJobs = 100000;
    const auto jobs = makeJobs(kJobs);
    // Plain pointers for the queue functions; the jobs vector keeps ownership and must outlive
    // them.
    std::vector<CJob *> pointers;
    for (const auto &job : jobs)
        pointers.push_back(job.get());
    ProgramOptionsRecord options;

    auto start = Clock::now();
    const std::vector<std::uint8_t> bytes = SerializeQueue(pointers, options);
    const double serializeMs = millisecondsSince(start);

    start = Clock::now();
    // A separate record, so that loading cannot change the options that the file save below
    // writes.
    ProgramOptionsRecord loadedOptions;
    const QueueLoadResult loaded = DeserializeQueue(bytes, loadedOptions);
    const double deserializeMs = millisecondsSince(start);
    // Compares only the number of jobs, not their contents, and stops before any file is touched.
    if (loaded.formatError || loaded.jobs.size() != jobs.size()) {
        std::fprintf(stderr, "load failed: %s\n", loaded.errorDetail.c_str());
        return 1;
    }

    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("harbrook-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Harb.tlx").string();
    start = Clock::now();
    const bool saved = platform::SaveQueueFile(path, pointers, options);
    const double saveMs = millisecondsSince(start);
    start = Clock::now();
    ProgramOptionsRecord fileOptions;
    const platform::QueueFileLoad fromFile = platform::LoadQueueFile(path, fileOptions);
    const double loadMs = millisecondsSince(start);
    // Removed before the results are checked, so the early return below leaves no folder behind.
    std::filesystem::remove_all(folder);
    // The save result is tested only here, after the load was timed; either a failed save or a
    // wrong job count ends the run without printing times.
    if (!saved || fromFile.result.jobs.size() != jobs.size()) {
        std::fprintf(stderr, "file round trip failed\n");
        return 1;
    }

    std::printf("queue of %d jobs: %zu bytes\n", kJobs, bytes.size());
    std::printf("  serialize   %8.1f ms\n", serializeMs);
    std::printf("  deserialize %8.1f ms\n", deserializeMs);
    std::printf("  save file   %8.1f ms (temporary file, fsync, rename)\n", saveMs);
    std::printf("  load file   %8.1f ms\n", loadMs);
    return 0;
}
