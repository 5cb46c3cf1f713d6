// A 1 GiB job run in the window (offscreen): the queue file holds one paused job, the program
// starts on it as a user's start does, and the job list's schedule command starts it through
// the scheduler and a real runner thread. Prints how long the copy took, the CPU seconds the
// UI thread used meanwhile and the longest stall of its event loop (how late a 5 ms timer
// fired at worst).
//   window_bench [SIZE_MIB]
#include "app/harbrook_app.h"
#include "bench/bench_support.h"
#include "ui/models/job_schedule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::Quoted;
using bench::Shell;
using bench::WritePatternFile;

namespace {

double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The program's own folders, the power-off command and the display are the bench's.
void IsolateFrom(const fs::path &home)
{
    for (const char *sub : {"config", "data", "cache", "state", "runtime"})
        fs::create_directories(home / sub);
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::setenv("HARBROOK_POWEROFF_COMMAND", "true", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t sizeMiB = argc > 1 ? std::stoul(argv[1]) : 1024;
    const std::size_t size = sizeMiB << 20;
    char pattern[] = "/tmp/harbrook-window-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path scratch = pattern;
    IsolateFrom(scratch / "home");
    const fs::path source = scratch / "source.bin";
    const fs::path save = scratch / "save";
    const fs::path queue = scratch / "queue.tlx";
    fs::create_directory(save);
    WritePatternFile(source, size);
    Shell("cat " + Quoted(source) + " > /dev/null");
    const std::string cli = HARBROOK_CLI_PATH;
    Shell(cli + " add " + Quoted(queue) + " --save " + Quoted(save) + " --overwrite "
          + Quoted(source) + " > /dev/null");
    Shell(cli + " pause " + Quoted(queue) + " 1 > /dev/null");
    Shell("sync");

    double seconds = 0;
    double uiCpu = 0;
    qint64 longestStallMs = 0;
    {
        QApplication application(argc, argv);
        CHarbrookApp harbrook;
        if (!harbrook.InitInstance({QString::fromStdString(queue.string())}))
            return 1;
        CJobSchedule &jobs = *harbrook.jobList();

        constexpr int kTickMs = 5;
        QElapsedTimer sinceTick;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestStallMs = std::max(longestStallMs, sinceTick.restart() - kTickMs);
        });
        QObject::connect(&jobs, &CJobSchedule::jobEnded, &application, [&] {
            ticks.stop();
            // exit, not quit: Qt 6's quit first asks every window to close, which the main
            // frame answers with its own close path.
            QTimer::singleShot(0, &application, [] { QCoreApplication::exit(0); });
        });

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        sinceTick.start();
        ticks.start(kTickMs);
        jobs.OnScheduleJob(0);
        QApplication::exec();
        uiCpu = ThreadCpuSeconds() - cpuStart;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const bool whole =
        fs::exists(save / "source.bin") && fs::file_size(save / "source.bin") == size;
    const double gib = static_cast<double>(size) / (1ull << 30);
    std::printf("%zu MiB job in the window (offscreen), started by the schedule command\n",
                sizeMiB);
    std::printf("  copy          %8.2f s (with the 300 ms pause after the job)%s\n", seconds,
                whole ? "" : "  INCOMPLETE");
    std::printf("  UI thread     %8.3f s CPU, %.3f s per GiB\n", uiCpu, uiCpu / gib);
    std::printf("  longest stall %8lld ms of the event loop\n",
                static_cast<long long>(longestStallMs));
    fs::remove_all(scratch);
    return whole ? 0 : 1;
}
