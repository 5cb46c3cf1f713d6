/*
 * Builds a small fixed-size dialog in its constructor: read-only text blocks, an icon and one
 * default button that closes it. The wording comes from the texts functions, and the two addresses
 * passed in go only into the block of changes. Each widget is created with the dialog as its
 * parent, so Qt deletes it together with the dialog.
 */
#include "ui/dialogs/about_dlg.h"

#include "res/icons.h"
#include "res/object_name.h"
#include "res/resource_ids.h"
#include "ui/models/texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel *textBlock(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // With QLabel's automatic format detection, text such as "<name>" could be taken for a tag and
    // not shown.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(const QString &mailAddress, const QString &siteAddress, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(res::objectName(res::IDD_ABOUTBOX));
    setWindowTitle(texts::aboutCaption());
    // A caption with the close box only, as a modal frame has.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *icon = new QLabel(this);
    icon->setPixmap(res::icon(res::IDR_MAINFRAME).pixmap(32, 32));
    icon->setAlignment(Qt::AlignRight | Qt::AlignTop);

    auto *ok = new QPushButton(texts::aboutOk(), this);
    ok->setObjectName(res::objectName(res::IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QGridLayout(this);
    layout->addWidget(textBlock(texts::aboutVersionLines(), this), 0, 0);
    layout->addWidget(icon, 0, 1);
    // Spans both columns, so the long text also uses the width under the icon.
    layout->addWidget(textBlock(texts::aboutDescriptionLines(), this), 1, 0, 1, 2);
    layout->addWidget(textBlock(texts::aboutChangeLines(mailAddress, siteAddress), this), 2, 0, 1,
                      2);
    layout->addWidget(ok, 3, 1, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
