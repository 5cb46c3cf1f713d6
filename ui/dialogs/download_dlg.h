#pragma once

#include "core/dlvalue.h"
#include "ui/dialogs/modal_dialog.h"

#include <functional>

class CJob;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The download settings of a new job: save folder, same-file choice and on-error choice.
// Starts from ProgramOptions.defaultSettings; OK only with a folder that exists (offering to
// create it). The five choices are plain check boxes that the dialog keeps exclusive.
class CDownloadDlg : public CModalDialog {
    Q_OBJECT
public:
    explicit CDownloadDlg(QWidget *parent = nullptr);

    // Asks for a folder (owner, title, start folder); an empty result means cancelled.
    // Tests replace it; null restores the default, QFileDialog::getExistingDirectory.
    using FolderBrowser = std::function<QString(QWidget *, const QString &, const QString &)>;
    static void setFolderBrowser(FolderBrowser browser);

    int m_nOverwrite = 0;
    int m_nAsk = 0;
    int m_nResume = 0;
    int m_nWaitOnError = 0;
    int m_nAbandonOnError = 0;
    QString m_strFolder;

    // Copies the folder and the five choices as they stand into settings (the cancel flag is
    // left alone): a group the user never clicked keeps the flags the dialog started from.
    void StoreInto(CDLValue &settings) const;

signals:
    // Emitted after new defaults were stored into ProgramOptions.defaultSettings.
    void defaultsStored();

protected:
    void OnOK() override;
    // Loads every control from the members (the folder box too) or takes them in.
    void LoadControls();
    void TakeControls();
    // Makes sure m_strFolder names a folder, asking to create it; false keeps the dialog open.
    bool CheckFolder();
    void OnSaveAsDefault();
    // Ends the dialog with OK, skipping this class's folder check.
    void EndWithOK() { CModalDialog::OnOK(); }

    QPushButton *m_saveAsDefault = nullptr;

private:
    void buildControls();
    // A choice box: a click runs choose (which sets the members of its group), then reloads.
    QCheckBox *makeChoice(res::ControlId id, const QString &text,
                          const std::function<void()> &choose);
    // Sets the members of one group: the chosen one to 1, the others to 0.
    void chooseSameFile(CDLValue::SameFileMode mode);
    void chooseOnError(CDLValue::OnErrorMode mode);
    void OnBrowse();

    QTabWidget *m_tab = nullptr;
    QLineEdit *m_folderBox = nullptr;
    QCheckBox *m_resumeBox = nullptr;
    QCheckBox *m_overwriteBox = nullptr;
    QCheckBox *m_askBox = nullptr;
    QCheckBox *m_waitBox = nullptr;
    QCheckBox *m_abandonBox = nullptr;
};

// The program's default download settings: the same page, no "store as default" button;
// OK stores the values into ProgramOptions.defaultSettings and rebuilds the settings tree.
class CDefaultDownloadDlg final : public CDownloadDlg {
    Q_OBJECT
public:
    explicit CDefaultDownloadDlg(QWidget *parent = nullptr);

protected:
    void OnOK() override;
};

// The job list's settings step for a new job: on OK copies the folder and the five choices
// into job.m_settings, marks the job waiting and returns true; on Cancel leaves it alone.
bool RunDownloadDialog(CJob &job, QWidget *parent);
// The options command: edits the default download settings.
void RunDefaultDownloadDialog(QWidget *parent);
