#pragma once

#include "platform/file_system.h"
#include "transfer/local_folder_chain.h"

#include <memory>
#include <string>
#include <vector>

// The transfer object of one job run: brings one item (a file, or a folder with its whole
// tree) from its remote path into the job's save folder, file by file through the resumable
// copy. Everything it reports goes through JobRunState and JobRunState.jobView; the job is
// always JobRunState.currentJob.
//
// Local files are placed in the transfer's current folder, a folder handle it holds; the
// process's working directory is never changed.
//
// Threads: used by the job runner thread only. A pause or quit request (JobRunState.control)
// is honoured between chunks, by raising PauseSignal, and at every folder and between files,
// by returning false.
class CFileTransfer {
public:
    // Uses the file system installed at construction (platform::CurrentFileSystem()).
    CFileTransfer();
    explicit CFileTransfer(platform::FileSystem &fs);
    virtual ~CFileTransfer();
    CFileTransfer(const CFileTransfer &) = delete;
    CFileTransfer &operator=(const CFileTransfer &) = delete;

    void SetPaths(std::string item, std::string folder);

    // Transfers m_strItem into m_strLocalFolder. True when the item is complete locally;
    // false on failure (statusText tells why) or when a request was seen at a folder.
    bool TransferItem();

    // Copies the contents of the remote folder into the current folder, its whole tree, and
    // then leaves the current folder for its parent. Returns false at once, leaving the
    // current folder as it is, when a pause or quit request is pending.
    bool ExpandFolder(const std::string &folder);

    // Copies one remote file into the current folder under the name after the path's last
    // separator: resumes, overwrites or asks about a same-named local file, reconnects after
    // read errors. True when the local file holds the whole remote file.
    bool CopyRemoteFile(const std::string &remotePath);

    // Makes the save folder (made absolute against the working directory) the current one.
    bool EnterSaveFolder();

    std::string m_strItem;
    std::string m_strLocalFolder;

private:
    // One folder of the walk: its entries and the next one to handle, and the length of its
    // remote path (the deeper folders' paths extend it).
    struct Level {
        std::vector<platform::FolderEntry> entries;
        std::size_t next = 0;
        std::size_t pathLength = 0;
    };
    enum class Entered { Entered, Skipped, Failed };

    bool TransferFolder(const platform::PathAttributes &attributes);
    bool ListFolder(const std::string &folder, std::vector<Level> &levels);
    void LeaveLevel(std::vector<Level> &levels);
    bool LeaveLevels(std::vector<Level> &levels, bool result);
    Entered EnterEntryFolder(const std::string &path, const platform::FolderEntry &entry);
    bool IsAncestor(const platform::FileIdentity &identity) const;
    bool IsInSaveFolder(const platform::LocalFolder &folder, const std::string &name,
                        const platform::FileIdentity &identity);

    platform::FileSystem &m_fs;
    std::string m_saveFolderPath; // absolute
    // The save folder down to the current folder.
    LocalFolderChain m_folders;
    // Identities of the remote folders being expanded, outermost first.
    std::vector<platform::FileIdentity> m_ancestors;
};
