/*
 * Stores the message log as a two-column Qt list model that other threads can add to. A line from
 * the UI thread is appended under m_lock; one from another thread goes into m_handedOver under its
 * own mutex, and a posted call moves it into m_lines later. Changes to m_lines go through
 * underLock, which carries them out on the UI thread, so views get the row signals there.
 */
#include "ui/models/log_view.h"

#include "platform/ui_call.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"

using platform::UiCalls;

CLogView::CLogView(QObject *parent)
    : QAbstractListModel(parent)
{}

CLogView::~CLogView()
{
    *m_alive = false;
}

void CLogView::AddMessage(const std::string &text, LogKind kind)
{
    AddMessage(QString::fromStdString(text), kind);
}

void CLogView::AddMessage(const QString &text, LogKind kind)
{
    // The kind indexes the three-entry colour table in data(), so a greater value is dropped
    // before it can be stored.
    if (kind > LOG_ALERT)
        return;
    const UiCalls &calls = UiCalls::instance();
    if (!calls.onUiThread() && calls.hasUiThread()) {
        handOver(text, kind);
        return;
    }
    underLock([&] {
        appendHandedOver();
        appendLocked(text, kind);
    });
}

void CLogView::OnClearLog()
{
    underLock([&] {
        appendHandedOver();
        clearLocked();
    });
}

// Another thread's line: queued, and one call posted for a run of them.
void CLogView::handOver(const QString &text, LogKind kind)
{
    bool post = false;
    {
        std::lock_guard lock(m_handedOverMutex);
        m_handedOver.push_back({text, kind});
        // exchange returns the old flag: of three lines queued before the UI thread gets to them,
        // the first reads false and posts, the other two read true and only queue.
        post = !std::exchange(m_handOverPosted, true);
    }
    if (post) {
        UiCalls::instance().post([this, alive = m_alive] {
            if (*alive)
                underLock([this] { appendHandedOver(); });
        });
    }
}

// UI thread, log locked.
void CLogView::appendHandedOver()
{
    std::vector<Line> lines;
    {
        // The lines are taken and the flag cleared under one hold of the mutex, so a line arriving
        // afterwards posts its own call. A posted call whose lines an earlier append already took
        // finds an empty queue and adds nothing.
        std::lock_guard lock(m_handedOverMutex);
        lines.swap(m_handedOver);
        m_handOverPosted = false;
    }
    for (const Line &line : lines)
        appendLocked(line.text, line.kind);
}

// The change runs on the UI thread with the log lock held. A caller on another thread
// holds the lock while the UI thread carries the change out, so the UI thread's own wait
// for the lock must keep running calls (message-aware).
template<typename Fn>
void CLogView::underLock(Fn &&change)
{
    UiCalls &calls = UiCalls::instance();
    if (calls.onUiThread()) {
        calls.acquireMessageAware(m_lock);
        SemaphoreHold hold(m_lock);
        change();
        return;
    }
    m_lock.acquire();
    SemaphoreHold hold(m_lock);
    calls.send([&] { change(); });
}

void CLogView::appendLocked(const QString &text, LogKind kind)
{
    // At 501 lines, rows 0 to 249 go and 251 stay, so the new line becomes row 251; at 500 nothing
    // is trimmed. beginRemoveRows takes an inclusive last row, hence the minus one.
    if (static_cast<int>(m_lines.size()) > kTrimAbove) {
        beginRemoveRows({}, 0, kTrimCount - 1);
        m_lines.erase(m_lines.begin(), m_lines.begin() + kTrimCount);
        endRemoveRows();
    }
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.push_back({text, kind});
    endInsertRows();
    emit lineAppended(row);
}

void CLogView::clearLocked()
{
    if (m_lines.empty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

QString CLogView::textAt(int row) const
{
    // at() throws std::out_of_range for a row past the end; a negative row turns into a huge index
    // and throws too.
    return m_lines.at(static_cast<std::size_t>(row)).text;
}

LogKind CLogView::kindAt(int row) const
{
    return m_lines.at(static_cast<std::size_t>(row)).kind;
}

int CLogView::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int CLogView::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CLogView::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model or past the end; the unchecked m_lines[] below relies on
    // it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line &line = m_lines[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 1 ? QVariant(line.text) : QVariant();
    case model_roles::IconId:
        return index.column() == 0 ? QVariant(res::kLogIcons[line.kind]) : QVariant();
    case model_roles::ForegroundRgb:
        return QVariant::fromValue(kKindColours[line.kind].text);
    case model_roles::BackgroundRgb:
        return QVariant::fromValue(kKindColours[line.kind].background);
    case model_roles::LogKindRole:
        return static_cast<int>(line.kind);
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CLogView::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return section == 1 ? texts::logHeading() : QString();
    case model_roles::IconId:
        return section == 0 ? QVariant(res::IDI_PUSHPIN) : QVariant();
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
