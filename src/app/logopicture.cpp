#include "logopicture.h"

#include <QPainter>

namespace kr {

QImage decodeJpeg(const QByteArray &)
{
    return {}; // placeholder until the libjpeg decoder is in
}

LogoPicture::LogoPicture(QWidget *parent) : QWidget(parent) {}

void LogoPicture::setPicture(const QImage &image)
{
    image_ = image;
    update();
}

void LogoPicture::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    p.drawImage(rect(), image_);
}

} // namespace kr
