#pragma once

#include <QCoreApplication>
#include <QString>

// Every text the window and the models show, in one place and ready for translation.
// Each layer keeps its own section; the engine's log texts live in transfer/.
namespace Texts {

inline QString tr(const char *text) {
    return QCoreApplication::translate("Harbrook", text);
}

// --- job list, scheduler, log (ui/models) -------------------------------------------------

// Job list column headings, by column.
inline QString jobListHeading(int column) {
    static const char *const headings[] = {"",       "工作標題", "儲存目錄", "大小",
                                           "已完成", "傳輸速度", "遠端電腦"};
    return column >= 0 && column < 7 ? tr(headings[column]) : QString();
}

// Scheduler log lines.
inline QString scheduleNext() {
    return tr("排程下一個工作");
}
inline QString requeuedInterruptedJob() {
    return tr("找到中斷的工作,重新標記為等待排程");
}
inline QString nothingToRun() {
    return tr("工作佇列中沒有可以執行的工作");
}
inline QString jobDone() {
    return tr("工作完成");
}
inline QString jobFailed() {
    return tr("工作失敗");
}
inline QString jobPaused() {
    return tr("工作暫停");
}

// The job list's context menu, in menu order.
inline QString jobScheduleCommand() {
    return tr("排程(&S)");
}
inline QString jobPauseCommand() {
    return tr("暫停(&P)");
}
inline QString jobResetCommand() {
    return tr("重置(&R)");
}
inline QString jobDeleteCommand() {
    return tr("刪除(&D)");
}
inline QString jobPropertiesCommand() {
    return tr("內容(&P)");
}

// The message log.
inline QString logHeading() {
    return tr("資訊");
}
inline QString clearLogCommand() {
    return tr("清除訊息");
}

// --- dialogs and settings tree (ui/dialogs, ui/widgets/favorite_tree) ---------------------

// --- main frame, tray, drop window, shutdown, about (ui/widgets, app) ---------------------

} // namespace Texts
