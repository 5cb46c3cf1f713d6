/*
 * Keeps tests away from the user's files and settings, and gives them temporary folders and simple
 * file access. IsolateProcess fills g_home and points the environment into it; processHome and
 * poweroffRecord read g_home afterwards. It has to run before code that reads those variables, and
 * until then g_home is empty.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

fs::path makeTempFolder(const char *prefix)
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

fs::path g_home;

} // namespace

void IsolateProcess()
{
    g_home = makeTempFolder("harbrook-test-");
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(g_home, ignored);
    });
    const std::pair<const char *, const char *> folders[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},      {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
    };
    ::setenv("HOME", g_home.c_str(), 1);
    for (const auto &[variable, folder] : folders) {
        fs::create_directories(g_home / folder);
        ::setenv(variable, (g_home / folder).c_str(), 1);
    }
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    fs::permissions(g_home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // No session bus: a test never reaches the user's desktop services or secret store
    // (a test that needs a bus starts one of its own).
    ::setenv("DBUS_SESSION_BUS_ADDRESS",
             ("unix:path=" + (g_home / "no-session-bus").string()).c_str(), 1);
    // Samba's client library reads HOME/.smb/smb.conf: names resolve through lmhosts only, so a
    // test that names a computer (PC1) never asks DNS or broadcasts beyond loopback.
    writeFile(g_home / ".smb" / "smb.conf", "[global]\n"
                                            "  name resolve order = lmhosts\n"
                                            "  disable netbios = yes\n"
                                            "  client min protocol = SMB2\n");

    const fs::path recorder = g_home / "poweroff-recorder.sh";
    writeFile(recorder,
              "#!/bin/sh\necho \"poweroff $*\" >> \"" + poweroffRecord().string() + "\"\n");
    // A file written through a stream has no execute permission, so the script couldn't be started
    // without this.
    fs::permissions(recorder, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HARBROOK_POWEROFF_COMMAND", recorder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

const fs::path &processHome()
{
    return g_home;
}

fs::path poweroffRecord()
{
    return g_home / "poweroff.record";
}

TempDir::TempDir()
    : m_path(makeTempFolder("harbrook-t-"))
{}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken away its own access to the folder, which would stop the removal.
    // Errors are ignored in both calls because a destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

void writeFile(const fs::path &file, const std::string &bytes)
{
    // A bare file name has an empty parent, which create_directories can't create.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const fs::path &file)
{
    // A file that can't be opened reads as an empty string, just like an empty file.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testsupport
