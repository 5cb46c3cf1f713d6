#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Gives the process a private home before any test runs: HOME and the XDG folders point into
// a fresh temporary folder, and HARBROOK_POWEROFF_COMMAND points at a recorder that only
// appends a line to poweroffRecord(). Nothing a test does reaches the user's settings.
void IsolateProcess();

const std::filesystem::path &processHome();
std::filesystem::path poweroffRecord();

// A temporary folder removed with its contents when the object goes.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, creating its parent folders.
void writeFile(const std::filesystem::path &file, const std::string &bytes);
std::string readFile(const std::filesystem::path &file);

} // namespace testsupport
