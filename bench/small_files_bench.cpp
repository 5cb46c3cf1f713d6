// 10,000 files of 4 KiB in 100 folders: the engine's folder expansion beside cp -r.
#include "bench/bench_support.h"
#include "platform/share_map.h"

#include <fstream>

using namespace bench;

int main()
{
    constexpr int kFolders = 100;
    constexpr int kFilesPerFolder = 100;
    constexpr int kFiles = kFolders * kFilesPerFolder;
    constexpr int kRounds = 3;
    Scratch scratch;
    // The source doubles as a share root: \\BENCH\source\tree names the same tree.
    const fs::path tree = scratch.path() / "bench" / "source" / "tree";
    std::string content(4096, '\0');
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path dir = tree / ("d" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            // Each file starts at its own offset in a byte ramp that the cast wraps at 256. Folder
            // 2, file 3 starts at 2 * 31 + 3 * 7 = 83, and its byte 200 is 283 - 256 = 27.
            for (std::size_t i = 0; i < content.size(); ++i)
                content[i] = static_cast<char>(folder * 31 + file * 7 + i);
            std::ofstream(dir / ("f" + std::to_string(file) + ".bin"), std::ios::binary)
                .write(content.data(), static_cast<std::streamsize>(content.size()));
        }
    }
    // Reads every source file once before any timing, so the first measurement does not pay for
    // disk reads that the later ones avoid. The wildcards stay outside Quoted so that the shell
    // expands them.
    Shell("cat " + Quoted(tree) + "/*/* > /dev/null");

    const fs::path engineFolder = scratch.path() / "engine";
    const fs::path cpFolder = scratch.path() / "cp";
    // Empties both destinations, so no copy meets files left by an earlier one. remove_all accepts
    // a missing folder, which lets the first call work before either folder exists.
    const auto clean = [&] {
        fs::remove_all(engineFolder);
        fs::remove_all(cpFolder);
        fs::create_directory(engineFolder);
        fs::create_directory(cpFolder);
    };

    CJob job;
    InstallJob(job, engineFolder);
    const long rssBefore = PeakRssKiB();
    const double engine = BestSeconds(kRounds, clean, [&] {
        CFileTransfer transfer;
        transfer.SetPaths(tree.string(), engineFolder.string());
        // A failed copy ends the benchmark with an exception, since the time of a partial copy
        // would look like a fast result.
        if (!transfer.TransferItem())
            throw std::runtime_error("engine copy failed: " + JobRunState.statusText.get());
    });
    platform::SetShareRoot(scratch.path().string());
    const double throughShare = BestSeconds(kRounds, clean, [&] {
        CFileTransfer transfer;
        transfer.SetPaths(R"(\\BENCH\source\tree)", engineFolder.string());
        if (!transfer.TransferItem())
            throw std::runtime_error("engine copy failed: " + JobRunState.statusText.get());
    });
    // Read before the cp rounds, so the two readings bracket just the engine's measurements.
    const long rssAfter = PeakRssKiB();
    const double cp = BestSeconds(kRounds, clean,
                                  [&] { Shell("cp -r " + Quoted(tree) + " " + Quoted(cpFolder)); });

    std::printf("%d files of 4 KiB in %d folders, warm cache, best of %d\n", kFiles, kFolders,
                kRounds);
    std::printf("  engine        %8.0f files/s  (%.2f s)\n", kFiles / engine, engine);
    std::printf("  engine, share %8.0f files/s  (%.2f s, \\\\BENCH\\source\\tree)\n",
                kFiles / throughShare, throughShare);
    std::printf("  cp -r         %8.0f files/s  (%.2f s)\n", kFiles / cp, cp);
    // The files/s ratio reduces to the inverse ratio of the times, as kFiles cancels out. With 2 s
    // for the engine and 1 s for cp it prints 0.50; above 1 the engine is faster.
    std::printf("  engine / cp   %8.2f x\n", cp / engine);
    std::printf("  peak RSS      %ld KiB before the engine's copies, %ld KiB after\n", rssBefore,
                rssAfter);
    // job is a local of main, so the shared state must let go of its address before main returns.
    JobRunState.currentJob = nullptr;
    return 0;
}
