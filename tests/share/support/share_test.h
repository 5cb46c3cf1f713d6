#pragma once

#include "tests/share/support/cli_driver.h"
#include "tests/share/support/fixtures.h"
#include "tests/share/support/share_harness.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace sharetest {

// A test over the loopback share: a folder of its own for the queue file and the save
// folder, and a server that runs again after the test, whatever the test did to it.
class ShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_share = &Share();
        m_cli.emplace(m_dir.path(), m_share->mountRoot());
    }

    void TearDown() override
    {
        if (m_share && !m_share->serverRuns())
            m_share->startServer();
    }

    ShareHarness &share() { return *m_share; }
    const CliDriver &cli() const { return *m_cli; }
    std::filesystem::path remote(const std::string &belowExport) const
    {
        return m_share->exportRoot() / belowExport;
    }
    std::filesystem::path local(const std::string &name) const
    {
        return m_cli->saveFolder() / name;
    }

    // Waits until the local file holds at least bytes, while the run goes on.
    static bool waitForLocalBytes(const std::filesystem::path &file, std::uint64_t bytes,
                                  testsupport::ChildProcess &run)
    {
        return testsupport::WaitUntil([&] { return FileSizeOr0(file) >= bytes || !run.running(); },
                                      std::chrono::seconds(120))
               && FileSizeOr0(file) >= bytes;
    }

    static std::string describe(testsupport::ChildProcess &run)
    {
        return "harbrook-cli printed:\n" + run.output() + "\nand on stderr:\n" + run.errors();
    }

private:
    testsupport::TempDir m_dir;
    ShareHarness *m_share = nullptr;
    std::optional<CliDriver> m_cli;
};

} // namespace sharetest
