#pragma once
// The classic look the window was designed in, over the platform's style:
// - group boxes: an etched frame whose top line runs through the middle of
//   the caption, the caption breaking the line, and nothing filled. Controls
//   placed at design positions inside a captioned group then sit below the
//   caption as intended;
// - text of disabled labels, captions and buttons embossed: a light copy one
//   pixel down and to the right under the text, so that the grey text of a
//   disabled group stays legible on silver. The colours are the palette's
//   (see useClassicPalette); a control whose text keeps its colour when
//   disabled is drawn as it is.
#include <QPalette>
#include <QProxyStyle>

namespace kr {

class ClassicStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
};

// The classic colours on `palette`: silver (192, 192, 192) behind everything
// and on the buttons (from which the style also takes the tabs' colour),
// disabled text dark grey (128, 128, 128), white for the emboss.
void useClassicPalette(QPalette &palette);

} // namespace kr
