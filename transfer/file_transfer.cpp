#include "transfer/file_transfer.h"

#include "platform/local_entry.h"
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

// The system cuts a path at a NUL byte: a damaged item or save folder could lead the writes
// into a parent folder.
bool HoldsNul(const std::string &path)
{
    return path.find('\0') != std::string::npos;
}

} // namespace

CFileTransfer::CFileTransfer()
    : CFileTransfer(platform::CurrentFileSystem())
{}

CFileTransfer::CFileTransfer(platform::FileSystem &fs)
    : m_fs(fs)
    , m_folders(fs)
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
    if (HoldsNul(m_strItem) || HoldsNul(m_strLocalFolder))
        return Fail(texts::kPathHoldsNul);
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
        m_fs.MakeFolder(*m_folders.Current(), name);
    LogLine(texts::kFolderCreated, LOG_INFO);
    if (IsFolderName(name))
        m_folders.EnterSubfolder(name);
    LogLine(texts::kExpandingFolder + m_strItem, LOG_INFO);
    m_ancestors.push_back(attributes.identity);
    return ExpandFolder(m_strItem);
}

// Depth first without recursion, so that no depth of tree can exhaust the thread's stack; each
// folder's listing is read whole before its entries are handled, so no remote search stays
// open below it, and the local folders are a chain that holds only a few open.
bool CFileTransfer::ExpandFolder(const std::string &folder)
{
    if (PauseRequested())
        return false;
    std::vector<Level> levels;
    std::string path = folder; // the remote folder of the deepest level
    if (!ListFolder(path, levels))
        return LeaveLevels(levels, false);
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.entries.size()) {
            LeaveLevel(levels);
            if (!levels.empty())
                path.resize(levels.back().pathLength);
            continue;
        }
        const platform::FolderEntry entry = std::move(level.entries[level.next++]);
        std::string entryPath = platform::JoinPath(path, entry.name);
        // Requests are seen between files too: empty and complete files read no chunk.
        if (PauseRequested())
            return LeaveLevels(levels, false);
        if (!entry.isFolder) {
            if (!CopyRemoteFile(entryPath))
                return LeaveLevels(levels, false);
            continue;
        }
        const Entered entered = EnterEntryFolder(entryPath, entry);
        if (entered == Entered::Skipped)
            continue;
        if (entered == Entered::Failed)
            return LeaveLevels(levels, false);
        path = std::move(entryPath);
        if (!ListFolder(path, levels))
            return LeaveLevels(levels, false);
    }
    return true;
}

// Lists the remote folder into a new deepest level; on failure the folder entered for it is
// left again and statusText says why.
bool CFileTransfer::ListFolder(const std::string &folder, std::vector<Level> &levels)
{
    Level level;
    level.pathLength = folder.size();
    auto search = m_fs.SearchFolder(folder);
    if (search) {
        platform::FolderEntry entry;
        while (search->Next(entry))
            level.entries.push_back(std::move(entry));
    }
    if (!search || search->Failed()) {
        m_folders.Leave();
        if (!levels.empty())
            m_ancestors.pop_back();
        return Fail(texts::kFolderListFailed);
    }
    levels.push_back(std::move(level));
    return true;
}

// The deepest level is done: its local folder is left, and a nested one's remote identity.
void CFileTransfer::LeaveLevel(std::vector<Level> &levels)
{
    levels.pop_back();
    m_folders.Leave();
    if (!levels.empty())
        m_ancestors.pop_back();
}

bool CFileTransfer::LeaveLevels(std::vector<Level> &levels, bool result)
{
    while (!levels.empty())
        LeaveLevel(levels);
    return result;
}

CFileTransfer::Entered CFileTransfer::EnterEntryFolder(const std::string &path,
                                                       const platform::FolderEntry &entry)
{
    if (IsAncestor(entry.identity)) {
        LogLine(texts::kLinkLoopSkipped + path, LOG_ALERT);
        return Entered::Skipped;
    }
    if (m_folders.Holds(entry.identity)) {
        LogLine(texts::kReceivingFolderSkipped + path, LOG_ALERT);
        return Entered::Skipped;
    }
    const platform::LocalFolder *current = m_folders.Current();
    if (!current)
        return Entered::Failed;
    m_fs.MakeFolder(*current, entry.name);
    if (!m_folders.EnterSubfolder(entry.name))
        return Entered::Failed;
    LogLine(texts::kProcessingFolder + path, LOG_STEP);
    m_ancestors.push_back(entry.identity);
    return Entered::Entered;
}

bool CFileTransfer::CopyRemoteFile(const std::string &remotePath)
{
    const platform::LocalFolder *current = m_folders.Current();
    RemoteFileCopy copy(m_fs, current, remotePath);
    if (!copy.Run())
        return false;
    if (!IsInSaveFolder(*current, copy.LocalName(), copy.LocalIdentity()))
        return Fail(texts::kLocalFileGone);
    return true;
}

// A file counts as copied only while it can be found where the user will look: a save folder
// deleted or replaced during the copy takes the file written through its handle with it.
bool CFileTransfer::IsInSaveFolder(const platform::LocalFolder &folder, const std::string &name,
                                   const platform::FileIdentity &identity)
{
    const auto saveFolder = m_fs.OpenLocalFolder(m_saveFolderPath);
    const platform::LocalFolder *held = m_folders.SaveFolder();
    return saveFolder && held && saveFolder->identity() == held->identity()
           && platform::IsStillLinked(folder) && platform::EntryIdentity(folder, name) == identity;
}

bool CFileTransfer::EnterSaveFolder()
{
    m_folders.Clear();
    m_ancestors.clear();
    if (m_strLocalFolder.empty())
        return false;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(m_strLocalFolder, error);
    if (error)
        return false;
    m_saveFolderPath = absolute.string();
    auto folder = m_fs.OpenLocalFolder(m_saveFolderPath);
    if (!folder)
        return false;
    m_folders.EnterSaveFolder(std::move(folder));
    return true;
}

bool CFileTransfer::IsAncestor(const platform::FileIdentity &identity) const
{
    return std::ranges::find(m_ancestors, identity) != m_ancestors.end();
}
