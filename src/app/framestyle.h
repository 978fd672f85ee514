#pragma once
// Group boxes drawn the way the window was designed: an etched frame whose
// top line runs through the middle of the caption, the caption breaking the
// line, and nothing filled. Controls placed at design positions inside a
// captioned group then sit below the caption as intended.
#include <QProxyStyle>

namespace kr {

class FrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
};

} // namespace kr
