/*
 * Stores, loads and copies a job's save settings and keeps their choice flags consistent. Loading
 * ends in the consistency check, so a record with a wrong flag sum leaves the defaults behind
 * rather than the values read.
 */
#include "core/dlvalue.h"

#include "core/archive.h"

// The order of these calls is the stored layout. It differs from the declaration order and must
// stay the same as in Store.
void CDLValue::Serialize(CArchive &ar)
{
    ar.Exchange(m_strSaveFolder);
    ar.Exchange(m_bAbandonOnError);
    ar.Exchange(m_bOverwrite);
    ar.Exchange(m_bAsk);
    ar.Exchange(m_bResume);
    ar.Exchange(m_bWaitOnError);
    CheckConsistency();
}

void CDLValue::Store(CArchive &ar) const
{
    ar.WriteString(m_strSaveFolder);
    ar.WriteInt32(m_bAbandonOnError);
    ar.WriteInt32(m_bOverwrite);
    ar.WriteInt32(m_bAsk);
    ar.WriteInt32(m_bResume);
    ar.WriteInt32(m_bWaitOnError);
}

void CDLValue::CopyFrom(const CDLValue &other)
{
    m_strSaveFolder = other.m_strSaveFolder;
    m_bOverwrite = other.m_bOverwrite;
    m_bAsk = other.m_bAsk;
    m_bResume = other.m_bResume;
    m_bWaitOnError = other.m_bWaitOnError;
    m_bAbandonOnError = other.m_bAbandonOnError;
    // An atomic cannot be copy-assigned from another, hence the explicit load.
    m_bCancelled = other.m_bCancelled.load();
}

CDLValue::SameFileMode CDLValue::sameFileMode() const
{
    if (m_bAsk != 0)
        return SameFileMode::Ask;
    if (m_bOverwrite != 0)
        return SameFileMode::Overwrite;
    return SameFileMode::Resume;
}

void CDLValue::setSameFileMode(SameFileMode mode)
{
    // Each comparison gives 1 or 0, so the group adds exactly 1 to the sum that CheckConsistency
    // expects.
    m_bOverwrite = mode == SameFileMode::Overwrite;
    m_bAsk = mode == SameFileMode::Ask;
    m_bResume = mode == SameFileMode::Resume;
}

CDLValue::OnErrorMode CDLValue::onErrorMode() const
{
    return m_bWaitOnError != 0 ? OnErrorMode::Wait : OnErrorMode::Abandon;
}

void CDLValue::setOnErrorMode(OnErrorMode mode)
{
    m_bWaitOnError = mode == OnErrorMode::Wait;
    m_bAbandonOnError = mode == OnErrorMode::Abandon;
}

void CDLValue::CheckConsistency()
{
    // Summed wide: flags read from a file may hold any 32-bit value.
    const std::int64_t sum =
        std::int64_t{m_bOverwrite} + m_bAsk + m_bResume + m_bWaitOnError + m_bAbandonOnError;
    // The defaults give 0+1+0+0+1 = 2; overwrite and ask both set beside abandon give 3, which
    // clears the folder too.
    if (sum != 2)
        ResetToDefaults();
}

void CDLValue::ResetToDefaults()
{
    m_strSaveFolder.clear();
    m_bOverwrite = 0;
    m_bAsk = 1;
    m_bResume = 0;
    m_bWaitOnError = 0;
    m_bAbandonOnError = 1;
    m_bCancelled = 0;
}
