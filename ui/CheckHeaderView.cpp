/*
 * Draws a horizontal header whose first section holds a check box beside the column's title, while
 * other sections are drawn by QHeaderView as usual. Painting and hit-testing both take the box's
 * rectangle from CheckBoxRectIn, so the area that reacts is the one drawn. A press on the box only
 * emits checkBoxClicked; the shown state changes only when the owner calls SetChecked, which
 * repaints.
 */
#include "ui/CheckHeaderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

CheckHeaderView::CheckHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // With sections not clickable, a press on the header outside the box is no section click.
    setSectionsClickable(false);
    setHighlightSections(false);
}

void CheckHeaderView::SetChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    // The header draws on its viewport, so that is what must repaint; setting the same state again
    // returns early without repainting.
    viewport()->update();
}

QRect CheckHeaderView::CheckBoxRect() const
{
    // sectionViewportPosition follows horizontal scrolling, so the box stays on section 0 after
    // the header scrolls.
    return CheckBoxRectIn(QRect(sectionViewportPosition(0), 0, sectionSize(0), height()));
}

QRect CheckHeaderView::CheckBoxRectIn(const QRect& section) const
{
    // Lined up with the rows' check boxes below it.
    QStyleOptionButton option;
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // For example, with a 13 by 13 indicator, a focus margin of 2 (so margin 3) and a section at x
    // 0 and 24 high, the box is at x 4, y (24 - 13) / 2 = 5.
    return QRect(section.left() + margin + 1, section.top() + (section.height() - h) / 2, w, h);
}

void CheckHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex != 0) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader header;
    initStyleOption(&header);
    header.rect = rect;
    header.section = 0;
    header.position = count() == 1 ? QStyleOptionHeader::OnlyOneSection : QStyleOptionHeader::Beginning;
    header.text = model() ? model()->headerData(0, Qt::Horizontal).toString() : QString();
    header.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    style()->drawControl(QStyle::CE_HeaderSection, &header, painter, this);

    const QRect box = CheckBoxRectIn(rect);
    QStyleOptionButton check;
    check.initFrom(this);
    check.rect = box;
    check.state = (isEnabled() ? QStyle::State_Enabled : QStyle::State_None)
        | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, this);

    // The title starts 4 pixels right of the box: a box at x 4 and 13 wide has right() 16, so the
    // title starts at x 20.
    header.rect = rect.adjusted(box.right() + 4 - rect.left(), 0, 0, 0);
    style()->drawControl(QStyle::CE_HeaderLabel, &header, painter, this);
}

void CheckHeaderView::mousePressEvent(QMouseEvent* event)
{
    // A little slack around the box, as a real check box's label gives.
    if (event->button() == Qt::LeftButton
        && CheckBoxRect().adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
        emit checkBoxClicked();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}
