#include "ui/CxSkinButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include <algorithm>

namespace {
constexpr qreal kDisabledOpacity = 0.5;
// The focus outline: 2 pixels wide, 3 pixels in from the button's edges,
// inside the face's own border (1 pixel, 2 when hovered) and its shadow,
// rounded as the face is.
constexpr qreal kFocusPen = 2;
constexpr qreal kFocusInset = 3 + kFocusPen / 2;
constexpr qreal kFaceRadius = 9;
} // namespace

CxSkinButton::CxSkinButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // Every pixel is drawn here, background included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_focusColor = palette().color(QPalette::Highlight);
}

void CxSkinButton::SetSkin(const QString& normal, const QString& down, const QString& over, const QString& disabled)
{
    m_imgNormal = QImage(normal);
    m_imgOver = QImage(over);
    m_imgDown = QImage(down);
    m_imgDisabled = QImage(disabled);
    if (!m_imgNormal.isNull())
        resize(m_imgNormal.size());
    updateGeometry();
    update();
}

void CxSkinButton::SetBackBitmap(const QPixmap* bitmap)
{
    m_transparent = true;
    m_pBackBitmap = bitmap;
    m_backRectFixed = false;
    update();
}

void CxSkinButton::SetBackColor(const QColor& colour)
{
    m_transparent = true;
    m_pBackBitmap = nullptr;
    m_backColor = colour;
    update();
}

void CxSkinButton::SetFocusColor(const QColor& colour)
{
    m_focusColor = colour;
    update();
}

CxSkinButton::Face CxSkinButton::CurrentFace() const
{
    if (!isEnabled())
        return Face::Disabled;
    if (isDown() || isChecked())
        return Face::Down;
    if (m_mouseOver && !m_imgOver.isNull())
        return Face::Over;
    return Face::Normal;
}

const QImage& CxSkinButton::FaceImage(Face face) const
{
    switch (face) {
    case Face::Over: return m_imgOver;
    case Face::Down: return m_imgDown;
    case Face::Disabled: return m_imgDisabled;
    case Face::Normal: break;
    }
    return m_imgNormal;
}

QSize CxSkinButton::sizeHint() const
{
    return m_imgNormal.isNull() ? QSize(75, 23) : m_imgNormal.size();
}

void CxSkinButton::PaintBackground(QPainter& painter)
{
    if (!m_pBackBitmap) {
        painter.fillRect(rect(), m_backColor);
        return;
    }
    if (!m_backRectFixed)
        m_rcInParent = geometry();
    // The strip at the button's height, always from the bitmap's left edge.
    painter.drawPixmap(QPoint(0, 0), *m_pBackBitmap, QRect(0, m_rcInParent.top(), width(), height()));
}

void CxSkinButton::paintEvent(QPaintEvent*)
{
    // Drawn off-screen first, so no frame ever shows the background alone.
    const qreal ratio = devicePixelRatioF();
    QPixmap buffer(size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::transparent);
    {
        QPainter painter(&buffer);
        if (m_transparent)
            PaintBackground(painter);
        const QImage& image = FaceImage(CurrentFace());
        if (!image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The disabled face is the normal picture: faded, so it does not look clickable.
            if (!isEnabled())
                painter.setOpacity(kDisabledOpacity);
            painter.drawImage(rect(), image);
        }
        if (ShowsFocus())
            PaintFocus(painter);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

bool CxSkinButton::ShowsFocus() const
{
    QStyleOption option;
    option.initFrom(this);
    return option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

void CxSkinButton::PaintFocus(QPainter& painter) const
{
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_focusColor, kFocusPen));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect()).adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
    const qreal radius = std::max<qreal>(2, std::min(kFaceRadius, height() / 4.0) - kFocusInset);
    painter.drawRoundedRect(ring, radius, radius);
}

void CxSkinButton::enterEvent(QEnterEvent* event)
{
    m_mouseOver = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CxSkinButton::leaveEvent(QEvent* event)
{
    m_mouseOver = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CxSkinButton::mousePressEvent(QMouseEvent* event)
{
    // A press ends the hover look; the next move over the button brings it back.
    m_mouseOver = false;
    QAbstractButton::mousePressEvent(event);
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) && !m_mouseOver && rect().contains(event->position().toPoint())) {
        m_mouseOver = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}
