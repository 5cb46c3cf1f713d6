#include "transfer/file_transfer.h"

#include "platform/path_style.h"
#include "transfer/engine_events.h"
#include "transfer/engine_texts.h"
#include "transfer/remote_failure_text.h"
#include "transfer/remote_file_copy.h"

#include <algorithm>
#include <filesystem>

namespace {

// A folder name that can be created inside the save folder. The name part of a drive root
// or of a path with a trailing separator is empty; "." and ".." would lead out of it.
bool IsFolderName(const std::string &name)
{
    return !name.empty() && name != "." && name != "..";
}

} // namespace

CFileTransfer::CFileTransfer()
    : CFileTransfer(platform::CurrentFileSystem())
{}

CFileTransfer::CFileTransfer(platform::FileSystem &fs)
    : m_fs(fs)
{}

CFileTransfer::~CFileTransfer() = default;

void CFileTransfer::SetPaths(std::string item, std::string folder)
{
    m_strItem = std::move(item);
    m_strLocalFolder = std::move(folder);
}

bool CFileTransfer::TransferItem()
{
    if (m_strItem.empty())
        return Fail(texts::kEmptyItemPath);
    const auto attributes = m_fs.Attributes(m_strItem);
    LogLine(texts::kQueryAttributesBefore + m_strItem + texts::kQueryAttributesAfter, LOG_STEP);
    if (!attributes)
        return Fail(AttributesFailureText());
    if (attributes->isFolder)
        return TransferFolder(*attributes);
    LogLine(m_strItem + texts::kIsFile, LOG_INFO);
    if (!EnterSaveFolder())
        return false;
    LogLine(texts::kReadingFile, LOG_STEP);
    return CopyRemoteFile(m_strItem);
}

// When the item's folder cannot be created or entered (a drive root, a local file of that
// name), its tree lands directly in the save folder.
bool CFileTransfer::TransferFolder(const platform::PathAttributes &attributes)
{
    LogLine(m_strItem + texts::kIsFolder, LOG_INFO);
    if (!EnterSaveFolder())
        return false;
    const std::string name = platform::LastPart(m_strItem);
    if (IsFolderName(name))
        m_fs.MakeFolder(*m_folders.back(), name);
    LogLine(texts::kFolderCreated, LOG_INFO);
    if (IsFolderName(name))
        EnterSubfolder(name);
    LogLine(texts::kExpandingFolder + m_strItem, LOG_INFO);
    m_ancestors.push_back(attributes.identity);
    return ExpandFolder(m_strItem);
}

bool CFileTransfer::ExpandFolder(const std::string &folder)
{
    if (PauseRequested())
        return false;
    auto search = m_fs.SearchFolder(folder);
    if (!search) {
        LeaveFolder();
        return Fail(texts::kFolderListFailed);
    }
    bool complete = true;
    platform::FolderEntry entry;
    while (complete && search->Next(entry))
        complete = TransferEntry(folder, entry);
    if (complete && search->Failed())
        complete = Fail(texts::kFolderListFailed);
    search.reset();
    LeaveFolder();
    return complete;
}

bool CFileTransfer::TransferEntry(const std::string &folder, const platform::FolderEntry &entry)
{
    const std::string path = platform::JoinPath(folder, entry.name);
    if (!entry.isFolder)
        return CopyRemoteFile(path);
    if (IsAncestor(entry.identity)) {
        LogLine(texts::kLinkLoopSkipped + path, LOG_ALERT);
        return true;
    }
    if (IsLocalFolder(entry.identity)) {
        LogLine(texts::kReceivingFolderSkipped + path, LOG_ALERT);
        return true;
    }
    if (m_folders.empty())
        return false;
    m_fs.MakeFolder(*m_folders.back(), entry.name);
    if (!EnterSubfolder(entry.name))
        return false;
    LogLine(texts::kProcessingFolder + path, LOG_STEP);
    m_ancestors.push_back(entry.identity);
    const bool complete = ExpandFolder(path);
    m_ancestors.pop_back();
    return complete;
}

bool CFileTransfer::CopyRemoteFile(const std::string &remotePath)
{
    const platform::LocalFolder *current = m_folders.empty() ? nullptr : m_folders.back().get();
    RemoteFileCopy copy(m_fs, current, remotePath);
    return copy.Run();
}

bool CFileTransfer::EnterSaveFolder()
{
    m_folders.clear();
    m_ancestors.clear();
    if (m_strLocalFolder.empty())
        return false;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(m_strLocalFolder, error);
    if (error)
        return false;
    auto folder = m_fs.OpenLocalFolder(absolute.string());
    if (!folder)
        return false;
    m_folders.push_back(std::move(folder));
    return true;
}

bool CFileTransfer::EnterSubfolder(const std::string &name)
{
    if (m_folders.empty())
        return false;
    auto folder = m_fs.OpenSubfolder(*m_folders.back(), name);
    if (!folder)
        return false;
    m_folders.push_back(std::move(folder));
    return true;
}

void CFileTransfer::LeaveFolder()
{
    if (!m_folders.empty())
        m_folders.pop_back();
}

// A save folder inside the remote tree shows up in the walk; entering it would copy the
// tree into itself without end.
bool CFileTransfer::IsLocalFolder(const platform::FileIdentity &identity) const
{
    return std::ranges::any_of(m_folders,
                               [&](const auto &folder) { return folder->identity() == identity; });
}

bool CFileTransfer::IsAncestor(const platform::FileIdentity &identity) const
{
    return std::ranges::find(m_ancestors, identity) != m_ancestors.end();
}
