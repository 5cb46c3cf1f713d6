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
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(const QString &mailAddress, const QString &siteAddress, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(Res::objectName(Res::IDD_ABOUTBOX));
    setWindowTitle(Texts::aboutCaption());
    // A caption with the close box only, as a modal frame has.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *icon = new QLabel(this);
    icon->setPixmap(Res::icon(Res::IDR_MAINFRAME).pixmap(32, 32));
    icon->setAlignment(Qt::AlignRight | Qt::AlignTop);

    auto *ok = new QPushButton(Texts::aboutOk(), this);
    ok->setObjectName(Res::objectName(Res::IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QGridLayout(this);
    layout->addWidget(textBlock(Texts::aboutVersionLines(), this), 0, 0);
    layout->addWidget(icon, 0, 1);
    layout->addWidget(textBlock(Texts::aboutDescriptionLines(), this), 1, 0, 1, 2);
    layout->addWidget(textBlock(Texts::aboutChangeLines(mailAddress, siteAddress), this), 2, 0, 1,
                      2);
    layout->addWidget(ok, 3, 1, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
