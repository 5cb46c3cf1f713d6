#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CArchive;

// How one job's items are saved: the receiving folder, what to do with a same-named local
// file, and what the scheduler does after a failure. Stored in place inside a job or the
// options, never through class tags. Users copy its fields one by one.
class CDLValue final {
public:
    CDLValue() = default;
    CDLValue(const CDLValue &) = delete;
    CDLValue &operator=(const CDLValue &) = delete;

    // Writes or reads the six stored fields, then runs the consistency check (after
    // storing too: the bytes keep the values, only this object is reset).
    void Serialize(CArchive &ar);
    // Writes the six stored fields and leaves this object as it is.
    void Store(CArchive &ar) const;
    // Copies every field, the cancel flag included.
    void CopyFrom(const CDLValue &other);

    // The five choice flags must add up to exactly 2; otherwise every field is reset.
    void CheckConsistency();
    void ResetToDefaults();

    // The two choice groups as the program reads them. The getters apply the one precedence
    // every consumer uses, whatever the flags hold: ask wins, then overwrite, else resume;
    // wait only when its own flag is set, else abandon (m_bResume and m_bAbandonOnError are
    // never consulted). A setter sets exactly one flag of its group and clears the others.
    enum class SameFileMode { Resume, Overwrite, Ask };
    enum class OnErrorMode { Wait, Abandon };
    SameFileMode sameFileMode() const;
    void setSameFileMode(SameFileMode mode);
    OnErrorMode onErrorMode() const;
    void setOnErrorMode(OnErrorMode mode);

    std::string m_strSaveFolder;
    std::int32_t m_bOverwrite = 0;
    std::int32_t m_bAsk = 1;
    std::int32_t m_bResume = 0;
    std::int32_t m_bWaitOnError = 0;
    std::int32_t m_bAbandonOnError = 1;
    // Not stored: set by the copy when the user cancels at the same-file prompt (runner
    // thread), read and cleared by the scheduler (UI thread).
    std::atomic<std::int32_t> m_bCancelled{0};
};
