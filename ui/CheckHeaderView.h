#pragma once

#include <QHeaderView>

// A horizontal header whose first section carries a check box, painted and
// hit-tested here; a click on it is reported, the state is set by the owner.
class CheckHeaderView : public QHeaderView {
    Q_OBJECT

public:
    explicit CheckHeaderView(QWidget* parent = nullptr);

    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked);
    // The check box within section 0, in header coordinates.
    QRect CheckBoxRect() const;

signals:
    void checkBoxClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect CheckBoxRectIn(const QRect& section) const;

    bool m_checked = false;
};
