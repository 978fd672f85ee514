#pragma once
// The logo in the title strip: a JPEG decoded with libjpeg and drawn
// stretched over the whole control.
#include <QImage>
#include <QWidget>

namespace kr {

// Decodes a baseline or progressive JPEG from memory with libjpeg; a null
// image when the data is not a JPEG libjpeg can read.
QImage decodeJpeg(const QByteArray &jpeg);

class LogoPicture : public QWidget {
    Q_OBJECT
public:
    explicit LogoPicture(QWidget *parent = nullptr);
    void setPicture(const QImage &image);
    const QImage &picture() const { return image_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage image_;
};

} // namespace kr
