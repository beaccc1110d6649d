/*
 * Builds the fixed-size About dialog. Every position and size is given in dialog units and turned
 * into pixels by the DialogUnits helpers. The dialog shows the icon, the version in bold, a
 * description and a notice, and its labels and OK button are child widgets owned by the dialog. OK
 * accepts the dialog.
 */
#include "ui/CAboutDlg.h"

#include "ui/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(const QString& versionText, const QIcon& icon, QWidget* parent)
    : QDialog(parent)
    , m_versionText(versionText)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About.."));
    // The dialog is 203 by 74 dialog units and cannot be resized.
    setFixedSize(DluToPixelsX(203), DluToPixelsY(74));

    auto* version = new QLabel(m_versionText, this);
    version->setObjectName(QStringLiteral("version"));
    // The label grows one pixel above and two below its 8-unit row.
    version->setGeometry(DluRect(42, 14, 154, 8).adjusted(0, -1, 0, 2));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);

    auto* what
        = new QLabel(QStringLiteral("Converts Kindle books to EPUB:\n.azw, .azw3, .azw4, .mobi and .prc."), this);
    // Two lines: the kinds of book do not fit beside the rest.
    what->setWordWrap(true);
    what->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    what->setGeometry(DluRect(42, 25, 154, 17));
    auto* notice = new QLabel(QStringLiteral("Copyright \u00a9 2026 Harrowgate"), this);
    notice->setGeometry(DluRect(42, 43, 154, 8).adjusted(0, 0, 0, 2));

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("icon"));
    m_iconLabel->setGeometry(DluRect(14, 14, 20, 20));
    // The icon is drawn at 32 by 32 pixels inside a label 20 units square.
    m_iconLabel->setPixmap(icon.pixmap(32, 32));
    m_iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(DluRect(146, 53, 50, 14));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
