#pragma once
// A file's bytes read and written whole, for tests that look at what landed on disk.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// Everything in the file; nothing when it cannot be read.
inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file with the bytes (a failed test when it cannot).
inline void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
