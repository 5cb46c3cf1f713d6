#pragma once

#include "platform/file_system.h"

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
// is honoured between chunks, by raising PauseSignal, and at every folder, by returning false.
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

    // Copies the contents of the remote folder into the current folder, recursively, and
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
    bool TransferFolder(const platform::PathAttributes &attributes);
    bool TransferEntry(const std::string &folder, const platform::FolderEntry &entry);
    bool EnterSubfolder(const std::string &name);
    void LeaveFolder();
    bool IsAncestor(const platform::FileIdentity &identity) const;
    bool IsLocalFolder(const platform::FileIdentity &identity) const;
    bool IsInSaveFolder(const platform::LocalFolder &folder, const std::string &name,
                        const platform::FileIdentity &identity);

    platform::FileSystem &m_fs;
    std::string m_saveFolderPath; // absolute
    // The current folder is the back; entering a subfolder pushes, leaving it pops.
    std::vector<std::unique_ptr<platform::LocalFolder>> m_folders;
    // Identities of the remote folders being expanded, outermost first.
    std::vector<platform::FileIdentity> m_ancestors;
};
