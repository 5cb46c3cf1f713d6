#pragma once

#include "core/job_events.h"
#include "ui/dialogs/modal_dialog.h"

#include <cstdint>

class QCheckBox;

// Asks what to do with a same-named local file: resume, overwrite or cancel, optionally for
// the rest of the job. Only collects the answer; the copy acts on it.
class CSameFileDlg final : public CModalDialog {
    Q_OBJECT
public:
    // Answer codes as the copy reads them.
    enum : std::uint8_t { kResume = 0, kOverwrite = 1, kCancel = 2, kDismissed = 3 };

    CSameFileDlg(const QString &title, QWidget *parent);

    // Dismissed until a button answers, so a prompt closed any other way never resumes or
    // overwrites by accident.
    std::uint8_t m_nChoice = kDismissed;
    int m_bJobDefault = 0;
    QString m_strTitle;

protected:
    // Enter without a focused button (the check box has the focus) and Escape both end the
    // prompt as dismissed, which the copy treats as cancel.
    void OnOK() override;
    void OnCancel() override;

private:
    void answer(std::uint8_t choice);

    QCheckBox *m_jobDefaultBox = nullptr;
};

// Runs the prompt modally over owner (UI thread) and returns the user's answer.
SameFileAnswer RunSameFileDialog(const QString &fileName, QWidget *owner);
