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

// Shared by the dialogs.
inline QString okButton() {
    return tr("確定");
}
inline QString cancelButton() {
    return tr("取消");
}

// Download settings dialogs.
inline QString downloadDlgCaption() {
    return tr("新增下載內容");
}
inline QString defaultDownloadDlgCaption() {
    return tr("預設下載內容");
}
inline QString downloadTab() {
    return tr("下載設定");
}
inline QString folderPrompt() {
    return tr("鍵入資料夾名稱(若不存在將自動新增)");
}
inline QString browseButton() {
    return tr("瀏覽");
}
inline QString fileAccessGroup() {
    return tr("檔案存取設定");
}
inline QString sameFileLabel() {
    return tr("當儲存資料夾內有相同檔案時");
}
inline QString resumeBox() {
    return tr("續傳(Resume)");
}
inline QString overwriteBox() {
    return tr("覆蓋(Overwrite)");
}
inline QString askBox() {
    return tr("詢問(Qeury)");
}
inline QString transferGroup() {
    return tr("傳送設定");
}
inline QString transferErrorLabel() {
    return tr("傳送錯誤時");
}
inline QString waitOnErrorBox() {
    return tr("暫停工作，等待下一次排程");
}
inline QString abandonOnErrorBox() {
    return tr("放棄此工作，不再排程");
}
inline QString saveAsDefaultButton() {
    return tr("儲存成預設值");
}
inline QString browseFolderTitle() {
    return tr("選擇工作儲存目錄");
}
inline QString folderMissingQuestion() {
    return tr("輸入資料夾不存在,要新增?");
}
inline QString questionCaption() {
    return tr("詢問");
}
inline QString folderCreateFailed() {
    return tr("新增資料夾失敗,請檢查輸入路徑");
}
inline QString messageCaption() {
    return tr("訊息");
}

// Same-file prompt.
inline QString sameFileText() {
    return tr("儲存資料夾中有相同的檔案");
}
inline QString sameFileResume() {
    return tr("接續");
}
inline QString sameFileOverwrite() {
    return tr("覆蓋");
}
inline QString sameFileCancel() {
    return tr("取消");
}
inline QString sameFileJobDefault() {
    return tr("設為此工作的預設值");
}

// Item list editor.
inline QString jobListDlgCaption() {
    return tr("工作清單編輯方塊");
}
inline QString jobListColumn() {
    return tr("工作標題");
}
inline QString jobListSelectAll() {
    return tr("全部選取");
}
inline QString jobListSelectNone() {
    return tr("全部取消");
}
inline QString jobListHint() {
    return tr("請用下列清單編輯工作內容(未被核取的選項將從工作清單中刪除)");
}

// Drops.
inline QString localComputer() {
    return tr("本地電腦");
}

// Settings tree.
inline QString treeRoot() {
    return tr("霞舟 0.1");
}
inline QString treeSettings() {
    return tr("設定變數");
}
inline QString treeDropWindow() {
    return tr("拖放視窗");
}
inline QString treeYes() {
    return tr("是");
}
inline QString treeNo() {
    return tr("否");
}
inline QString treeAutoShutdown() {
    return tr("自動關機(此選項Windows NT不支援)");
}
inline QString treeTransfer() {
    return tr("傳輸相關設定");
}
inline QString treeSameFile() {
    return tr("遇有相同檔案");
}
inline QString treeOverwrite() {
    return tr("覆寫");
}
inline QString treeAsk() {
    return tr("詢問");
}
inline QString treeResume() {
    return tr("續傳");
}
inline QString treeOnError() {
    return tr("傳送失誤時");
}
inline QString treeAbandon() {
    return tr("放棄工作");
}
inline QString treeWait() {
    return tr("等待重新排程");
}
inline QString treeSaveFolder() {
    return tr("預設下載儲存路徑");
}

// --- main frame, tray, drop window, shutdown, about (ui/widgets, app) ---------------------

} // namespace Texts
