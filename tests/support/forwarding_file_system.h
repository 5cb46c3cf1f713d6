/*
 * Gives test doubles a base that hands each file system call, with its arguments unchanged, to the
 * platform's POSIX implementation and returns the result as it came, adding no state or checks of
 * its own.
 */
#pragma once

#include "platform/file_system.h"

namespace testsupport {

// The real file system, every call passed through: a test double derives from it and
// overrides only the calls it watches or changes.
class ForwardingFileSystem : public platform::FileSystem {
public:
    std::optional<platform::PathAttributes> Attributes(const std::string &path) override
    {
        return m_real.Attributes(path);
    }
    std::unique_ptr<platform::RemoteFile> OpenRemote(const std::string &path) override
    {
        return m_real.OpenRemote(path);
    }
    std::unique_ptr<platform::FolderSearch> SearchFolder(const std::string &path) override
    {
        return m_real.SearchFolder(path);
    }
    std::unique_ptr<platform::LocalFolder> OpenLocalFolder(const std::string &path) override
    {
        return m_real.OpenLocalFolder(path);
    }
    std::unique_ptr<platform::LocalFolder> OpenSubfolder(const platform::LocalFolder &parent,
                                                         const std::string &name) override
    {
        return m_real.OpenSubfolder(parent, name);
    }
    bool MakeFolder(const platform::LocalFolder &parent, const std::string &name) override
    {
        return m_real.MakeFolder(parent, name);
    }
    std::unique_ptr<platform::LocalFile> OpenLocalFile(const platform::LocalFolder &folder,
                                                       const std::string &name,
                                                       platform::LocalOpen mode) override
    {
        return m_real.OpenLocalFile(folder, name, mode);
    }

private:
    // Refers to an object this class doesn't own, so destroying a double leaves it in place. Being
    // private, it is out of reach for derived classes: an override that still wants the real
    // result calls the base version, such as ForwardingFileSystem::OpenRemote.
    platform::FileSystem &m_real = platform::PosixFileSystem();
};

} // namespace testsupport
