/*
 * Edits one set of download settings, which lives both in the members and in the controls.
 * LoadControls copies members to controls and TakeControls copies them back; OK takes the controls
 * in, checks the folder and only then closes, so StoreInto hands out checked values afterwards.
 * The members start as a copy of the program defaults, which change here only through
 * OnSaveAsDefault. The defaults dialog reuses the page and makes that store part of its OK. Two
 * functions at the end run the dialogs, one for a job and one for the defaults.
 */
#include "ui/dialogs/download_dlg.h"

#include "core/job.h"
#include "core/program_options.h"
#include "res/object_name.h"
#include "ui/dialogs/message_box.h"
#include "ui/models/texts.h"
#include "ui/widgets/favorite_tree.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

QString browseWithFileDialog(QWidget *owner, const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

// The browser starts at the desktop, the root of the shell's folder browser; without a
// desktop folder, at home.
QString browserStart()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt may return an empty path when it knows no desktop folder; isDir() is false for that too,
    // so home is used.
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

// One browser shared by every dialog. The local static is created on first use, so replacing it
// does not depend on the order in which globals are set up; the reference lets setFolderBrowser
// assign through it.
CDownloadDlg::FolderBrowser &folderBrowser()
{
    static CDownloadDlg::FolderBrowser browser = browseWithFileDialog;
    return browser;
}

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(false);
    return label;
}

} // namespace

CDownloadDlg::CDownloadDlg(QWidget *parent)
    : CModalDialog(parent)
{
    const CDLValue &defaults = ProgramOptions.defaultSettings;
    m_nOverwrite = defaults.m_bOverwrite;
    m_nAsk = defaults.m_bAsk;
    m_nResume = defaults.m_bResume;
    m_nWaitOnError = defaults.m_bWaitOnError;
    m_nAbandonOnError = defaults.m_bAbandonOnError;
    m_strFolder = QString::fromStdString(defaults.m_strSaveFolder);

    setWindowTitle(texts::downloadDlgCaption());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The controls must exist before LoadControls, which uses the box pointers without a null
    // check.
    buildControls();
    LoadControls();
}

void CDownloadDlg::setFolderBrowser(FolderBrowser browser)
{
    folderBrowser() = browser ? std::move(browser) : FolderBrowser(browseWithFileDialog);
}

void CDownloadDlg::buildControls()
{
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(res::objectName(res::IDC_TAB));
    // With a single page there is nothing to switch to, so the keyboard focus skips the tab bar.
    m_tab->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget(m_tab);

    m_folderBox = new QLineEdit(page);
    m_folderBox->setObjectName(res::objectName(res::IDC_FOLDER));
    auto *browse = makeButton(res::IDC_BROWSE, texts::browseButton());
    browse->setParent(page);
    connect(browse, &QPushButton::clicked, this, &CDownloadDlg::OnBrowse);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderBox, 1);
    folderRow->addWidget(browse);

    auto *fileAccess = new QGroupBox(texts::fileAccessGroup(), page);
    auto *fileAccessLayout = new QVBoxLayout(fileAccess);
    fileAccessLayout->addWidget(makeLabel(texts::sameFileLabel(), fileAccess));
    m_resumeBox = makeChoice(res::IDC_RESUME, texts::resumeBox(),
                             [this] { chooseSameFile(CDLValue::SameFileMode::Resume); });
    m_overwriteBox = makeChoice(res::IDC_OVERWRITE, texts::overwriteBox(),
                                [this] { chooseSameFile(CDLValue::SameFileMode::Overwrite); });
    m_askBox = makeChoice(res::IDC_ASK, texts::askBox(),
                          [this] { chooseSameFile(CDLValue::SameFileMode::Ask); });
    for (QCheckBox *box : {m_resumeBox, m_overwriteBox, m_askBox})
        fileAccessLayout->addWidget(box);

    auto *transfer = new QGroupBox(texts::transferGroup(), page);
    auto *transferLayout = new QVBoxLayout(transfer);
    transferLayout->addWidget(makeLabel(texts::transferErrorLabel(), transfer));
    m_waitBox = makeChoice(res::IDC_WAIT_ON_ERROR, texts::waitOnErrorBox(),
                           [this] { chooseOnError(CDLValue::OnErrorMode::Wait); });
    m_abandonBox = makeChoice(res::IDC_ABANDON_ON_ERROR, texts::abandonOnErrorBox(),
                              [this] { chooseOnError(CDLValue::OnErrorMode::Abandon); });
    transferLayout->addWidget(m_waitBox);
    transferLayout->addWidget(m_abandonBox);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(makeLabel(texts::folderPrompt(), page));
    pageLayout->addLayout(folderRow);
    pageLayout->addSpacing(dialogUnits(0, 6).height());
    pageLayout->addWidget(fileAccess);
    pageLayout->addWidget(transfer);
    pageLayout->addStretch(1);
    m_tab->addTab(page, texts::downloadTab());

    m_saveAsDefault = makeButton(res::IDC_SAVE_AS_DEFAULT, texts::saveAsDefaultButton());
    connect(m_saveAsDefault, &QPushButton::clicked, this, &CDownloadDlg::OnSaveAsDefault);
    auto *ok = makeButton(res::IDOK, texts::okButton());
    // OnOK is virtual and the call through the member pointer is resolved at click time, so in
    // CDefaultDownloadDlg this same connection runs the override.
    connect(ok, &QPushButton::clicked, this, &CDownloadDlg::OnOK);
    auto *cancel = makeButton(res::IDCANCEL, texts::cancelButton());
    connect(cancel, &QPushButton::clicked, this, &CDownloadDlg::OnCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveAsDefault);
    buttons->addStretch(1);
    // All three buttons get the minimum size, but m_saveAsDefault is already in the row, left of
    // the stretch, so only the other two are added here.
    for (QPushButton *button : {m_saveAsDefault, ok, cancel}) {
        button->setMinimumSize(dialogUnits(57, 16));
        if (button != m_saveAsDefault)
            buttons->addWidget(button);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tab, 1);
    layout->addLayout(buttons);
    // A modal frame: nothing for the window manager to resize or maximise.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The pairs must form a chain, each call starting where the last one ended. This comes after
    // the layouts are in place because setTabOrder needs both widgets in the same window.
    QWidget *order[] = {m_folderBox, browse,    m_resumeBox,  m_overwriteBox,
                        m_askBox,    m_waitBox, m_abandonBox, m_saveAsDefault,
                        ok,          cancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_folderBox->setFocus();
}

QCheckBox *CDownloadDlg::makeChoice(res::ControlId id, const QString &text,
                                    const std::function<void()> &choose)
{
    // Created without a parent; adding it to a group's layout in buildControls makes the group box
    // its owner.
    auto *box = new QCheckBox(text);
    box->setObjectName(res::objectName(id));
    // Uses clicked, not toggled: setChecked in LoadControls does not emit clicked, so the reload
    // cannot trigger another choice. Example: Ask is ticked and the user clicks Resume; m_nResume
    // becomes 1 and m_nAsk 0, and the reload clears the Ask box. A click on a ticked box would
    // untick it, but the reload ticks it again, so a click never empties a group.
    connect(box, &QCheckBox::clicked, this, [this, choose] {
        choose();
        LoadControls();
    });
    return box;
}

void CDownloadDlg::chooseSameFile(CDLValue::SameFileMode mode)
{
    m_nResume = mode == CDLValue::SameFileMode::Resume;
    m_nOverwrite = mode == CDLValue::SameFileMode::Overwrite;
    m_nAsk = mode == CDLValue::SameFileMode::Ask;
}

void CDownloadDlg::chooseOnError(CDLValue::OnErrorMode mode)
{
    m_nWaitOnError = mode == CDLValue::OnErrorMode::Wait;
    m_nAbandonOnError = mode == CDLValue::OnErrorMode::Abandon;
}

// A box is ticked only for the value 1. A group whose flags are all 0 shows no tick, and
// TakeControls reads it back as all 0; no choice is made for the user.
void CDownloadDlg::LoadControls()
{
    m_resumeBox->setChecked(m_nResume == 1);
    m_overwriteBox->setChecked(m_nOverwrite == 1);
    m_askBox->setChecked(m_nAsk == 1);
    m_waitBox->setChecked(m_nWaitOnError == 1);
    m_abandonBox->setChecked(m_nAbandonOnError == 1);
    m_folderBox->setText(m_strFolder);
}

void CDownloadDlg::TakeControls()
{
    m_nResume = m_resumeBox->isChecked() ? 1 : 0;
    m_nOverwrite = m_overwriteBox->isChecked() ? 1 : 0;
    m_nAsk = m_askBox->isChecked() ? 1 : 0;
    m_nWaitOnError = m_waitBox->isChecked() ? 1 : 0;
    m_nAbandonOnError = m_abandonBox->isChecked() ? 1 : 0;
    m_strFolder = m_folderBox->text();
}

// Reads the members, not the controls, so TakeControls must have run since the last edit.
void CDownloadDlg::StoreInto(CDLValue &settings) const
{
    settings.m_strSaveFolder = m_strFolder.toStdString();
    settings.m_bOverwrite = m_nOverwrite;
    settings.m_bAsk = m_nAsk;
    settings.m_bResume = m_nResume;
    settings.m_bWaitOnError = m_nWaitOnError;
    settings.m_bAbandonOnError = m_nAbandonOnError;
}

void CDownloadDlg::OnBrowse()
{
    const QString folder = folderBrowser()(this, texts::browseFolderTitle(), browserStart());
    if (folder.isEmpty())
        return;
    // Qt returns the path with forward slashes. The choice boxes need no TakeControls before the
    // reload, since each click has already updated its members.
    m_strFolder = QDir::toNativeSeparators(folder);
    LoadControls();
}

// Works on m_strFolder, so TakeControls must come first. An existing plain file of that name also
// counts as missing: the question appears, mkdir then fails and the stop message is shown.
bool CDownloadDlg::CheckFolder()
{
    if (!QFileInfo(m_strFolder).isDir()) {
        if (CMessageBox::question(this, texts::folderMissingQuestion(), texts::questionCaption())
            != CMessageBox::Answer::Ok)
            return false;
        // One level only: the parent must exist. An empty box names no folder at all.
        if (m_strFolder.isEmpty() || !QDir().mkdir(m_strFolder)) {
            CMessageBox::stop(this, texts::folderCreateFailed(), texts::messageCaption());
            return false;
        }
    }
    // The engine saves by this path long after the dialog, so fix it to an absolute one.
    m_strFolder = QDir::toNativeSeparators(QDir(m_strFolder).absolutePath());
    // The box must show the absolute path as well, because CDefaultDownloadDlg's OnOK calls
    // OnSaveAsDefault after this check, and that reads the box again. With "files" typed and /home
    // as current directory, it would otherwise store "files" instead of /home/files.
    m_folderBox->setText(m_strFolder);
    return true;
}

void CDownloadDlg::OnOK()
{
    TakeControls();
    if (CheckFolder())
        EndWithOK();
}

void CDownloadDlg::OnSaveAsDefault()
{
    TakeControls();
    // Stored before the tree is rebuilt and the signal goes out, so listeners already find the new
    // defaults.
    StoreInto(ProgramOptions.defaultSettings);
    CFavoriteTree::RebuildSettingsTree();
    emit defaultsStored();
}

CDefaultDownloadDlg::CDefaultDownloadDlg(QWidget *parent)
    : CDownloadDlg(parent)
{
    // The button is only put out of use, not removed, since the base class built it into the row
    // and the tab order. OnSaveAsDefault still runs, called directly from OnOK.
    m_saveAsDefault->setEnabled(false);
    m_saveAsDefault->hide();
    setWindowTitle(texts::defaultDownloadDlgCaption());
}

// The folder is checked before anything is stored, so a refused folder leaves the defaults as they
// were. Ends through EndWithOK because the base class's OnOK would check the folder a second time.
void CDefaultDownloadDlg::OnOK()
{
    TakeControls();
    if (!CheckFolder())
        return;
    OnSaveAsDefault();
    EndWithOK();
}

bool RunDownloadDialog(CJob &job, QWidget *parent)
{
    CDownloadDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog object outlives exec(), so its members still hold what OnOK took in. The settings
    // are written before the state changes, so a job marked waiting here already has them.
    dialog.StoreInto(job.m_settings);
    job.setState(JS_WAITING);
    return true;
}

void RunDefaultDownloadDialog(QWidget *parent)
{
    CDefaultDownloadDlg dialog(parent);
    // The result is not needed: OnOK has stored the values by the time exec() returns, and a
    // cancel has nothing to undo because the dialog edits its own copy.
    dialog.exec();
}
