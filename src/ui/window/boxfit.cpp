#include "ui/window/boxfit.h"

#include <algorithm>

namespace {

// One axis: the inner length clamped to what the area leaves beside the frame, then the
// start moved so that start .. start + length + frame lies inside first .. first + span.
void fitAxis(long& start, long& length, long first, long span, long frame, long minimum)
{
    const long room = std::max(1L, span - frame);
    length = std::clamp(length, std::min(minimum, room), room);
    const long outer = length + frame;
    start = std::clamp(start, first, std::max(first, first + span - outer));
}

} // namespace

WinBox fitBox(const WinBox& box, const QRect& area, const QSize& frame, const QSize& minimum)
{
    WinBox out = box;
    fitAxis(out.left, out.width, area.x(), area.width(), frame.width(), std::max(1, minimum.width()));
    fitAxis(out.top, out.height, area.y(), area.height(), frame.height(), std::max(1, minimum.height()));
    return out;
}
