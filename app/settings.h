#pragma once

#include <QString>

#include <memory>

class QSettings;

// The program's stored settings, in one typed place; nothing else touches QSettings.
// The queue path lives where the Windows build kept it (the key "路徑", value
// "TLX工作檔案" under Local AppWizard-Generated Applications\Harbrook), which on Linux
// is the INI file under the XDG config folder. The other values are this build's own; they
// are read with their defaults and never written by the program.
class AppSettings final {
public:
    AppSettings();
    ~AppSettings();
    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    // The stored queue path; empty when missing.
    QString queuePath() const;
    void setQueuePath(const QString &path);
    // The per-user data folder + "/Harb.tlx".
    static QString defaultQueuePath();

    // Folder under which shares appear as HOST/share (FUSE clients such as smbnetfs);
    // HARBROOK_SHARE_ROOT in the environment wins. Empty when none is known.
    QString shareRoot() const;
    // How shares are reached: "mounts", "direct" or empty for every way in turn;
    // HARBROOK_SHARE_ACCESS wins where it runs (platform/share_map.h).
    QString shareAccess() const;
    // The time limit of one call into the built-in SMB client, in seconds; 0 when not set.
    // HARBROOK_SHARE_TIMEOUT wins where it runs.
    double shareTimeout() const;
    // The command that switches the computer off; HARBROOK_POWEROFF_COMMAND still
    // overrides it where it runs (platform/power_off.h).
    QString powerOffCommand() const;
    // Feedback mail address and update web page, shown in the About box and opened by
    // the help menu.
    QString feedbackMail() const;
    QString updateSite() const;

    static constexpr const char *kDefaultFeedbackMail = "harbrook@example.org";
    static constexpr const char *kDefaultUpdateSite = "https://example.org/harbrook";

private:
    QString readString(const QString &key, const QString &fallback) const;

    std::unique_ptr<QSettings> m_settings;
};
