#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The three text forms in which data are shown and typed.
enum class TDataForm : quint8 { Hex = 0, Ascii = 1, Dec = 2 };

// A stored byte value as a form; values outside 0..2 give `fallback`.
TDataForm DataFormFromByte(int value, TDataForm fallback = TDataForm::Hex);

// "HEX", "ASCII" or "DEC".
QString DataFormName(TDataForm form);

// HEX "40 01 2A", DEC "064.001.042", ASCII the bytes as Latin-1 characters.
QString FormatData(const QByteArray& data, TDataForm form);

// Appends `data` in `form` to `text`, which already holds bytes in that form:
// the form's separator goes between the two when both are non-empty. The
// text of every form is Latin-1, one byte a character.
void AppendData(QByteArray& text, const QByteArray& data, TDataForm form);

// The text put between two byte groups: " " for HEX, "." for DEC, nothing for ASCII.
QString DataSeparator(TDataForm form);

// Reads typed text; HEX and DEC must follow their grouping exactly, ASCII is
// taken as it stands. Refused text gives no value.
std::optional<QByteArray> ParseData(const QString& text, TDataForm form);

// The message for text refused by ParseData.
QString DataFormatError(TDataForm form);
