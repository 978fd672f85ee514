/*
 * Gives widgets a flat grey look with etched group-box frames and embossed disabled text, on top
 * of whatever base style the proxy wraps. useClassicPalette sets silver backgrounds and grey
 * disabled text, with a white Light colour that drawItemText uses as the emboss. Group boxes are
 * drawn entirely here: a two-line etched frame whose top line runs through the caption's middle,
 * leaving a gap for it. subControlRect reports label, frame and contents rectangles that match
 * this drawing, so the layout and the drawing agree.
 */
#include "classicstyle.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

namespace kr {

namespace {

constexpr int CaptionLeft = 8;   // where the caption starts
constexpr int CaptionGap = 2;    // space on each side of the caption on the top line

// Empty when there is no caption; otherwise as wide as the text and one font line high,
// CaptionLeft pixels in from the left and flush with the top. For example a box at x 10 with a
// 40-pixel caption gives x 18 to 57.
QRect captionRect(const QStyleOptionGroupBox &box)
{
    if (box.text.isEmpty())
        return {};
    const int width = box.fontMetrics.horizontalAdvance(box.text);
    return {box.rect.left() + CaptionLeft, box.rect.top(), width, box.fontMetrics.height()};
}

// The top line's height: through the caption's middle, or the very top.
int frameTop(const QStyleOptionGroupBox &box)
{
    return box.text.isEmpty() ? box.rect.top() : box.rect.top() + box.fontMetrics.height() / 2;
}

} // namespace

void useClassicPalette(QPalette &palette)
{
    const QColor silver(192, 192, 192);
    const QColor darkGrey(128, 128, 128);
    palette.setColor(QPalette::Window, silver);
    palette.setColor(QPalette::Button, silver);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, darkGrey);
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::white);
}

int ClassicStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const
{
    // drawItemText embosses disabled text itself: no base style may add its own.
    if (hint == SH_EtchDisabledText || hint == SH_DitherDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ClassicStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                                bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    // Text whose disabled colour equals its active colour is taken to want its colour kept, and
    // gets no emboss.
    const bool keepsColour = textRole != QPalette::NoRole &&
                             palette.color(QPalette::Disabled, textRole) == palette.color(QPalette::Active, textRole);
    if (!enabled && !text.isEmpty() && !keepsColour) {
        // The light copy goes first, one pixel down and right, and the base style draws the normal
        // disabled text over it, leaving a light edge below and to the right.
        painter->save();
        painter->setPen(palette.color(QPalette::Disabled, QPalette::Light));
        painter->drawText(rect.translated(1, 1), flags, text);
        painter->restore();
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

void ClassicStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    const QRect r = box->rect;
    const int top = frameTop(*box);
    const QRect caption = captionRect(*box);
    // The top line stops CaptionGap pixels before the caption and resumes the same distance after
    // it; a caption at 18 to 57 gives a gap from 16 to 59.
    const int gapFrom = caption.isNull() ? 0 : caption.left() - CaptionGap;
    const int gapTo = caption.isNull() ? 0 : caption.right() + CaptionGap;

    // Etched: a shadow line with a highlight line one pixel right and below.
    auto drawFrame = [&](int dx, int dy, int width, int height, const QColor &colour) {
        painter->setPen(colour);
        const int left = r.left() + dx, right = r.left() + dx + width - 1;
        const int y0 = top + dy, y1 = top + dy + height - 1;
        if (caption.isNull()) {
            painter->drawLine(left, y0, right, y0);
        } else {
            painter->drawLine(left, y0, gapFrom, y0);
            painter->drawLine(gapTo, y0, right, y0);
        }
        painter->drawLine(left, y0, left, y1);
        painter->drawLine(left, y1, right, y1);
        painter->drawLine(right, y0, right, y1);
    };
    const int frameHeight = r.bottom() - top + 1;
    // Light first, then Dark one pixel up and left: the pairs form a groove whose outermost right
    // column and bottom row are the light lines, ending at r.right() and r.bottom().
    drawFrame(1, 1, r.width() - 1, frameHeight - 1, box->palette.color(QPalette::Light));
    drawFrame(0, 0, r.width() - 1, frameHeight - 1, box->palette.color(QPalette::Dark));

    if (!caption.isNull()) {
        // Goes through proxy(), so the emboss in drawItemText also reaches disabled captions;
        // TextShowMnemonic underlines the shortcut letter.
        proxy()->drawItemText(painter, caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                              box->state & State_Enabled, box->text, QPalette::WindowText);
    }
    painter->restore();
}

QRect ClassicStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                 const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    switch (sub) {
    case SC_GroupBoxLabel:
        return captionRect(*box);
    case SC_GroupBoxFrame:
        return box->rect;
    case SC_GroupBoxContents: {
        // Contents start below the caption's full height, or 2 pixels down without one, and keep 2
        // pixels clear of the frame's two lines on the other sides.
        const int top = box->text.isEmpty() ? 2 : box->fontMetrics.height();
        return box->rect.adjusted(2, top, -2, -2);
    }
    default:
        // Any other group-box part, such as a check box, gets an empty rectangle.
        return {};
    }
}

} // namespace kr
