#pragma once

// Every text the transfer engine shows: status texts of the job's row and log lines.

#include <string>
#include <string_view>

namespace texts {

// Job runner
inline constexpr const char *kPreparingRun = "設定工作狀態準備執行";
inline constexpr const char *kTransferObjectCreated = "產生檔案傳輸物件";
inline constexpr const char *kReadingQueue = "讀取工作佇列";
inline constexpr const char *kItemTitle = "工作標題 "; // followed by the item
inline constexpr const char *kNextItem = "找尋下一個工作標題";
inline constexpr const char *kNoItemsLeft = "無剩餘工作";
inline constexpr const char *kPauseSignal = "使用者發送暫停訊號";
inline constexpr const char *kUnexpectedError = "不明原因錯誤";

// Folder expansion
inline constexpr const char *kEmptyItemPath = "處理的路徑是空字串";
inline constexpr const char *kPathHoldsNul = "路徑中含有空字元,無法使用";
inline constexpr const char *kQueryAttributesBefore = "嘗試獲取 "; // the item, then:
inline constexpr const char *kQueryAttributesAfter = " 之屬性";
inline constexpr const char *kNoAttributes = "無法獲得檔案屬性";
inline constexpr const char *kIsFolder = " 為資料夾"; // after the item
inline constexpr const char *kIsFile = " 為檔案";     // after the item
inline constexpr const char *kFolderCreated = "建立資料夾";
inline constexpr const char *kExpandingFolder = "展開資料夾 ";  // followed by the item
inline constexpr const char *kProcessingFolder = "處理資料夾 "; // followed by the folder
inline constexpr const char *kReadingFile = "正在讀取檔案";
inline constexpr const char *kFolderListFailed = "無法讀取資料夾內容";
inline constexpr const char *kReceivingFolderSkipped = "略過接收檔案的本地資料夾 "; // the path
inline constexpr const char *kLinkLoopSkipped = "略過指回上層的資料夾連結 ";        // then the path

// Resumable copy
inline constexpr const char *kRemoteOpenFailed = "開啟遠端檔案失敗";
inline constexpr const char *kLocalOpenFailed = "開啟本地端檔案失敗";
inline constexpr const char *kUserCancelled = "使用者取消";
inline constexpr const char *kLengthsDiffer = "檔案長度不同無法續傳";
inline constexpr const char *kLocalPartDiffers = "本地端檔案內容與遠端不同,從頭重新複製 "; // path
inline constexpr const char *kRemoteChangedCopyAgain =
    "遠端檔案在複製中被更改,從頭重新複製 "; // path
inline constexpr const char *kRemoteChanged = "遠端檔案在複製中一再被更改";
inline constexpr const char *kAccessDenied = "存取被拒絕";
inline constexpr const char *kDiskFull = "磁碟空間已滿";
inline constexpr const char *kRetrying = "傳輸發生錯誤,重新測試 %d 次";
inline constexpr const char *kRetriesExhausted = "超過預設重試次數";
// kRetrying for one attempt, its number in place of %d.
inline std::string Retrying(int attempt)
{
    const std::string_view pattern = kRetrying;
    const auto at = pattern.find("%d");
    return std::string(pattern.substr(0, at)) + std::to_string(attempt)
           + std::string(pattern.substr(at + 2));
}
inline constexpr const char *kSeekFailed = "無法移動檔案讀寫位置";
inline constexpr const char *kLengthFailed = "無法取得檔案長度";
inline constexpr const char *kLocalReadBackFailed = "無法讀回本地端檔案內容";
inline constexpr const char *kLocalFileGone = "儲存資料夾已被刪除或移動,檔案未能保存";

// Causes of a failed remote call, where the log line has room for them
inline constexpr const char *kNoAttributesDenied = "無法獲得檔案屬性:存取被拒絕";
inline constexpr const char *kRemoteOpenDenied = "開啟遠端檔案失敗:存取被拒絕";
inline constexpr const char *kSignInNeeded = "遠端資料夾需要帳號與密碼,無法登入";
inline constexpr const char *kSignInRefused = "登入失敗:帳號或密碼錯誤";
inline constexpr const char *kSignInCancelled = "使用者取消登入";

} // namespace texts
