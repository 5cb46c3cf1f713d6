/*
 * Lets the user thin out a job's item list by unchecking rows. The constructor moves the strings
 * out of the caller's deque into checked tree rows, and putBack returns them in row order when the
 * dialog ends by OK, Cancel or destruction. Between those two points the rows hold the only copy,
 * so each way out has to pass through putBack.
 */
#include "ui/dialogs/job_list_dlg.h"

#include "core/job.h"
#include "res/icons.h"
#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Keeps a pointer to items and empties it, so the deque must outlive the dialog.
CJobListDlg::CJobListDlg(std::deque<std::string> &items, QWidget *parent)
    : CModalDialog(parent)
    , m_pItems(&items)
{
    setWindowTitle(texts::jobListDlgCaption());
    auto *cancel = makeButton(res::IDCANCEL, texts::cancelButton());
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(res::objectName(res::IDC_JOB_ITEMS));
    auto *selectAll = makeButton(res::IDC_SELECT_ALL, texts::jobListSelectAll());
    auto *selectNone = makeButton(res::IDC_SELECT_NONE, texts::jobListSelectNone());
    auto *hint = new QLabel(texts::jobListHint(), this);
    auto *ok = makeButton(res::IDOK, texts::okButton());
    connect(cancel, &QPushButton::clicked, this, &CJobListDlg::OnCancel);
    connect(ok, &QPushButton::clicked, this, &CJobListDlg::OnOK);
    connect(selectAll, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(selectNone, &QPushButton::clicked, this, [this] { setAllChecked(false); });

    m_pList->setColumnCount(1);
    m_pList->setHeaderLabels({texts::jobListColumn()});
    // With the last section stretched, the single column would follow the view's width and the 600
    // pixels set below would have no effect.
    m_pList->header()->setStretchLastSection(false);
    m_pList->setColumnWidth(0, 600);
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setIconSize(QSize(16, 16));
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Row 0 takes the list's first item; the job's list stays empty while the editor is open.
    const QIcon icon = res::icon(res::IDI_WAITING);
    // Taking from the back and inserting at row 0 keeps the order: for a, b, c the rows become c,
    // then b c, then a b c.
    while (!m_pItems->empty()) {
        auto *row = new QTreeWidgetItem;
        row->setText(0, QString::fromStdString(m_pItems->back()));
        row->setIcon(0, icon);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Checked);
        m_pList->insertTopLevelItem(0, row);
        m_pItems->pop_back();
    }

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(selectNone);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    for (QPushButton *button : {selectAll, selectNone, ok, cancel})
        button->setMinimumSize(dialogUnits(72, 14));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    resize(dialogUnits(363, 217));

    setTabOrder(cancel, m_pList);
    setTabOrder(m_pList, selectAll);
    setTabOrder(selectAll, selectNone);
    setTabOrder(selectNone, ok);
    // Enter clicks the focused button, so pressing it at once cancels and keeps the list whole.
    cancel->setFocus();
}

// A dialog torn down without OK or Cancel (its owner closing) must not lose the items.
CJobListDlg::~CJobListDlg()
{
    // The child widgets are deleted later, by the base destructor, so the rows can still be read
    // here; after OK or Cancel there are none left to add.
    putBack(true);
}

void CJobListDlg::setAllChecked(bool checked)
{
    for (int row = m_pList->topLevelItemCount() - 1; row >= 0; --row)
        m_pList->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CJobListDlg::putBack(bool keepUnchecked)
{
    // With a and c checked and b unchecked, OK gives a, c and Cancel gives a, b, c.
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = m_pList->topLevelItem(row);
        if (keepUnchecked || item->checkState(0) == Qt::Checked)
            m_pItems->push_back(item->text(0).toStdString());
    }
    // The rows go, so that no second end can put the items back twice.
    m_pList->clear();
}

void CJobListDlg::OnOK()
{
    putBack(false);
    CModalDialog::OnOK();
}

void CJobListDlg::OnCancel()
{
    putBack(true);
    CModalDialog::OnCancel();
}

void RunJobListDialog(CJob &job, QWidget *parent)
{
    // The dialog writes to m_listItems itself as it ends, so the result of exec is not needed.
    CJobListDlg dialog(job.m_listItems, parent);
    dialog.exec();
}
