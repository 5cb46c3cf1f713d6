/*
 * Shows a three-button prompt under a title given by the caller and hands back the choice and the
 * check box state. The buttons record their code through answer, Enter without a focused button
 * and Escape record kDismissed, and RunSameFileDialog reads both fields from the dialog after exec
 * returns. The result of exec itself carries no answer.
 */
#include "ui/dialogs/same_file_dlg.h"

#include "res/object_name.h"
#include "ui/models/texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSameFileDlg::CSameFileDlg(const QString &title, QWidget *parent)
    : CModalDialog(parent)
    , m_strTitle(title)
{
    // The title bar has no close box; Escape remains as the way to dismiss the prompt.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(m_strTitle);

    auto *resume = makeButton(res::IDC_SAME_RESUME, texts::sameFileResume());
    auto *overwrite = makeButton(res::IDC_SAME_OVERWRITE, texts::sameFileOverwrite());
    auto *cancel = makeButton(res::IDC_SAME_CANCEL, texts::sameFileCancel());
    connect(resume, &QPushButton::clicked, this, [this] { answer(kResume); });
    connect(overwrite, &QPushButton::clicked, this, [this] { answer(kOverwrite); });
    connect(cancel, &QPushButton::clicked, this, [this] { answer(kCancel); });
    m_jobDefaultBox = new QCheckBox(texts::sameFileJobDefault(), this);
    m_jobDefaultBox->setObjectName(res::objectName(res::IDC_SAME_JOB_DEFAULT));
    connect(m_jobDefaultBox, &QCheckBox::toggled, this,
            [this](bool checked) { m_bJobDefault = checked ? 1 : 0; });

    auto *frame = new QGroupBox(this);
    auto *text = new QLabel(texts::sameFileText(), frame);
    text->setAlignment(Qt::AlignCenter);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {resume, overwrite, cancel}) {
        // makeButton parents the buttons to the dialog; they move into the frame whose layout
        // places them.
        button->setParent(frame);
        button->setMinimumWidth(dialogUnits(32, 0).width());
        buttons->addWidget(button);
    }
    m_jobDefaultBox->setParent(frame);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(text);
    frameLayout->addLayout(buttons);
    frameLayout->addWidget(m_jobDefaultBox, 0, Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    // A modal frame: nothing for the window manager to resize or maximise.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(resume, overwrite);
    setTabOrder(overwrite, cancel);
    setTabOrder(cancel, m_jobDefaultBox);
    // Enter at once answers resume.
    resume->setFocus();
}

void CSameFileDlg::answer(std::uint8_t choice)
{
    m_nChoice = choice;
    // done closes the dialog without going through accept or reject, whose overrides would reach
    // OnOK or OnCancel and replace the choice with kDismissed.
    done(0);
}

void CSameFileDlg::OnOK()
{
    answer(kDismissed);
}

void CSameFileDlg::OnCancel()
{
    m_nChoice = kDismissed;
    CModalDialog::OnCancel();
}

SameFileAnswer RunSameFileDialog(const QString &fileName, QWidget *owner)
{
    // The file name becomes the window title.
    CSameFileDlg dialog(fileName, owner);
    dialog.exec();
    return {dialog.m_nChoice, dialog.m_bJobDefault != 0};
}
