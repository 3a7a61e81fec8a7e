#pragma once
// The style's standard icons read when they are first drawn or measured, not when a widget
// is made: reading the first image file lets the toolkit load every image format module it
// has (a dozen libraries), which a program that starts as an icon does not need yet.
#include <QIcon>
#include <QProxyStyle>

class LazyIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The application's own style underneath, as it would be without this one.
    LazyIconStyle() = default;
    explicit LazyIconStyle(QStyle* base) : QProxyStyle(base) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Reads a PNG file with the toolkit's own reader only (no format modules); a null icon when
// the file cannot be read.
QIcon pngIcon(const QString& file);

// Loads the toolkit's image format modules now, once per run: the program does so while it
// waits as an icon, so that the window's first opening (its icons, the first thumbnails) does
// not wait for them.
void preloadImageFormats();
