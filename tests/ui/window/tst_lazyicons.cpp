// The style's standard icons read on first use, and the program's icon read without the
// toolkit's image format modules.
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ui/window/lazyicons.h"
#include "testconfig.h"

namespace {

// Whether any of the toolkit's image format modules is loaded into this process.
bool formatModuleLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/imageformats/") != std::string::npos)
            return true;
    return false;
}

QImage imageOf(const QIcon& icon, int side)
{
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestLazyIcons : public QObject {
    Q_OBJECT

private slots:
    // First, while this process has read no image yet: making the window's icons and the
    // program's icon, and measuring a button with one, loads no format module; loading them
    // ahead does, and the lazy icon draws.
    void noFormatModulesUntilDrawnOrPreloaded()
    {
        QVERIFY(!formatModuleLoaded());
        LazyIconStyle style;
        QToolButton button;
        button.setStyle(&style);
        button.setIcon(style.standardIcon(QStyle::SP_DirOpenIcon, nullptr, &button));
        button.setToolButtonStyle(Qt::ToolButtonIconOnly);
        QVERIFY(!button.sizeHint().isEmpty());
        const QIcon program = pngIcon(QStringLiteral(BF_SOURCE_DIR "/data/Bildfuchs.png"));
        QVERIFY(!program.isNull());
        QCOMPARE(program.availableSizes().value(0), QSize(64, 64));
        QVERIFY2(!formatModuleLoaded(), "a format module was loaded before any icon was drawn");
        const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
        const bool modules = !folder.entryList({QStringLiteral("*.so")}, QDir::Files).isEmpty();
        preloadImageFormats();
        QCOMPARE(formatModuleLoaded(), modules);
        preloadImageFormats(); // once per run; again it does nothing
        QVERIFY(!imageOf(button.icon(), 16).isNull());
    }

    // Drawn, a lazy icon is the one the style underneath gives, in every size.
    void sameAsTheStyleUnderneath_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("folder") << int(QStyle::SP_DirOpenIcon);
        QTest::newRow("menu bar extension") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
        QTest::newRow("vertical extension") << int(QStyle::SP_ToolBarVerticalExtensionButton);
        QTest::newRow("read at once: warning") << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("read at once: none such") << int(QStyle::SP_CustomBase);
    }
    void sameAsTheStyleUnderneath()
    {
        QFETCH(int, which);
        const auto sp = static_cast<QStyle::StandardPixmap>(which);
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        LazyIconStyle lazy(QStyleFactory::create(QStringLiteral("Fusion")));
        const QIcon expected = plain->standardIcon(sp);
        const QIcon icon = lazy.standardIcon(sp);
        QCOMPARE(icon.isNull(), expected.isNull());
        if (expected.isNull())
            return;
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        for (int side : {16, 24, 32})
            QCOMPARE(imageOf(icon, side), imageOf(expected, side));
        QCOMPARE(icon.actualSize(QSize(32, 32)), expected.actualSize(QSize(32, 32)));
    }

    // An icon kept longer than the widget it was made for, or than the style, still draws.
    void outlivesItsWidgetAndStyle()
    {
        QIcon forGoneWidget;
        QIcon forGoneStyle;
        {
            LazyIconStyle style;
            auto* widget = new QWidget;
            forGoneWidget = style.standardIcon(QStyle::SP_DirOpenIcon, nullptr, widget);
            delete widget;
            forGoneStyle = style.standardIcon(QStyle::SP_DirOpenIcon);
            QVERIFY(!imageOf(forGoneWidget, 16).isNull());
        }
        QVERIFY(!imageOf(forGoneStyle, 16).isNull());
        const QIcon copy = forGoneStyle; // shared, and drawn again from what was read
        QCOMPARE(imageOf(copy, 16), imageOf(forGoneStyle, 16));
    }

    // The program's icon file: a PNG gives its picture, anything else no icon.
    void pngIconReadsOnlyPng_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QFile png(QStringLiteral(BF_SOURCE_DIR "/data/Bildfuchs.png"));
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray bytes = png.readAll();
        QTest::newRow("the program's icon") << bytes << true;
        QTest::newRow("cut off") << bytes.left(40) << false;
        QTest::newRow("text") << QByteArray("not a picture\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void pngIconReadsOnlyPng()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("icon.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QIcon icon = pngIcon(path);
        QCOMPARE(!icon.isNull(), readable);
        if (readable) // the picture the toolkit's own reading gives
            QCOMPARE(imageOf(icon, 64),
                     imageOf(QIcon(QStringLiteral(BF_SOURCE_DIR "/data/Bildfuchs.png")), 64));
        QVERIFY(pngIcon(dir.filePath(QStringLiteral("missing.png"))).isNull());
    }
};

QTEST_MAIN(TestLazyIcons)
#include "tst_lazyicons.moc"
