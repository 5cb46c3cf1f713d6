/*
 * Keeps the local folders as a stack of levels, each with a name, an identity and a handle that
 * may be closed. Entering pushes a level and closes one handle further up once too many are open;
 * leaving reopens the parent if needed, then pops the child. A reopened folder is accepted only if
 * its identity matches the one recorded on entry.
 */
#include "transfer/local_folder_chain.h"

#include <algorithm>

void LocalFolderChain::EnterSaveFolder(std::unique_ptr<platform::LocalFolder> saveFolder)
{
    m_levels.clear();
    const platform::FileIdentity identity = saveFolder->identity();
    m_levels.push_back({{}, identity, std::move(saveFolder)});
}

bool LocalFolderChain::EnterSubfolder(const std::string &name)
{
    const platform::LocalFolder *current = Current();
    if (!current)
        return false;
    auto folder = m_fs.OpenSubfolder(*current, name);
    if (!folder)
        return false;
    const platform::FileIdentity identity = folder->identity();
    // When this push makes ten levels, index 10 - 1 - 8 = 1 is closed, leaving 0 and 2 to 9 open.
    m_levels.push_back({name, identity, std::move(folder)});
    // The save folder (index 0) stays open: a copied file is checked against it.
    if (m_levels.size() > kOpenBelowSaveFolder + 1)
        m_levels[m_levels.size() - 1 - kOpenBelowSaveFolder].folder.reset();
    return true;
}

void LocalFolderChain::Leave()
{
    if (m_levels.empty())
        return;
    // Wraps around when one level is left; the size test below keeps it from being used as an
    // index.
    const std::size_t above = m_levels.size() - 2;
    if (m_levels.size() >= 2 && !m_levels[above].folder)
        m_levels[above].folder = OpenAgain(above);
    // Popped last, since reopening may go through this level's handle. If reopening failed,
    // Current() is now null.
    m_levels.pop_back();
}

const platform::LocalFolder *LocalFolderChain::Current() const
{
    return m_levels.empty() ? nullptr : m_levels.back().folder.get();
}

const platform::LocalFolder *LocalFolderChain::SaveFolder() const
{
    return m_levels.empty() ? nullptr : m_levels.front().folder.get();
}

bool LocalFolderChain::Holds(const platform::FileIdentity &identity) const
{
    return std::ranges::any_of(m_levels,
                               [&](const Level &level) { return level.identity == identity; });
}

// The level below is still open (the walk is leaving it), so ".." costs one open.
std::unique_ptr<platform::LocalFolder> LocalFolderChain::OpenAgain(std::size_t index) const
{
    const platform::LocalFolder *below = m_levels[index + 1].folder.get();
    if (below) {
        auto parent = m_fs.OpenSubfolder(*below, "..");
        if (parent && parent->identity() == m_levels[index].identity)
            return parent;
    }
    return OpenByNames(index);
}

std::unique_ptr<platform::LocalFolder> LocalFolderChain::OpenByNames(std::size_t index) const
{
    std::size_t open = index;
    while (open > 0 && !m_levels[open].folder)
        --open;
    const platform::LocalFolder *from = m_levels[open].folder.get();
    std::unique_ptr<platform::LocalFolder> reached;
    for (std::size_t level = open + 1; from && level <= index; ++level) {
        reached = m_fs.OpenSubfolder(*from, m_levels[level].name);
        // Another folder now bearing the name is refused, and the level stays closed.
        if (!reached || reached->identity() != m_levels[level].identity)
            return nullptr;
        from = reached.get(); // the next assignment opens from it before it is closed
    }
    return reached;
}
