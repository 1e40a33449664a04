/*
 * Turns rows into lines of text or a table of cells, and writes either to disk. Both builders
 * start with the column captions and then follow `exptp`: 0 gives one entry per row, another value
 * one per piece. The text export shows piece data in the form of its row, whereas the spreadsheet
 * uses the form chosen in the options. WriteXlsxFile takes finished cells and knows nothing of
 * rows.
 */
#include "terminal/core/data_export.h"

#include <QSaveFile>
#include <QTextStream>
#include <xlsxwriter.h>

namespace {

// The form name of a raw piece in the spreadsheet: "HEX", "Dec", empty for ASCII.
QString SpreadsheetFormName(TDataForm form) {
    switch (form) {
    case TDataForm::Hex:
        return QStringLiteral("HEX");
    case TDataForm::Dec:
        return QStringLiteral("Dec");
    case TDataForm::Ascii:
        break;
    }
    return {};
}

QString PieceKind(const TReadData& piece) {
    return piece.Kind == 1 ? QStringLiteral("R") : QStringLiteral("W");
}

} // namespace

QStringList TextExportLines(const TRowModel& rows, const TTermOpt& opt) {
    const QString& d = opt.delim;
    QStringList lines;
    QString header;
    // The delimiter follows the last caption too, as it does the last cell of a row line; piece
    // lines end without one.
    for (const QString& caption : TRowModel::ColumnCaptions()) {
        header += caption + d;
    }
    lines << header;
    for (int i = 0; i < rows.Count(); ++i) {
        const TDataRow& row = rows.Row(i);
        if (opt.exptp == 0) {
            // Column 0 comes from the row number itself, so the loop starts at 1.
            QString line = QString::number(row.Number) + d;
            for (int column = 1; column < 5; ++column) {
                line += rows.CellText(i, column) + d;
            }
            lines << line;
            continue;
        }
        // A row without pieces gives no line in this mode.
        for (const TReadData& piece : row.Pieces) {
            lines << QString::number(row.Number) + d + PieceKind(piece) + d +
                         PieceTimeText(piece.Time) + d + FormatData(piece.Data, row.Form) + d +
                         DataFormName(row.Form);
        }
    }
    return lines;
}

bool WriteTextExport(const QString& path, const TRowModel& rows, const TTermOpt& opt) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream out(&file);
    for (const QString& line : TextExportLines(rows, opt)) {
        out << line << '\n';
    }
    // The stream buffers text, so it must be emptied into the file before commit, which puts the
    // new file in place of the old one. Until then an existing export stays as it was.
    out.flush();
    return file.commit();
}

QList<QStringList> SpreadsheetExportRows(const TRowModel& rows, const TTermOpt& opt) {
    QList<QStringList> cells;
    cells << TRowModel::ColumnCaptions();
    for (int i = 0; i < rows.Count(); ++i) {
        const TDataRow& row = rows.Row(i);
        if (opt.exptp == 0) {
            QStringList line;
            for (int column = 0; column < 5; ++column) {
                line << rows.CellText(i, column);
            }
            cells << line;
            continue;
        }
        for (const TReadData& piece : row.Pieces) {
            cells << QStringList{QString::number(row.Number), PieceKind(piece),
                                 PieceTimeText(piece.Time), FormatData(piece.Data, opt.typeofexp),
                                 SpreadsheetFormName(opt.typeofexp)};
        }
    }
    return cells;
}

// `error` must not be null: a failure stores its reason through it.
bool WriteXlsxFile(const QString& path, const QList<QStringList>& cells, QString* error) {
    const QByteArray fileName = path.toLocal8Bit();
    lxw_workbook* workbook = workbook_new(fileName.constData());
    if (workbook == nullptr) {
        *error = QStringLiteral("Не удалось создать книгу ") + path;
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // A missing sheet becomes an error here, so the loops don't run and the null pointer isn't
    // used.
    lxw_error result = sheet != nullptr ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (qsizetype r = 0; r < cells.size() && result == LXW_NO_ERROR; ++r) {
        for (qsizetype c = 0; c < cells[r].size() && result == LXW_NO_ERROR; ++c) {
            const QString& text = cells[r][c];
            // Skipped cells still advance the indexes, so later cells keep their columns.
            if (text.isEmpty()) {
                continue;
            }
            // Control characters other than tab and line breaks are not
            // allowed in the workbook's XML; they are shown as "?".
            QString clean = text;
            for (QChar& ch : clean) {
                if (ch.unicode() < 0x20 && ch != QLatin1Char('\t') && ch != QLatin1Char('\n') &&
                    ch != QLatin1Char('\r')) {
                    ch = QLatin1Char('?');
                }
            }
            const QByteArray utf8 = clean.toUtf8();
            result = worksheet_write_string(sheet, static_cast<lxw_row_t>(r),
                                            static_cast<lxw_col_t>(c), utf8.constData(), nullptr);
        }
    }
    // Closing writes the file and frees the workbook, so it runs after a failed cell as well. An
    // earlier error takes precedence over the one from closing.
    const lxw_error closed = workbook_close(workbook);
    if (result == LXW_NO_ERROR) {
        result = closed;
    }
    if (result != LXW_NO_ERROR) {
        *error = QString::fromLatin1(lxw_strerror(result));
        return false;
    }
    return true;
}
