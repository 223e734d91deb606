#pragma once
// BMP files made byte by byte in the tests.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QtEndian>

inline void put32(QByteArray& b, int at, qint32 v)
{
    qToLittleEndian<qint32>(v, b.data() + at);
}

inline void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}

inline QByteArray bgr(QRgb c)
{
    QByteArray b;
    b += char(qBlue(c));
    b += char(qGreen(c));
    b += char(qRed(c));
    return b;
}

// A BMP file: 14-byte file header, 40-byte information header, colour table
// (BGRA entries), pixel data. A negative height is a top-down picture.
inline QByteArray bmpFile(int width, int height, int bits, quint32 compression, const QList<QRgb>& table,
                   const QByteArray& pixels)
{
    QByteArray palette;
    for (const QRgb c : table)
        palette += bgr(c) + '\0';
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, 54 + palette.size() + pixels.size());
    put32(b, 10, 54 + palette.size());
    put32(b, 14, 40);
    put32(b, 18, width);
    put32(b, 22, height);
    put16(b, 26, 1);
    put16(b, 28, quint16(bits));
    put32(b, 30, qint32(compression));
    put32(b, 34, pixels.size());
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, table.size());
    return b + palette + pixels;
}

