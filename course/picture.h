#pragma once
// Reading a course picture from a file, as both programs do it: only BMP files
// (every variant Qt reads: 1/4/8/16/24/32 bits, RLE, top-down), with a size
// check before any pixel is decoded so a hostile header cannot exhaust memory.
#include <QImage>
#include <QString>

// Largest picture accepted: 16384 pixels a side and 64 million pixels in all.
constexpr int MaxPictureSide = 16384;
constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

// The picture, or a null image with a short Japanese reason in *error.
QImage readCoursePicture(const QString& path, QString* error);
