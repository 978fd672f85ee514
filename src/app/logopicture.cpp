#include "logopicture.h"

#include <QPainter>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

namespace kr {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return; we jump back into decodeInto and give up on the picture.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    auto *manager = reinterpret_cast<JpegErrorManager *>(info->err);
    std::longjmp(manager->escape, 1);
}

void ignoreMessage(j_common_ptr) {}

// Decodes into `out`, which lives in the caller's frame: after a jump back
// from libjpeg only objects of this frame are in doubt, and none of them has
// a destructor.
bool decodeInto(const QByteArray &jpeg, QImage &out)
{
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leaveOnError;
    errors.base.output_message = ignoreMessage; // warnings are not shown anywhere
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB; // grey and YCbCr pictures both come out as RGB triples
    jpeg_start_decompress(&info);

    out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (out.isNull()) { // too large to hold
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray &jpeg)
{
    if (jpeg.isEmpty())
        return {};
    QImage image;
    if (!decodeInto(jpeg, image))
        return {};
    return image;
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
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image_); // stretched over the whole control
}

} // namespace kr
