#include "gui/listdelegate.h"

#include <cstring>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QTextLayout>
#include <QTextOption>

#include "gui/lazyicons.h"

namespace {

// The style whose item drawing the short way repeats, seen through the program's own wrapper
// (which changes no drawing); null for any other style, whose drawing is left to it.
const QStyle* reproducedStyle(const QStyle* style)
{
    if (const auto* lazy = qobject_cast<const LazyIconStyle*>(style))
        style = lazy->baseStyle();
    if (!style || std::strcmp(style->metaObject()->className(), "QFusionStyle") != 0)
        return nullptr;
    return style;
}

// A text drawn on one line, left to right, the same by every text path: no line breaks, no
// control characters, nothing of right-to-left writing (nor characters beyond the first
// plane, whose writing direction is not looked at here).
bool plainText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            continue;
        if (c.unicode() < 0x20 || c.isSurrogate() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return false;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// A cell of nothing but a text (or none) in a state the short way knows.
bool plainCell(const QStyleOptionViewItem& opt)
{
    constexpr auto extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::WrapText;
    if (opt.features & extras)
        return false;
    if (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        return false;
    // the text's rectangle is then the whole cell
    if (!opt.showDecorationSelected || opt.direction != Qt::LeftToRight)
        return false;
    return plainText(opt.text);
}

// One line laid out over width, as the style lays out an item's text.
void layOutLine(QTextLayout& layout, int width)
{
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
}

QColor textColour(const QStyleOptionViewItem& opt)
{
    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    return opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                         : QPalette::Text);
}

// The text within the style's margin, elided by the view's mode only when wider than its
// room, placed where the style places it.
void drawText(QPainter* painter, const QStyleOptionViewItem& opt, const QStyle* base)
{
    const int margin = base->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));

    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    // shaped once, for the layout and the drawing
    layout.setCacheEnabled(true);
    layOutLine(layout, room.width());
    const QSize size = layout.boundingRect().size().toSize();
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment, size, room);
    const QPointF origin(room.x(), placed.top());
    if (layout.lineCount() != 1 || layout.lineAt(0).naturalTextWidth() <= room.width()) {
        layout.draw(painter, origin);
        return;
    }
    QTextLayout elided(QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, room.width()),
                       opt.font);
    elided.setTextOption(textOption);
    layOutLine(elided, room.width());
    elided.draw(painter, origin);
}

} // namespace

void PicListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QStyle* base = reproducedStyle(style);
    if (!base || !plainCell(opt)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    ++quickCells_;
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    if (!opt.text.isEmpty()) {
        painter->setPen(textColour(opt));
        drawText(painter, opt, base);
    }
    painter->restore();
}
