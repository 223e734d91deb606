#pragma once
// Text laid out in the columns of a terminal, where a full-width character (a
// kanji, kana, a full-width letter: East Asian width W or F) takes two columns,
// a combining mark or a format character none, and every other character one.
#include <QList>
#include <QString>
#include <QStringList>

// The columns text takes on a terminal.
int terminalColumns(QStringView text);

// text, then blanks up to `columns` terminal columns (nothing is cut).
QString padToColumns(QStringView text, int columns);

// Lines of a table: each column as wide as its widest cell, the columns
// `gap` blanks apart, a cell of a column marked in rightAligned (by index)
// put against the column's right edge, every other against its left. A row
// may have fewer cells than others; no line ends in a blank.
QStringList alignedRows(const QList<QStringList>& rows, const QList<bool>& rightAligned, int gap = 2);
