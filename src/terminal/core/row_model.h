#pragma once

#include "terminal/core/data_forms.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>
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
    // The bytes of the pieces in the row's own form. The text of every form
    // is Latin-1, so it is kept one byte a character.
    QByteArray TextLatin1;
    qint64 ByteCount = 0; // how many bytes the text shows
    TDataForm Form = TDataForm::Hex;
    std::vector<TReadData> Pieces;

    QString Text() const { return QString::fromLatin1(TextLatin1); }
    QDateTime Time() const { return Pieces.front().Time; }
    QString KindText() const { return Received ? QStringLiteral("R") : QStringLiteral("W"); }
    // The bytes of all pieces in order.
    QByteArray Bytes() const;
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
//
// A fast port delivers hundreds of pieces a second; telling the view and the
// status bar of each would repaint them for each. Rows are therefore built at
// once, but the view learns of new rows and grown texts at most every
// ViewUpdateMs: as soon as the pieces that came together have been added when
// the list has been quiet that long (the next pass of the event loop),
// otherwise at the end of the interval. The status bar's figures change with
// nearly every piece and nobody reads them 25 times a second: it hears of the
// last piece's figures at most every StatusUpdateMs, in the same way.
// Count(), Row() and CellText() always hold every row; the view's rowCount()
// holds the rows it has been told of.
class TRowModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int ViewUpdateMs = 40;
    static constexpr int StatusUpdateMs = 250;

    explicit TRowModel(QObject* parent = nullptr);

    enum TStatusPanel { PanelPause = 1, PanelByte = 2, PanelLength = 3 };

    void AddPiece(bool received, const QByteArray& data, const QDateTime& time,
                  const TJoinRules& rules);
    // Removes every row and starts numbering at 0 again.
    void Clear();
    // Tells the view and the status bar of every pending change now.
    void UpdateView();
    // The view's cell surely fills with this many characters of a text in
    // `form`; a longer row looks the same when it grows, so the view is not
    // told of that. 0 (the default): the view hears of every growth.
    void SetFillingChars(TDataForm form, qsizetype chars);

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
    // A status bar panel's new text: the figures of the last piece joining
    // rules looked at.
    void StatusText(int panel, const QString& text);
    // The view has been told of new rows; `index` is the last of them.
    void RowAdded(int index);

private:
    // `pause`: ms from the last piece to this one.
    bool StartsNewRow(const TDataRow& last, const QByteArray& data, qint64 pause,
                      const TJoinRules& rules);
    void ScheduleViewUpdate();
    void ViewUpdateDue();
    void UpdateRows();
    void ScheduleStatusUpdate();
    void UpdateStatus();

    std::vector<TDataRow> FRows;
    int FCounter = 0;
    int FShown = 0;            // rows the view has been told of
    bool FLastRowGrew = false; // the last of them took pieces since
    // Figures of the last piece for the status bar, until the view update.
    std::optional<quint8> FStatusByte;
    std::optional<qint64> FStatusPause;
    std::optional<qint64> FStatusLength;
    QTimer FStatusTimer;
    qint64 FNextStatusUpdateMs = 0;
    qint64 FLastPieceMs = 0; // time of the last piece, ms since the epoch
    qsizetype FFillingChars[3] = {};
    QTimer FViewTimer;
    QElapsedTimer FClock;
    // The interval between two view updates runs from when the first was
    // due, so that pieces handed over every ViewUpdateMs find it due again.
    qint64 FNextViewUpdateMs = 0;
};
