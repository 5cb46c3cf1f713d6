#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A counting semaphore with a ceiling, as the job list, the log, the run slot and the
// current-job lock use it (initial count 1, maximum 1). Not re-entrant: a thread that holds
// it and acquires again waits like any other. Every member may be called from any thread.
class CSemaphore final {
public:
    explicit CSemaphore(int initialCount = 1, int maximumCount = 1)
        : m_count(initialCount)
        , m_maximum(maximumCount)
    {}
    CSemaphore(const CSemaphore &) = delete;
    CSemaphore &operator=(const CSemaphore &) = delete;

    bool tryAcquire()
    {
        std::lock_guard lock(m_mutex);
        return takeLocked();
    }

    bool tryAcquireFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_released.wait_for(lock, timeout, [this] { return m_count > 0; }))
            return false;
        return takeLocked();
    }

    void acquire()
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_count > 0; });
        takeLocked();
    }

    // A release beyond the maximum is dropped, as the platform semaphore refuses it.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_count < m_maximum)
                ++m_count;
        }
        m_released.notify_one();
    }

    int count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    bool takeLocked()
    {
        if (m_count <= 0)
            return false;
        --m_count;
        return true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    int m_count;
    int m_maximum;
};

// Holds a semaphore that the caller has already acquired, and releases it on scope exit.
class SemaphoreHold final {
public:
    explicit SemaphoreHold(CSemaphore &held)
        : m_held(held)
    {}
    ~SemaphoreHold() { m_held.release(); }
    SemaphoreHold(const SemaphoreHold &) = delete;
    SemaphoreHold &operator=(const SemaphoreHold &) = delete;

private:
    CSemaphore &m_held;
};
