#pragma once

#include "terminal/core/data_forms.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <vector>

// One piece of data as it was read from or written to the port.
struct TReadData {
    QDateTime Time;
    QByteArray Data;
    quint8 Kind = 1; // 1 read, 0 written
};

// A numbered row of the data list: one written piece, or received pieces
// joined until a rule starts a new row.
struct TDataRow {
    int Number = 0;
    bool Received = true;
    QByteArray Bytes;
    QString Text; // Bytes in the row's own form
    TDataForm Form = TDataForm::Hex;
    std::vector<TReadData> Pieces;

    QDateTime Time() const { return Pieces.front().Time; }
    QString KindText() const { return Received ? QStringLiteral("R") : QStringLiteral("W"); }
};

// The rules that decide whether a received piece starts a new row.
struct TJoinRules {
    TDataForm NewRowForm = TDataForm::Hex;
    bool ByByte = true; // a piece starting with Byte starts a new row
    quint8 Byte = 0x40;
    bool ByPause = true; // a piece after more than PauseMs starts a new row
    qint64 PauseMs = 50;
    qint64 MaxLength = 1024; // a row longer than this takes no more pieces
};

// "hh:nn:ss:zzz" of a time.
QString PieceTimeText(const QDateTime& time);

// The rows of the data list with their pieces. Columns: "#", "Тип операции",
// "Время", "Сообщение", "Вид представления".
class TRowModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    enum TStatusPanel { PanelPause = 1, PanelByte = 2, PanelLength = 3 };

    void AddPiece(bool received, const QByteArray& data, const QDateTime& time,
                  const TJoinRules& rules);
    // Removes every row and starts numbering at 0 again.
    void Clear();

    int Count() const { return static_cast<int>(FRows.size()); }
    const TDataRow& Row(int index) const { return FRows[static_cast<size_t>(index)]; }
    // One line per piece of the row: its time, a space and its data in `form`,
    // lines separated by CR LF.
    QString PiecesText(int index, TDataForm form) const;

    static QStringList ColumnCaptions();
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A status bar panel's new text, shown while joining pieces.
    void StatusText(int panel, const QString& text);
    void RowAdded(int index);

private:
    bool StartsNewRow(const TDataRow& last, const QByteArray& data, const QDateTime& time,
                      const TJoinRules& rules);

    std::vector<TDataRow> FRows;
    int FCounter = 0;
};
