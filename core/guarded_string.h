#pragma once

#include <mutex>
#include <string>

// A string that two threads read and write: the runner writes, the row refresh reads.
class GuardedString final {
public:
    std::string get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(std::string value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_value;
};
