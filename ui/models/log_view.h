#pragma once

#include "core/job_state.h"
#include "core/semaphore.h"
#include "ui/models/model_roles.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The message log: one line per step, outcome or failure of the scheduler and the runner,
// newest last, at most 501 lines, never saved.
//
// Columns: 0 holds the kind's icon (model_roles::IconId), 1 the text. Every cell of a line
// carries the kind's text and background colours (model_roles::ForegroundRgb/BackgroundRgb).
//
// Threads: the model lives on the UI thread. AddMessage and Clear may be called from any
// thread. A line from another thread is handed over without waiting: it joins a queue that
// the UI thread empties in order, before any line of its own and before a clear, so lines
// keep the order of the calls and none is lost.
class CLogView final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CLogView)

public:
    // Before an append, a log of more than kTrimAbove lines loses its kTrimCount oldest.
    static constexpr int kTrimAbove = 500;
    static constexpr int kTrimCount = 250;
    static constexpr int kColumnCount = 2;
    static constexpr int kColumnWidths[kColumnCount] = {30, 700};

    struct KindColours {
        std::uint32_t text;
        std::uint32_t background;
    };
    // Indexed by LogKind (LOG_INFO, LOG_STEP, LOG_ALERT).
    static constexpr KindColours kKindColours[3] = {
        {rgb(0, 53, 12), rgb(255, 255, 166)},
        {rgb(40, 16, 48), rgb(230, 230, 253)},
        {rgb(198, 23, 71), rgb(249, 185, 187)},
    };

    explicit CLogView(QObject *parent = nullptr);
    ~CLogView() override;

    // Appends one line of kind LOG_INFO, LOG_STEP or LOG_ALERT. Any thread.
    void AddMessage(const QString &text, LogKind kind);
    void AddMessage(const std::string &text, LogKind kind);
    // Removes every line ("清除訊息"). Any thread.
    void OnClearLog();

    QString textAt(int row) const;
    LogKind kindAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // A line was appended at row; the view scrolls to it. Emitted on the UI thread while
    // the log is locked: a receiver must not add a line itself.
    void lineAppended(int row);

private:
    struct Line {
        QString text;
        LogKind kind;
    };

    void handOver(const QString &text, LogKind kind);
    void appendHandedOver();
    void appendLocked(const QString &text, LogKind kind);
    void clearLocked();
    template<typename Fn>
    void underLock(Fn &&change);

    CSemaphore m_lock{1, 1};
    std::deque<Line> m_lines;

    // Lines from other threads on their way to the UI thread.
    std::mutex m_handedOverMutex;
    std::vector<Line> m_handedOver;
    bool m_handOverPosted = false;
    // Calls queued for the UI thread check it there before they touch this object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
