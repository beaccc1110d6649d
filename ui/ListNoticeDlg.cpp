#include "ui/ListNoticeDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace {

// Wide enough for a book's name and a reason on one line, as a box would be.
constexpr int kListWidthInChars = 72;

} // namespace

ListNoticeDlg::ListNoticeDlg(const QString& text, const QStringList& items, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("listNotice"));
    setWindowTitle(QStringLiteral("Tavistel"));

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const bool scrolls = items.size() > kShownLines;
    auto* label = new QLabel(scrolls ? text : text + QStringLiteral("\n\n") + items.join(QLatin1Char('\n')), this);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText); // book names are never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    grid->addWidget(icon, 0, 0, 2, 1);
    grid->addWidget(label, 0, 1);
    if (scrolls) {
        m_listField = new QPlainTextEdit(items.join(QLatin1Char('\n')), this);
        m_listField->setObjectName(QStringLiteral("list"));
        m_listField->setReadOnly(true);
        m_listField->setLineWrapMode(QPlainTextEdit::NoWrap);
        const QFontMetrics metrics(m_listField->font());
        const int frame = 2 * m_listField->frameWidth() + 8;
        m_listField->setMinimumSize(metrics.averageCharWidth() * kListWidthInChars,
                                    metrics.lineSpacing() * kShownLines + frame);
        grid->addWidget(m_listField, 1, 1);
    }
    grid->addWidget(buttons, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
