// A saved window box fitted to the usable area of a screen.
#include <climits>

#include <QTest>

#include "ui/window/boxfit.h"

Q_DECLARE_METATYPE(WinBox)

namespace {

// A screen of 1280 x 1024 with a panel of 30 pixels at the top.
const QRect kArea(0, 30, 1280, 994);
const QSize kFrame(8, 30); // what the window manager's frame adds
const QSize kMinimum(300, 200);

} // namespace

class TestBoxFit : public QObject {
    Q_OBJECT

private slots:
    void fit_data()
    {
        QTest::addColumn<WinBox>("box");
        QTest::addColumn<WinBox>("expect");
        QTest::newRow("fits") << WinBox{100, 80, 700, 500} << WinBox{100, 80, 700, 500};
        QTest::newRow("too large") << WinBox{0, 0, 3000, 2000} << WinBox{0, 30, 1272, 964};
        QTest::newRow("largest numbers") << WinBox{0, 0, INT_MAX, INT_MAX} << WinBox{0, 30, 1272, 964};
        QTest::newRow("off the left") << WinBox{-900, 80, 700, 500} << WinBox{0, 80, 700, 500};
        QTest::newRow("off the top") << WinBox{100, -600, 700, 500} << WinBox{100, 30, 700, 500};
        QTest::newRow("off the right") << WinBox{5000, 80, 700, 500} << WinBox{572, 80, 700, 500};
        QTest::newRow("off the bottom") << WinBox{100, 4000, 700, 500} << WinBox{100, 494, 700, 500};
        QTest::newRow("partly off the right") << WinBox{1000, 80, 700, 500} << WinBox{572, 80, 700, 500};
        QTest::newRow("far off, numbers beyond int")
            << WinBox{-5000000000L, 9000000000L, 700, 500} << WinBox{0, 494, 700, 500};
        QTest::newRow("smaller than the window takes") << WinBox{10, 40, 0, -7} << WinBox{10, 40, 300, 200};
    }
    void fit()
    {
        QFETCH(WinBox, box);
        QFETCH(WinBox, expect);
        const WinBox got = fitBox(box, kArea, kFrame, kMinimum);
        QCOMPARE(got.left, expect.left);
        QCOMPARE(got.top, expect.top);
        QCOMPARE(got.width, expect.width);
        QCOMPARE(got.height, expect.height);
    }

    // A screen smaller than the window's least size: the area still wins.
    void screenSmallerThanTheWindow()
    {
        const WinBox got = fitBox({50, 50, 800, 600}, QRect(0, 0, 320, 240), QSize(0, 0), QSize(400, 300));
        QCOMPARE(got.width, 320L);
        QCOMPARE(got.height, 240L);
        QCOMPARE(got.left, 0L);
        QCOMPARE(got.top, 0L);
    }
};

QTEST_GUILESS_MAIN(TestBoxFit)
#include "tst_boxfit.moc"
