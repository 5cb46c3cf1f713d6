#pragma once

#include "ui/dialogs/modal_dialog.h"

#include <deque>
#include <string>

class CJob;
class QTreeWidget;

// Check list of a job's items: unchecked items leave the job on OK, Cancel puts every item
// back. While the editor is open the items live only in the list and the job's list is
// empty, so it must never be opened on the job being run.
class CJobListDlg final : public CModalDialog {
    Q_OBJECT
public:
    CJobListDlg(std::deque<std::string> &items, QWidget *parent);
    ~CJobListDlg() override;

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    void setAllChecked(bool checked);
    // Appends the rows' texts to the item list in row order, the unchecked ones only if
    // keepUnchecked.
    void putBack(bool keepUnchecked);

    QTreeWidget *m_pList = nullptr;
    std::deque<std::string> *m_pItems = nullptr;
};

// The job list's editor command: edits job.m_listItems in place.
void RunJobListDialog(CJob &job, QWidget *parent);
