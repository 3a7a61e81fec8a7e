#include "ui/window/lazyicons.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace {

// Stands for a standard icon of the style until something needs its pixels or sizes.
class LazyStandardIcon final : public QIconEngine {
public:
    LazyStandardIcon(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(const_cast<QStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget))
    {
    }

    QIconEngine* clone() const override { return new LazyStandardIcon(*this); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().pixmap(size, 1.0, mode, state);
    }
    // size in device-independent pixels, scale the device's pixel ratio
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return real().availableSizes(mode, state);
    }
    QString iconName() override { return real().name(); }
    // Asked by every tool button for its size hint: answered without reading, which holds for
    // the icons made lazily (each style has them); once read, the real answer.
    bool isNull() override { return read_ && icon_.isNull(); }
    void virtual_hook(int id, void* data) override
    {
        if (id == QIconEngine::ScaledPixmapHook) {
            auto* arg = static_cast<QIconEngine::ScaledPixmapArgument*>(data);
            arg->pixmap = scaledPixmap(arg->size, arg->mode, arg->state, arg->scale);
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    LazyStandardIcon(const LazyStandardIcon& other) = default;

    const QIcon& real()
    {
        if (!read_) {
            read_ = true;
            // the style underneath the lazy one (the application's, should that one be gone);
            // the widget only while it still exists
            const QStyle* style = style_ ? style_.data() : QApplication::style();
            if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
                style = proxy->baseStyle();
            icon_ = style->standardIcon(which_, nullptr, widget_.data());
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;
    bool read_ = false;
    QIcon icon_;
};

// The icons the window needs before it is first shown: the drawer fields' folder buttons and
// the menu bar's extension button. Every style has them (the common style draws its own).
bool alwaysThere(QStyle::StandardPixmap which)
{
    return which == QStyle::SP_DirOpenIcon || which == QStyle::SP_ToolBarHorizontalExtensionButton ||
           which == QStyle::SP_ToolBarVerticalExtensionButton;
}

} // namespace

QIcon LazyIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                  const QWidget* widget) const
{
    // An option cannot be kept for later; such an icon is read now, and so is every icon a
    // style may lack.
    if (option || !alwaysThere(which))
        return QProxyStyle::standardIcon(which, option, widget);
    return QIcon(new LazyStandardIcon(this, which, widget));
}

QIcon pngIcon(const QString& file)
{
    QFile opened(file);
    if (!opened.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&opened, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void preloadImageFormats()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The reader's own detection asks every module whether it reads the format.
    QByteArray nothing;
    QBuffer empty(&nothing);
    empty.open(QIODevice::ReadOnly);
    QImageReader reader(&empty, "png");
    reader.canRead();
}
