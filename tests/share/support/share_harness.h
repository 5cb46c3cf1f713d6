#pragma once

#include <filesystem>
#include <string>

namespace sharetest {

// The loopback share of tests/share/harness.sh, driven from a test program. Every step runs
// the script with a time limit and throws std::runtime_error with what it printed when it
// fails.
class ShareHarness final {
public:
    explicit ShareHarness(std::filesystem::path folder);

    void start();
    void stop();
    void stopServer();
    void startServer();
    // SIGSTOP and SIGCONT to smbd and its connection processes: a server that hangs.
    void freezeServer();
    void thawServer();
    bool serverRuns() const { return m_serverRuns && !m_frozen; }

    // The loopback address this share listens on (its own, see harness.sh).
    const std::string &address() const { return m_address; }
    // The password of the private share's user, who is the user of this process.
    const std::string &password() const { return m_password; }

    // The server's side of \\PC1\share: tests write their fixtures here.
    std::filesystem::path exportRoot() const { return m_folder / "export"; }
    // The server's side of the password share "private".
    std::filesystem::path privateRoot() const { return m_folder / "private"; }
    // HARBROOK_SHARE_ROOT for the program under test: \\PC1\share\x is mountRoot()/PC1/share/x.
    std::filesystem::path mountRoot() const { return m_folder / "mount"; }
    const std::filesystem::path &folder() const { return m_folder; }

private:
    void runScript(const std::string &command);

    std::filesystem::path m_folder;
    std::string m_address;
    std::string m_password;
    bool m_serverRuns = false;
    bool m_frozen = false;
};

// The one share of this test program: started before the first test, stopped after the
// last, and also stopped when the program is ended by SIGINT, SIGTERM, SIGHUP or an abort,
// so no server or mount outlives it. Throws (failing the test) when the share cannot start.
ShareHarness &Share();

} // namespace sharetest
