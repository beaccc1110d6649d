// The skinned button: which face it shows for hover, press, drag out and
// back, release outside and disabled; what it paints; its focus outline.
#include "ui/CxSkinButton.h"

#include <QPainter>
#include <QPushButton>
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

    void keyboardFocusShowsAnOutlineInsideTheButton()
    {
        button->SetFocusColor(Qt::green);
        auto* before = new QPushButton(QStringLiteral("before"), parent.get());
        before->show();
        const QImage plain = button->grab().toImage();
        // Focus the program gives (the window's first control) shows
        // nothing until the keyboard has moved it, as the style's own do.
        button->setFocus();
        QVERIFY(button->hasFocus());
        QCOMPARE(button->grab().toImage(), plain);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        const QImage focused = button->grab().toImage();
        // The outline, all round, inside the face's border (3 pixels in), so
        // nothing of it is cut off; the edge and the face's middle as they were.
        const int w = focused.width(), h = focused.height();
        for (const QPoint at : {QPoint(w / 2, 4), QPoint(w / 2, h - 5), QPoint(4, h / 2), QPoint(w - 5, h / 2)})
            QCOMPARE(QColor(focused.pixel(at)), QColor(Qt::green));
        for (int x = 0; x < w; ++x) {
            for (int y : {0, 1, 2, h - 1, h - 2, h - 3})
                QCOMPARE(focused.pixel(x, y), plain.pixel(x, y));
        }
        QCOMPARE(focused.pixel(w / 2, h / 2), plain.pixel(w / 2, h / 2));
        // Gone with the focus.
        QTest::keyClick(button, Qt::Key_Backtab);
        QVERIFY(!button->hasFocus());
        QCOMPARE(button->grab().toImage(), plain);
    }

    void plainColourBackground()
    {
        button->SetBackColor(QColor(247, 251, 255));
        QCOMPARE(QColor(button->grab().toImage().pixel(0, 0)), QColor(247, 251, 255));
    }
};

QTEST_MAIN(TestSkinButton)
#include "tst_skinbutton.moc"
