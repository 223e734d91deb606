#pragma once
// Reading a course picture from a file, as both programs do it: only BMP files
// (1/4/8/16/24/32 bits, RLE, bit fields with or without alpha, top-down).
//
// Only the top-left corner of a picture is ever shown (the game's client area
// is 618 x 360, Tessura's course area 480 x 360), and only that part is read: a
// picture of any size costs the same small memory and time, whatever its header
// claims. Everything that decides whether a file can be read is checked from
// its headers before any pixel is decoded, and each refusal names its reason:
// not a BMP, a compression not supported (JPEG, PNG), too large, damaged.
#include "course.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Largest picture accepted: 16384 pixels a side.
constexpr int MaxPictureSide = 16384;
// The part of a picture that is read and returned.
constexpr int MaxShownWidth = GameAreaWidth;
constexpr int MaxShownHeight = GameAreaHeight;

// The picture's top-left MaxShownWidth x MaxShownHeight (all of a smaller
// picture), or a null image with a short Japanese reason in *error.
QImage readCoursePicture(const QString& path, QString* error);
// The same for a picture file's bytes held in memory (a course sent to the board).
QImage readCoursePictureData(const QByteArray& bytes, QString* error);
