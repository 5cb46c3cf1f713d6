#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One running copy per user: a lock file named Harbrook02 in the runtime folder. The lock
// of a copy that died is taken over.
class SingleInstance final {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    bool acquired() const { return m_lock != nullptr; }
    static QString lockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
};
