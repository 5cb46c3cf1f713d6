/*
 * Looks up user-visible wording on demand. A function passes its source text, mostly Traditional
 * Chinese, through tr, and that source text is also the key under which a translation is found.
 * Variable parts are filled into numbered markers such as %1 after the lookup, so a translation
 * has to keep the markers. Apart from the constant heading table nothing is held between calls, so
 * a widget keeps its old wording until its text is fetched and set again. Changing a source text,
 * even its punctuation, cuts it off from translations made for the old one.
 */
#pragma once

#include "harbrook_version.h"

#include <QCoreApplication>
#include <QString>

// Every text the window and the models show, in one place and ready for translation.
// Each layer keeps its own section; the engine's log texts live in transfer/.
namespace texts {

// The single context "Harbrook" serves the whole namespace, so functions with the same source text
// share one translation: okButton, signInOk, shutdownOk and aboutOk cannot be worded apart.
// Without a matching translation, or before an application object exists, the result is the source
// text itself. The bytes are read as UTF-8, so string literals in this file have to be compiled as
// UTF-8.
inline QString tr(const char *text)
{
    return QCoreApplication::translate("Harbrook", text);
}

// --- job list, scheduler, log (ui/models) -------------------------------------------------

// Job list column headings, by column.
inline QString jobListHeading(int column)
{
    static const char *const headings[] = {"",       "工作標題", "儲存目錄", "大小",
                                           "已完成", "傳輸速度", "遠端電腦"};
    // The 7 repeats the length of the table and has to change with it. Column 3 gives "大小", while
    // -1 and 7 fall outside the range and give a null string without touching the table.
    return column >= 0 && column < 7 ? tr(headings[column]) : QString();
}

// Scheduler log lines.
inline QString scheduleNext()
{
    return tr("排程下一個工作");
}
inline QString requeuedInterruptedJob()
{
    return tr("找到中斷的工作,重新標記為等待排程");
}
inline QString nothingToRun()
{
    return tr("工作佇列中沒有可以執行的工作");
}
inline QString jobDone()
{
    return tr("工作完成");
}
inline QString jobFailed()
{
    return tr("工作失敗");
}
inline QString jobPaused()
{
    return tr("工作暫停");
}
// In the row of a failed job that waits before it is scheduled again.
inline QString requeueWait(qint64 seconds)
{
    // The number goes in after translation, so each language can place it where it needs to: 30
    // gives "30 秒後重新排程". Zero and negative values get no special wording.
    return tr("%1 秒後重新排程").arg(seconds);
}

// The job list's context menu, in menu order.
inline QString jobScheduleCommand()
{
    // In menu texts the & makes the next letter the keyboard mnemonic, here S. An ampersand meant
    // to be seen would have to be written as &&.
    return tr("排程(&S)");
}
inline QString jobPauseCommand()
{
    return tr("暫停(&P)");
}
inline QString jobResetCommand()
{
    return tr("重置(&R)");
}
inline QString jobDeleteCommand()
{
    return tr("刪除(&D)");
}
inline QString jobPropertiesCommand()
{
    return tr("內容(&P)");
}

// The message log.
inline QString logHeading()
{
    return tr("資訊");
}
inline QString clearLogCommand()
{
    return tr("清除訊息");
}

// --- dialogs and settings tree (ui/dialogs, ui/widgets/favorite_tree) ---------------------

// Shared by the dialogs.
inline QString okButton()
{
    return tr("確定");
}
inline QString cancelButton()
{
    return tr("取消");
}

// Download settings dialogs.
inline QString downloadDlgCaption()
{
    return tr("新增下載內容");
}
inline QString defaultDownloadDlgCaption()
{
    return tr("預設下載內容");
}
inline QString downloadTab()
{
    return tr("下載設定");
}
inline QString folderPrompt()
{
    return tr("鍵入資料夾名稱(若不存在將自動新增)");
}
inline QString browseButton()
{
    return tr("瀏覽");
}
inline QString fileAccessGroup()
{
    return tr("檔案存取設定");
}
inline QString sameFileLabel()
{
    return tr("當儲存資料夾內有相同檔案時");
}
inline QString resumeBox()
{
    return tr("續傳(Resume)");
}
inline QString overwriteBox()
{
    return tr("覆蓋(Overwrite)");
}
inline QString askBox()
{
    return tr("詢問(Qeury)");
}
inline QString transferGroup()
{
    return tr("傳送設定");
}
inline QString transferErrorLabel()
{
    return tr("傳送錯誤時");
}
inline QString waitOnErrorBox()
{
    return tr("暫停工作，等待下一次排程");
}
inline QString abandonOnErrorBox()
{
    return tr("放棄此工作，不再排程");
}
inline QString saveAsDefaultButton()
{
    return tr("儲存成預設值");
}
inline QString browseFolderTitle()
{
    return tr("選擇工作儲存目錄");
}
inline QString folderMissingQuestion()
{
    return tr("輸入資料夾不存在,要新增?");
}
inline QString questionCaption()
{
    // Has the same source text as treeAsk, so this caption and that tree label also share their
    // translation.
    return tr("詢問");
}
inline QString folderCreateFailed()
{
    return tr("新增資料夾失敗,請檢查輸入路徑");
}
inline QString messageCaption()
{
    return tr("訊息");
}

// Same-file prompt.
inline QString sameFileText()
{
    return tr("儲存資料夾中有相同的檔案");
}
inline QString sameFileResume()
{
    return tr("接續");
}
inline QString sameFileOverwrite()
{
    return tr("覆蓋");
}
inline QString sameFileCancel()
{
    return tr("取消");
}
inline QString sameFileJobDefault()
{
    return tr("設為此工作的預設值");
}

// Sign-in dialog of a share that asks for a name and password.
inline QString signInCaption()
{
    return tr("登入遠端電腦");
}
inline QString signInText(const QString &share)
{
    // The share name is inserted last and nothing is substituted afterwards, so a % in the name
    // stays as it is.
    return tr("%1 需要帳號與密碼").arg(share);
}
inline QString signInRefused()
{
    return tr("帳號或密碼錯誤,請再輸入一次");
}
inline QString signInUser()
{
    return tr("使用者名稱:");
}
inline QString signInDomain()
{
    return tr("網域:");
}
inline QString signInPassword()
{
    return tr("密碼:");
}
inline QString signInRemember()
{
    return tr("記住密碼");
}
inline QString signInOk()
{
    return tr("確定");
}
inline QString signInCancel()
{
    return tr("取消");
}

// Item list editor.
inline QString jobListDlgCaption()
{
    return tr("工作清單編輯方塊");
}
inline QString jobListColumn()
{
    return tr("工作標題");
}
inline QString jobListSelectAll()
{
    return tr("全部選取");
}
inline QString jobListSelectNone()
{
    return tr("全部取消");
}
inline QString jobListHint()
{
    return tr("請用下列清單編輯工作內容(未被核取的選項將從工作清單中刪除)");
}

// Drops.
inline QString localComputer()
{
    return tr("本地電腦");
}

// Settings tree.
inline QString treeRoot()
{
    // QStringLiteral works at compile time and needs HARBROOK_VERSION to be a string literal
    // macro. Because the number is filled in later, a new version leaves the translation key
    // unchanged.
    return tr("霞舟 %1").arg(QStringLiteral(HARBROOK_VERSION));
}
inline QString treeSettings()
{
    return tr("設定變數");
}
inline QString treeDropWindow()
{
    return tr("拖放視窗");
}
// CFavoriteTree shows this or treeNo below the drop window and shutdown options. Its other flags
// keep one fixed label and change only their icon.
inline QString treeYes()
{
    return tr("是");
}
inline QString treeNo()
{
    return tr("否");
}
inline QString treeAutoShutdown()
{
    return tr("自動關機(此選項Windows NT不支援)");
}
inline QString treeTransfer()
{
    return tr("傳輸相關設定");
}
inline QString treeSameFile()
{
    return tr("遇有相同檔案");
}
inline QString treeOverwrite()
{
    return tr("覆寫");
}
inline QString treeAsk()
{
    return tr("詢問");
}
inline QString treeResume()
{
    return tr("續傳");
}
inline QString treeOnError()
{
    return tr("傳送失誤時");
}
inline QString treeAbandon()
{
    return tr("放棄工作");
}
inline QString treeWait()
{
    return tr("等待重新排程");
}
inline QString treeSaveFolder()
{
    return tr("預設下載儲存路徑");
}

// --- main frame, tray, drop window, shutdown, about (ui/widgets, app) ---------------------

// Main frame: caption, menus, status bar and the commands' prompts and tooltips.
inline QString frameCaption()
{
    return tr("霞舟 %1 - Harbrook").arg(QStringLiteral(HARBROOK_VERSION));
}
inline QString frameReady()
{
    // Also the idle message: buildStatusBar puts it back whenever the status bar's message becomes
    // empty.
    return tr("就緒");
}
inline QString frameMenuFile()
{
    return tr("檔案(&F)");
}
inline QString frameMenuView()
{
    return tr("檢視(&V)");
}
inline QString frameMenuSettings()
{
    return tr("設定(&O)");
}
inline QString frameMenuHelp()
{
    return tr("說明(&H)");
}
inline QString frameToolbarTitle()
{
    return tr("工具列");
}

// Each frame command has three texts: the action text with its mnemonic, the Prompt for the status
// bar and the Tip for the tooltip. BuildFrameCommands passes them in this order, and as all three
// are QStrings the compiler does not notice a swap.
inline QString cmdExit()
{
    return tr("結束(&X)");
}
inline QString cmdExitPrompt()
{
    return tr("結束應用程式");
}
inline QString cmdExitTip()
{
    return tr("結束");
}
inline QString cmdToolbar()
{
    return tr("工具列(&T)");
}
inline QString cmdToolbarPrompt()
{
    return tr("隱藏或顯示工具列");
}
inline QString cmdToolbarTip()
{
    return tr("切換工具列");
}
inline QString cmdStatusBar()
{
    return tr("狀態列(&S)");
}
inline QString cmdStatusBarPrompt()
{
    return tr("隱藏或顯示狀態列");
}
inline QString cmdStatusBarTip()
{
    return tr("切換狀態列");
}
inline QString cmdDropWindow()
{
    return tr("拖放視窗(&D)");
}
inline QString cmdDropWindowPrompt()
{
    return tr("拖放視窗開關");
}
inline QString cmdDropWindowTip()
{
    return tr("拖放視窗開關");
}
inline QString cmdAutoShutdown()
{
    return tr("傳送完畢自動關機(&S)");
}
inline QString cmdAutoShutdownPrompt()
{
    return tr("設定電腦自動關機");
}
inline QString cmdAutoShutdownTip()
{
    return tr("設定自動關機");
}
inline QString cmdOptions()
{
    return tr("選項(&O)");
}
inline QString cmdOptionsPrompt()
{
    return tr("選項設定");
}
inline QString cmdOptionsTip()
{
    return tr("選項");
}
inline QString cmdAbout()
{
    return tr("關於霞舟(&A)...");
}
inline QString cmdAboutPrompt()
{
    return tr("顯示程式的資訊， 版本及版權");
}
inline QString cmdAboutTip()
{
    return tr("關於");
}
inline QString cmdMailAuthor()
{
    return tr("寫信給作者(&M)");
}
inline QString cmdMailAuthorPrompt()
{
    return tr("寫信給作者");
}
inline QString cmdMailAuthorTip()
{
    return tr("寫信給作者");
}
inline QString cmdUpdateSite()
{
    return tr("更新網站(&W)");
}
inline QString cmdUpdateSitePrompt()
{
    return tr("連結到霞舟更新網站");
}
inline QString cmdUpdateSiteTip()
{
    return tr("連結到霞舟更新網站");
}

// Notification-area icon and its menu.
inline QString trayTip()
{
    return tr("霞舟");
}
inline QString trayShow()
{
    return tr("顯示主視窗");
}
inline QString trayHide()
{
    return tr("隱藏主視窗");
}
inline QString trayExit()
{
    return tr("關閉本程式");
}

// Shutdown countdown.
inline QString shutdownCaption()
{
    return tr("警告!");
}
inline QString shutdownFirstText()
{
    return tr("將關閉Windows系統");
}
inline QString shutdownCountText(int seconds)
{
    // A countdown has to fetch this text again for each new number; 10 gives "系統將在 10 秒後關閉".
    return tr("系統將在 %1 秒後關閉").arg(seconds);
}
inline QString shutdownOk()
{
    return tr("確定");
}
inline QString shutdownCancel()
{
    return tr("取消");
}

// About box.
inline QString aboutCaption()
{
    return tr("關於霞舟");
}
inline QString aboutOk()
{
    return tr("確定");
}
inline QString aboutVersionLines()
{
    return tr("版本號碼：%1\n"
              "作　　者：霞舟開發小組\n"
              "　　　　　Harbrook 專案 Linux 移植組")
        .arg(QStringLiteral(HARBROOK_VERSION));
}
inline QString aboutDescriptionLines()
{
    return tr("說　　明：\n"
              "\n"
              "本版本改寫並合併了之前的兩個下載程式，\n"
              "新增了對工作佇列的操控功能，及較為完整的介面\n"
              "更正前版本之錯誤如下：");
}
inline QString aboutChangeLines(const QString &mailAddress, const QString &siteAddress)
{
    // One arg call fills both markers, the mail address at %1 and the site at %2, so the order of
    // the arguments matters. The numbered list is part of a single source text: editing one entry
    // changes the key for the whole block.
    return tr("\n"
              "1. 修改了之前版本遇到遠端電腦關閉資源時會當掉\n"
              "　之錯誤\n"
              "2. 加入了對工作排程表的操控\n"
              "3. 可保留常用設定\n"
              "4. 用訊號的方式暫停工作，使物件有時間做善後處\n"
              "　理工作\n"
              "5. 程式全部以MFC完成，可免去因SDK繁瑣而產生\n"
              "　之錯誤\n"
              "\n"
              "如有任何錯誤，請mail給作者通知，最好註明錯誤\n"
              "情況，謝謝!\n"
              "Email : %1\n"
              "訊息網站: %2")
        .arg(mailAddress, siteAddress);
}

// Start-up.
inline QString appWarningCaption()
{
    return tr("警告");
}
inline QString appAlreadyRunning()
{
    return tr("為保持記錄檔一致,本程式不允許重覆執行");
}
inline QString appCaption()
{
    return tr("Harbrook");
}
inline QString appQueueFormatError()
{
    return tr("檔案格式錯誤.");
}
inline QString appQueueLocked(const QString &path)
{
    return tr("工作檔案 %1 正由其他程式(harbrook-cli)使用中,請先結束該程式.").arg(path);
}
inline QString appQueueNotFound(const QString &path)
{
    return tr("找不到工作檔案 %1.").arg(path);
}
inline QString appQueueUnreadable(const QString &path, const QString &reason)
{
    // The two-argument arg replaces both markers in one pass. Chained as .arg(path).arg(reason), a
    // path such as /data/%1 would offer its own %1 as the lowest marker, and the reason would land
    // inside the path.
    return tr("無法讀取工作檔案 %1:\n%2").arg(path, reason);
}
inline QString appQueueUnwritable(const QString &path, const QString &reason)
{
    // Needs the same single pass as appQueueUnreadable, since the path can contain marker-like
    // characters here too.
    return tr("無法儲存工作檔案 %1:\n%2").arg(path, reason);
}

} // namespace texts
