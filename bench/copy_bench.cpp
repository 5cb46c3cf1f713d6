// One 1 GiB file, local to local with a warm cache: the engine beside dd bs=4096 and cp.
#include "bench/bench_support.h"

#include <fstream>

using namespace bench;

int main()
{
    constexpr std::size_t kSize = 1ull << 30;
    constexpr int kRounds = 3;
    Scratch scratch;
    const fs::path source = scratch.path() / "source.bin";
    WritePatternFile(source, kSize);
    // Reads the whole source once so that the first round also finds it in the page cache.
    Shell("cat " + Quoted(source) + " > /dev/null");

    const fs::path engineFolder = scratch.path() / "engine";
    fs::create_directory(engineFolder);
    const fs::path target = scratch.path() / "target.bin";
    // Runs untimed before every round, so each copy starts without a target; a leftover could be
    // resumed instead of copied. Removing a file that does not exist is no error.
    const auto removeTargets = [&] {
        fs::remove(target);
        fs::remove(engineFolder / "source.bin");
    };

    CJob job;
    InstallJob(job, engineFolder);
    // The peak never falls, so the later reading shows growth only where the engine's copies
    // exceed the peak reached so far.
    const long rssBefore = PeakRssKiB();
    const double engine = BestSeconds(kRounds, removeTargets, [&] {
        CFileTransfer transfer;
        transfer.SetPaths(source.string(), engineFolder.string());
        if (!transfer.TransferItem())
            throw std::runtime_error("engine copy failed: " + JobRunState.statusText.get());
    });
    const long rssAfter = PeakRssKiB();
    // The dd and cp times include starting a shell and the tool, which the engine's time does not.
    const double dd = BestSeconds(kRounds, removeTargets, [&] {
        Shell("dd if=" + Quoted(source) + " of=" + Quoted(target) + " bs=4096 status=none");
    });
    const double cp = BestSeconds(kRounds, removeTargets,
                                  [&] { Shell("cp " + Quoted(source) + " " + Quoted(target)); });

    // Decimal megabytes: 1 GiB is 1073.7 MB, so 0.5 s gives about 2147.5 MB/s.
    const auto mbps = [&](double seconds) {
        return kSize / 1e6 / seconds;
    };
    std::printf("1 GiB file, warm cache, best of %d\n", kRounds);
    std::printf("  engine        %8.1f MB/s  (%.2f s)\n", mbps(engine), engine);
    std::printf("  dd bs=4096    %8.1f MB/s  (%.2f s)\n", mbps(dd), dd);
    std::printf("  cp            %8.1f MB/s  (%.2f s)\n", mbps(cp), cp);
    // Time over time, so above 1 the engine is faster: dd at 1.0 s against 0.5 s prints 2.00.
    std::printf("  engine / dd   %8.2f x\n", dd / engine);
    std::printf("  engine / cp   %8.2f x\n", cp / engine);
    std::printf("  peak RSS      %ld KiB before the engine's copies, %ld KiB after\n", rssBefore,
                rssAfter);
    // The global points at a local job, so it is cleared before that job goes out of scope.
    JobRunState.currentJob = nullptr;
    return 0;
}
