/*
 * Installs a presenter that records each box, with the detail text current at that moment, into
 * boxes, and restores the previous presenter on destruction.
 */
#include "boxrecorder.h"

BoxRecorder::BoxRecorder()
{
    previous_ = kr::setBoxPresenter([this](kr::BoxKind kind, const QString &caption, const QString &text) {
        boxes.append({kind, caption, text, kr::lastBoxDetail()});
    });
}

BoxRecorder::~BoxRecorder()
{
    kr::setBoxPresenter(previous_);
}

QStringList BoxRecorder::texts() const
{
    QStringList out;
    for (const auto &b : boxes)
        out << b.text;
    return out;
}
