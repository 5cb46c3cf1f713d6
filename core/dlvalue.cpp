#include "core/dlvalue.h"

void CDLValue::CheckConsistency()
{
    const int sum = m_bOverwrite + m_bAsk + m_bResume + m_bWaitOnError + m_bAbandonOnError;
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
