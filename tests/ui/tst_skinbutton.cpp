// The skinned button: which face it shows for hover, press, drag out and
// back, release outside and disabled; what it paints.
#include "ui/CxSkinButton.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kNormal = QStringLiteral(":/buttons/add-files-normal.png");
const QString kDown = QStringLiteral(":/buttons/add-files-pressed.png");
const QString kOver = QStringLiteral(":/buttons/add-files-hover.png");
} // namespace

class TestSkinButton : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> parent;
    CxSkinButton* button = nullptr;
    QPixmap back;
    using Face = CxSkinButton::Face;

    void Move(const QPoint& pos, Qt::MouseButtons buttons)
    {
        // Sent directly, so the held button travels with the move.
        QMouseEvent move(QEvent::MouseMove, pos, button->mapToGlobal(pos), Qt::NoButton, buttons, {});
        QApplication::sendEvent(button, &move);
    }

private slots:
    void init()
    {
        // A background with a red band at the left: the strip must come from x = 0.
        back = QPixmap(800, 200);
        back.fill(Qt::blue);
        QPainter(&back).fillRect(0, 0, 40, 200, Qt::red);
        parent = std::make_unique<QWidget>();
        parent->resize(600, 200);
        button = new CxSkinButton(parent.get());
        button->move(300, 23);
        button->SetSkin(kNormal, kDown, kOver, kNormal);
        button->SetBackBitmap(&back);
        parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    }

    void cleanup() { parent.reset(); }

    void takesTheNormalImagesSize() { QCOMPARE(button->size(), QSize(156, 44)); }

    void hoverAndPress()
    {
        QCOMPARE(button->CurrentFace(), Face::Normal);
        QTest::mouseMove(button, button->rect().center());
        QTRY_COMPARE(button->CurrentFace(), Face::Over);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(button->CurrentFace(), Face::Down);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(button->CurrentFace(), Face::Normal);
    }

    void dragOutAndBackThenReleaseOutside()
    {
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        const QPoint inside = button->rect().center();
        const QPoint outside(button->width() + 30, inside.y());
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        QCOMPARE(button->CurrentFace(), Face::Down);
        Move(outside, Qt::LeftButton);
        QCOMPARE(button->CurrentFace(), Face::Normal);
        Move(inside, Qt::LeftButton);
        QCOMPARE(button->CurrentFace(), Face::Down);
        Move(outside, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(button->CurrentFace(), Face::Normal);
    }

    void disabledShowsItsImageWhateverTheMouseDoes()
    {
        button->setEnabled(false);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(button->CurrentFace(), Face::Disabled);
        QCOMPARE(button->FaceImage(Face::Disabled), QImage(kNormal));
        QCOMPARE(clicked.count(), 0);
    }

    void paintsTheImageOverTheStripFromTheLeftEdge()
    {
        const QImage shown = button->grab().toImage();
        const QImage normal = button->FaceImage(button->CurrentFace()).convertToFormat(QImage::Format_ARGB32);
        // The corner is transparent in the image: the strip shows, taken at
        // x = 0 of the bitmap although the button stands at x = 300.
        QCOMPARE(QColor(shown.pixel(0, 0)), QColor(Qt::red));
        // The middle of the face is opaque: the image itself.
        const QPoint mid(10, normal.height() / 2);
        QCOMPARE(qAlpha(normal.pixel(mid)), 255);
        QCOMPARE(QColor(shown.pixel(mid)).rgb(), QColor(normal.pixel(mid)).rgb());
    }

    void plainColourBackground()
    {
        button->SetBackColor(QColor(247, 251, 255));
        QCOMPARE(QColor(button->grab().toImage().pixel(0, 0)), QColor(247, 251, 255));
    }
};

QTEST_MAIN(TestSkinButton)
#include "tst_skinbutton.moc"
