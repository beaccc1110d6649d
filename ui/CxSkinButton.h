#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

class QPixmap;

// A push button drawn from four state images (normal, hover, pressed,
// disabled), scaled into the button over a background strip or colour. The
// captions are part of the images; the button draws no text of its own.
// Press, release and the pushed state following the cursor while the left
// button is held come from QAbstractButton: released outside, no click.
// With keyboard focus (once the keyboard has moved it in the window, as the
// style shows it on the plain controls) a rounded outline inside the face
// shows where Space acts.
class CxSkinButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Face { Normal, Over, Down, Disabled };

    explicit CxSkinButton(QWidget* parent = nullptr);

    // Image files (resource paths), in the order normal, pressed, hover,
    // disabled. A missing file leaves that state without an image. The button
    // takes the normal image's size.
    void SetSkin(const QString& normal, const QString& down, const QString& over, const QString& disabled);
    // Background: the strip of `bitmap` (owned by the parent) at the button's
    // own top, from x = 0, or a plain colour.
    void SetBackBitmap(const QPixmap* bitmap);
    void SetBackColor(const QColor& colour);
    // The focus outline's colour: one that stands out on the face.
    void SetFocusColor(const QColor& colour);

    // The state image the button shows now.
    Face CurrentFace() const;
    const QImage& FaceImage(Face face) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PaintBackground(QPainter& painter);
    bool ShowsFocus() const;
    void PaintFocus(QPainter& painter) const;

    QImage m_imgNormal, m_imgDown, m_imgOver, m_imgDisabled;
    bool m_transparent = false; // a background is drawn under the image
    QColor m_backColor;
    QColor m_focusColor;
    const QPixmap* m_pBackBitmap = nullptr;
    bool m_backRectFixed = false; // false: m_rcInParent follows the button
    QRect m_rcInParent;
    bool m_mouseOver = false;
};
