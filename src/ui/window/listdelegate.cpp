#include "ui/window/listdelegate.h"

#include <cstring>

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QTextLayout>
#include <QTextOption>

#include "ui/window/lazyicons.h"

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

// A cell of a text (or none), a tick box and a picture at the left in a state the short way
// knows.
bool plainCell(const QStyleOptionViewItem& opt)
{
    if (opt.features & QStyleOptionViewItem::WrapText)
        return false;
    if ((opt.features & QStyleOptionViewItem::HasDecoration) &&
        opt.decorationPosition != QStyleOptionViewItem::Left)
        return false;
    if (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        return false;
    // the text's rectangle is then the room the tick box and the picture leave
    if (!opt.showDecorationSelected || opt.direction != Qt::LeftToRight)
        return false;
    return plainText(opt.text);
}

// Where the style puts a cell's tick box, its picture and its text, worked out as the style
// does, without laying the text out: the text only counts by being there.
struct CellPlaces {
    QRect check;
    QRect picture;
    QRect text;
};

// margin: the style's margin at either side of the tick box, the picture and the text.
CellPlaces cellPlaces(const QStyleOptionViewItem& opt, const QStyle* style, int margin)
{
    const bool hasCheck = opt.features & QStyleOptionViewItem::HasCheckIndicator;
    const QSize pictureSize =
        (opt.features & QStyleOptionViewItem::HasDecoration) ? opt.decorationSize : QSize(0, 0);
    const bool hasPicture = pictureSize.isValid() && !pictureSize.isEmpty();
    const QRect& cell = opt.rect;

    CellPlaces places;
    int checkWidth = 0;
    if (hasCheck) {
        const QSize box(style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, opt.widget),
                        style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, opt.widget));
        checkWidth = box.width() + 2 * margin;
        const QRect room(cell.x(), cell.y(), checkWidth, cell.height());
        places.check = QStyle::alignedRect(opt.direction, Qt::AlignCenter, box, room);
    }
    const int pictureWidth = hasPicture ? pictureSize.width() + 2 * margin : 0;
    const QRect pictureRoom(cell.x() + checkWidth, cell.y(), pictureWidth, cell.height());
    places.picture = QStyle::alignedRect(opt.direction, opt.decorationAlignment, pictureSize, pictureRoom);
    places.text =
        QRect(pictureRoom.right() + 1, cell.y(), cell.width() - pictureWidth - checkWidth, cell.height());
    return places;
}

void drawCheck(QPainter* painter, const QStyleOptionViewItem& opt, const QRect& place, const QStyle* style)
{
    QStyleOptionViewItem box(opt);
    box.rect = place;
    box.state &= ~QStyle::State_HasFocus;
    switch (opt.checkState) {
    case Qt::Unchecked:
        box.state |= QStyle::State_Off;
        break;
    case Qt::PartiallyChecked:
        box.state |= QStyle::State_NoChange;
        break;
    case Qt::Checked:
        box.state |= QStyle::State_On;
        break;
    }
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
}

// The picture in the mode the style draws it in: greyed when the list is disabled, tinted
// as the icon does it when the row is selected.
void drawPicture(QPainter* painter, const QStyleOptionViewItem& opt, const QRect& place)
{
    QIcon::Mode mode = QIcon::Normal;
    if (!(opt.state & QStyle::State_Enabled))
        mode = QIcon::Disabled;
    else if (opt.state & QStyle::State_Selected)
        mode = QIcon::Selected;
    const QIcon::State state = (opt.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
    opt.icon.paint(painter, place, opt.decorationAlignment, mode, state);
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
void drawText(QPainter* painter, const QStyleOptionViewItem& opt, const QRect& place, int margin)
{
    const QRect room = place.adjusted(margin, 0, -margin, 0);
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
        // what QStyledItemDelegate::paint does, with the options already made
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        return;
    }
    ++quickCells_;
    painter->save();
    painter->setClipRect(opt.rect);
    const int margin = base->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const CellPlaces places = cellPlaces(opt, style, margin);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator)
        drawCheck(painter, opt, places.check, style);
    drawPicture(painter, opt, places.picture);
    if (!opt.text.isEmpty()) {
        painter->setPen(textColour(opt));
        drawText(painter, opt, places.text, margin);
    }
    painter->restore();
}
