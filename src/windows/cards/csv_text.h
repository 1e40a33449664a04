#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// ";"-separated text files of the card list, the card history and the
// reports. A field that holds ";", a quote, a line break or blanks at its
// ends is written in double quotes with its quotes doubled, so every field
// reads back as it was written.
namespace csv_text {

QString Line(const QStringList& AFields);

// The file bytes of these rows: UTF-8 with a byte order mark (so that
// spreadsheet programs see the encoding), lines ended by CR LF.
QByteArray FileBytes(const QList<QStringList>& ARows);

// The text of a file: UTF-8 (with or without the mark), or windows-1251
// when the bytes are not UTF-8 (files written by older programs).
QString DecodeFile(const QByteArray& ABytes);

struct TParsed {
    QList<QStringList> Rows;
    // Number (from 1) of the line each row starts on.
    QList<int> LineNumbers;
    // 0 when the text was read whole; else the line of the first fault.
    int ErrorLine = 0;
    QString Error;
};

// Splits the text into rows of fields. Quoted fields may hold ";", doubled
// quotes and line breaks; a quote that is never closed, or text after a
// closing quote, is a fault. Empty lines give no row.
TParsed Parse(const QString& AText);

} // namespace csv_text
