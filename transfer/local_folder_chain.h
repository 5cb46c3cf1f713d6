#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The local folders from the save folder down to the transfer's current folder. However deep
// the tree, only a few of them are held open: the save folder, the current folder and the few
// above it. A closed folder is opened again as ".." of the folder below it when the walk comes
// back up, and by name from the nearest open folder above when ".." leads elsewhere (a link);
// either way it must be the very folder that was entered.
//
// Threads: one transfer, one thread.
class LocalFolderChain final {
public:
    // Folders held open below the save folder.
    static constexpr std::size_t kOpenBelowSaveFolder = 8;

    explicit LocalFolderChain(platform::FileSystem &fs)
        : m_fs(fs)
    {}

    void Clear() { m_levels.clear(); }
    bool Empty() const { return m_levels.empty(); }
    std::size_t Depth() const { return m_levels.size(); }

    void EnterSaveFolder(std::unique_ptr<platform::LocalFolder> saveFolder);
    // False when the name cannot be entered; the current folder stays as it was.
    bool EnterSubfolder(const std::string &name);
    // Back to the folder above, opened again when needed.
    void Leave();

    // The current folder; null when there is none or it could not be opened again.
    const platform::LocalFolder *Current() const;
    const platform::LocalFolder *SaveFolder() const;
    bool Holds(const platform::FileIdentity &identity) const;

private:
    struct Level {
        std::string name; // inside the folder above; empty for the save folder
        platform::FileIdentity identity;
        std::unique_ptr<platform::LocalFolder> folder; // null while closed
    };

    std::unique_ptr<platform::LocalFolder> OpenAgain(std::size_t index) const;
    std::unique_ptr<platform::LocalFolder> OpenByNames(std::size_t index) const;

    platform::FileSystem &m_fs;
    std::vector<Level> m_levels;
};
