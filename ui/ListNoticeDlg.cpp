#include "ui/ListNoticeDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Wide enough for a book's name and a reason on one line; a longer line
// wraps in the text and scrolls sideways in the list.
constexpr int kWidthInChars = 110;

} // namespace

ListNoticeDlg::ListNoticeDlg(const QString& text, const QStringList& items, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("listNotice"));
    setWindowTitle(QStringLiteral("Tavistel"));
    // A screen reader says what the box is about as it opens.
    setAccessibleDescription(text);

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const bool scrolls = items.size() > kShownLines;
    auto* label = new QLabel(scrolls ? text : text + QStringLiteral("\n\n") + items.join(QLatin1Char('\n')), this);
    label->setObjectName(QStringLiteral("text"));
    label->setTextFormat(Qt::PlainText); // book names are never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QFontMetrics labelMetrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        widest = std::max(widest, labelMetrics.horizontalAdvance(line));
    label->setWordWrap(true);
    // A character to spare: a line exactly as wide as the label would wrap.
    label->setFixedWidth(std::min(widest, labelMetrics.averageCharWidth() * kWidthInChars)
                         + labelMetrics.averageCharWidth());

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
        // Named by the text above it, without its colon.
        QString name = text;
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        m_listField->setAccessibleName(name);
        m_listField->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Whole lines only, so no line shows cut in half before it scrolls.
        // The field lays each line out a whole number of pixels high, below
        // the document's top margin; its bottom margin scrolls with the lines.
        const QFontMetricsF metrics(m_listField->font());
        const int lineHeight = int(std::ceil(metrics.lineSpacing()));
        const int margins = 2 * m_listField->frameWidth() + int(std::ceil(m_listField->document()->documentMargin()));
        m_listField->setFixedSize(std::max(label->width(), int(metrics.averageCharWidth() * kWidthInChars / 2)),
                                  lineHeight * kShownLines + margins);
        grid->addWidget(m_listField, 1, 1);
    }
    grid->addWidget(buttons, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
