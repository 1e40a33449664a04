#pragma once

#include "terminal/core/row_model.h"
#include "terminal/core/term_options.h"

#include <QList>
#include <QStringList>

// The lines of the text export: the column captions, then one line per row
// ("exptp" 0) or per piece ("exptp" 1), fields separated by "delim".
QStringList TextExportLines(const TRowModel& rows, const TTermOpt& opt);

// Writes the text export; false when the file cannot be written.
bool WriteTextExport(const QString& path, const TRowModel& rows, const TTermOpt& opt);

// The cells of the spreadsheet export: a header line, then one line per row
// or per piece (pieces in the form of "typeofexp").
QList<QStringList> SpreadsheetExportRows(const TRowModel& rows, const TTermOpt& opt);

// Writes the cells to an .xlsx workbook, every cell as text, so data that
// begin with "=" never become formulas. False with a reason on failure.
bool WriteXlsxFile(const QString& path, const QList<QStringList>& cells, QString* error);
