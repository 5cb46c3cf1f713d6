/*
 * Stores or loads one job's body through a single sequence of calls, splitting by direction only
 * for the item list, which is a count followed by strings.
 */
#include "core/job.h"

#include "core/archive.h"

void CJob::Serialize(CArchive &ar)
{
    m_settings.Serialize(ar);
    ar.Exchange(m_nReserved);
    ar.Exchange(m_bAskSameFile);
    ar.Exchange(m_strComputer);
    ar.Exchange(m_nState);
    if (ar.IsStoring()) {
        ar.WriteInt32(static_cast<std::int32_t>(m_listItems.size()));
        for (const std::string &item : m_listItems)
            ar.WriteString(item);
        return;
    }
    const std::int32_t count = ar.ReadInt32();
    // Every item takes at least its one-byte length prefix.
    if (count > 0 && static_cast<std::size_t>(count) > ar.remaining())
        throw ArchiveFormatError("item count " + std::to_string(count)
                                 + " runs past the end of the data at byte "
                                 + std::to_string(ar.position()));
    // Appending keeps the stored order, where AddItem would reverse it. A zero or negative count
    // reads no items.
    for (std::int32_t i = 0; i < count; ++i)
        m_listItems.push_back(ar.ReadString());
}
