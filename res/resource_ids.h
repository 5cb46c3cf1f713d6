#pragma once

// Resource ids: icons, dialog templates, commands and controls. Icons are compiled in as
// ":/icons/<id>" (see harbrook.qrc); a widget's objectName is its id as text ("1030",
// "IDOK", "IDC_SHUTDOWN_TEXT"; res/object_name.h), so tests find controls by these ids.
namespace res {

// Icons.
inline constexpr int IDR_MAINFRAME = 128;    // program icon, tray icon, menu/toolbar id
inline constexpr int IDI_DROP = 129;         // red circle-and-slash: drop window, tree root
inline constexpr int IDI_COMPUTER_ROW = 136; // computer: JS_DONE and the remote computer column
inline constexpr int IDI_PUSHPIN = 138;      // header of the state and kind columns
inline constexpr int IDI_FOLDER = 140;       // header of the save folder column, tree folder
inline constexpr int IDI_RUNNING = 142;      // green play triangle
inline constexpr int IDI_PAUSED = 144;       // blue pause bars over a sheet
inline constexpr int IDI_FAILED = 145;       // brown cross
inline constexpr int IDI_WAITING = 146;      // list sheet with a green dotted arrow
inline constexpr int IDI_RETRYING = 147;     // yellow question mark beside binoculars
inline constexpr int IDI_LOG_INFO = 148;     // blue disc with a white i
inline constexpr int IDI_LOG_STEP = 149;     // yellow disc with a blue downward arrow
inline constexpr int IDI_LOG_ALERT = 151;    // red octagon with a white S
inline constexpr int IDI_REQUEUED = 166;     // green circular arrow
inline constexpr int IDI_SETTINGS = 169;     // settings emblem on a framed sheet
inline constexpr int IDI_DROP_WINDOW = 170;  // small window holding the red sign
inline constexpr int IDI_ON = 171;           // blue check mark
inline constexpr int IDI_OFF = 172;          // red cross
inline constexpr int IDI_SHUTDOWN = 173;     // computer
inline constexpr int IDI_SAME_FILE = 175;    // floppy disk
inline constexpr int IDI_TRANSFER = 176;     // network cable junction

// Row state icons, indexed by JobState.
inline constexpr int kStateIcons[7] = {IDI_WAITING,  IDI_RUNNING,  IDI_PAUSED,      IDI_FAILED,
                                       IDI_RETRYING, IDI_REQUEUED, IDI_COMPUTER_ROW};
// Log line icons, indexed by LogKind.
inline constexpr int kLogIcons[3] = {IDI_LOG_INFO, IDI_LOG_STEP, IDI_LOG_ALERT};

// Dialog templates of the windows that carry their number as objectName.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_DROPWND = 165;
inline constexpr int IDD_SHUTDOWN = 182;

// Commands.
inline constexpr int ID_JOB_PAUSE = 101;
inline constexpr int ID_JOB_SCHEDULE = 102;
inline constexpr int ID_JOB_RESET = 104;
inline constexpr int ID_JOB_DELETE = 105;
inline constexpr int ID_JOB_PROPERTIES = 106;
inline constexpr int ID_TRAY_SHOW = 107;
inline constexpr int ID_TRAY_HIDE = 108;
inline constexpr int ID_TRAY_EXIT = 109;
inline constexpr int ID_LOG_CLEAR = 110;
inline constexpr int ID_AUTO_SHUTDOWN = 32773;
inline constexpr int ID_OPTIONS = 32774;
inline constexpr int ID_DROP_WINDOW = 32775;
inline constexpr int ID_MAIL_AUTHOR = 32777;
inline constexpr int ID_UPDATE_SITE = 32778;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// A control's id as the dialog tables write it: a number for most controls, the symbol for
// the standard buttons and the countdown text. res::objectName turns it into the widget's
// objectName.
struct ControlId {
    int number;
    const char *symbol = nullptr;
};

// Standard buttons.
inline constexpr ControlId IDOK{1, "IDOK"};
inline constexpr ControlId IDCANCEL{2, "IDCANCEL"};

// Controls.
inline constexpr ControlId IDC_TAB{1027};              // download settings: tab frame
inline constexpr ControlId IDC_RESUME{1033};           // download settings: 續傳
inline constexpr ControlId IDC_OVERWRITE{1034};        // download settings: 覆蓋
inline constexpr ControlId IDC_ASK{1035};              // download settings: 詢問
inline constexpr ControlId IDC_BROWSE{1036};           // download settings: 瀏覽
inline constexpr ControlId IDC_WAIT_ON_ERROR{1039};    // download settings: wait
inline constexpr ControlId IDC_SAVE_AS_DEFAULT{1040};  // download settings: 儲存成預設值
inline constexpr ControlId IDC_ABANDON_ON_ERROR{1041}; // download settings: abandon
inline constexpr ControlId IDC_FOLDER{1042};           // download settings: folder box
inline constexpr ControlId IDC_SAME_RESUME{1030};      // same-file prompt: 接續
inline constexpr ControlId IDC_SAME_JOB_DEFAULT{1031}; // same-file prompt: check box
inline constexpr ControlId IDC_SAME_OVERWRITE{1033};   // same-file prompt: 覆蓋
inline constexpr ControlId IDC_SAME_CANCEL{1034};      // same-file prompt: 取消
inline constexpr ControlId IDC_JOB_ITEMS{1016};        // item list editor: the check list
inline constexpr ControlId IDC_SELECT_ALL{3};          // item list editor: 全部選取
inline constexpr ControlId IDC_SELECT_NONE{4};         // item list editor: 全部取消
inline constexpr ControlId IDC_SHUTDOWN_TEXT{1055, "IDC_SHUTDOWN_TEXT"}; // countdown text
// The sign-in dialog of a share, this build's own, named by its symbols.
inline constexpr ControlId IDC_SIGNIN_USER{1060, "IDC_SIGNIN_USER"};
inline constexpr ControlId IDC_SIGNIN_DOMAIN{1061, "IDC_SIGNIN_DOMAIN"};
inline constexpr ControlId IDC_SIGNIN_PASSWORD{1062, "IDC_SIGNIN_PASSWORD"};
inline constexpr ControlId IDC_SIGNIN_REMEMBER{1063, "IDC_SIGNIN_REMEMBER"};
inline constexpr ControlId IDC_SIGNIN_REFUSED{1064, "IDC_SIGNIN_REFUSED"};
// The main frame's toolbar: resource 128 like the frame, named by its symbol to tell them apart.
inline constexpr ControlId IDR_MAINFRAME_TOOLBAR{IDR_MAINFRAME, "IDR_MAINFRAME"};

} // namespace res
