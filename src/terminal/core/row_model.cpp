/*
 * Joins received pieces into numbered rows and lets a table view learn of them in batches.
 * AddPiece changes FRows at once but only arms FViewTimer; when that fires, ViewUpdateDue sends or
 * schedules the status figures and UpdateRows announces grown and new rows. FShown is the border
 * between the two states: rows below it have been announced, later ones exist but stay hidden from
 * rowCount and data. UpdateView does the same work without waiting for the timers.
 */
#include "terminal/core/row_model.h"

#include <utility>

QString PieceTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("hh:mm:ss:zzz"));
}

QByteArray TDataRow::Bytes() const {
    QByteArray bytes;
    bytes.reserve(ByteCount);
    for (const TReadData& piece : Pieces) {
        bytes += piece.Data;
    }
    return bytes;
}

TRowModel::TRowModel(QObject* parent) : QAbstractTableModel(parent) {
    FClock.start();
    FViewTimer.setSingleShot(true);
    connect(&FViewTimer, &QTimer::timeout, this, &TRowModel::ViewUpdateDue);
    FStatusTimer.setSingleShot(true);
    connect(&FStatusTimer, &QTimer::timeout, this, &TRowModel::UpdateStatus);
}

void TRowModel::AddPiece(bool received, const QByteArray& data, const QDateTime& time,
                         const TJoinRules& rules) {
    // Written pieces move this time too, so a pause runs from the last piece in either direction.
    // The very first piece has no predecessor, but without rows its pause is not looked at.
    const qint64 lastPieceMs = std::exchange(FLastPieceMs, time.toMSecsSinceEpoch());
    // StartsNewRow stays last in the condition: it needs an existing row and also records the
    // status figures.
    if (received && !FRows.empty() && FRows.back().Received &&
        !StartsNewRow(FRows.back(), data, FLastPieceMs - lastPieceMs, rules)) {
        // Only the new bytes are converted; the row's text and count grow.
        TDataRow& row = FRows.back();
        const qsizetype filling = FFillingChars[static_cast<int>(row.Form)];
        // Measured before the append: with a filling of 300, growth of a row of 299 characters is
        // still reported, that of a row of 300 is not.
        const bool looksSame = filling > 0 && row.TextLatin1.size() >= filling;
        AppendData(row.TextLatin1, data, row.Form);
        row.ByteCount += data.size();
        row.Pieces.push_back({time, data, 1});
        // A row not yet announced needs no mark, as its insertion brings the whole text.
        FLastRowGrew = FLastRowGrew || (Count() == FShown && !looksSame);
        ScheduleViewUpdate();
        return;
    }
    if (!FRows.empty()) {
        // The last row is complete: give back what its growth reserved.
        TDataRow& last = FRows.back();
        last.TextLatin1.squeeze();
        last.Pieces.shrink_to_fit();
    }
    TDataRow row;
    row.Number = FCounter++;
    row.Received = received;
    row.Form = rules.NewRowForm;
    AppendData(row.TextLatin1, data, row.Form);
    row.ByteCount = data.size();
    // The row shows its first piece's time on every repaint: kept in local
    // time, so that it is turned into local time once.
    row.Pieces.push_back({time.toLocalTime(), data, static_cast<quint8>(received ? 1 : 0)});
    FRows.push_back(std::move(row));
    ScheduleViewUpdate();
}

// The pause is examined even when the byte has already decided, so its figure is not lost. Limits
// themselves still join: with PauseMs 50, a pause of 50 joins and 51 starts a row. MaxLength is
// compared with the row before the piece is added, so at 1024 a row of 1024 bytes takes one more
// piece whole, while one of 1025 takes none.
bool TRowModel::StartsNewRow(const TDataRow& last, const QByteArray& data, qint64 pause,
                             const TJoinRules& rules) {
    bool newRow = false;
    if (rules.ByByte && !data.isEmpty()) {
        FStatusByte = static_cast<quint8>(data.front());
        newRow = newRow || *FStatusByte == rules.Byte;
    }
    if (rules.ByPause) {
        FStatusPause = pause;
        newRow = newRow || *FStatusPause > rules.PauseMs;
    }
    // The row's length as its text shows it, kept beside the text.
    FStatusLength = last.ByteCount;
    return newRow || last.ByteCount > rules.MaxLength;
}

void TRowModel::SetFillingChars(TDataForm form, qsizetype chars) {
    FFillingChars[static_cast<int>(form)] = chars;
}

// A running timer already covers later pieces, so a burst costs one update. If an update came due
// at 1000 ms on FClock, the next is due at 1040, and a piece at 1015 arms the timer for 25 ms.
void TRowModel::ScheduleViewUpdate() {
    if (FViewTimer.isActive()) {
        return;
    }
    const qint64 now = FClock.elapsed();
    if (now >= FNextViewUpdateMs) {
        // Due now: once the pieces that came together have all been added.
        FNextViewUpdateMs = now + ViewUpdateMs;
        FViewTimer.start(0);
    } else {
        FViewTimer.start(static_cast<int>(FNextViewUpdateMs - now));
    }
}

void TRowModel::UpdateView() {
    UpdateStatus();
    UpdateRows();
}

void TRowModel::ViewUpdateDue() {
    ScheduleStatusUpdate();
    UpdateRows();
}

void TRowModel::ScheduleStatusUpdate() {
    if ((!FStatusByte && !FStatusPause && !FStatusLength) || FStatusTimer.isActive()) {
        return;
    }
    const qint64 now = FClock.elapsed();
    if (now >= FNextStatusUpdateMs) {
        UpdateStatus();
    } else {
        // Until the timer fires, later pieces overwrite the stored figures, so the newest are
        // shown.
        FStatusTimer.start(static_cast<int>(FNextStatusUpdateMs - now));
    }
}

void TRowModel::UpdateStatus() {
    // Stopped first because UpdateView can get here while the timer is still armed.
    FStatusTimer.stop();
    if (!FStatusByte && !FStatusPause && !FStatusLength) {
        return;
    }
    FNextStatusUpdateMs = FClock.elapsed() + StatusUpdateMs;
    if (FStatusByte) {
        emit StatusText(PanelByte, QStringLiteral("Байт: ") +
                                       FormatData(QByteArray(1, static_cast<char>(*FStatusByte)),
                                                  TDataForm::Hex) +
                                       QStringLiteral(" (HEX)"));
    }
    if (FStatusPause) {
        emit StatusText(PanelPause, QStringLiteral("Пауза: %1").arg(*FStatusPause));
    }
    if (FStatusLength) {
        emit StatusText(PanelLength, QStringLiteral("Длина строки: %1").arg(*FStatusLength));
    }
    FStatusByte.reset();
    FStatusPause.reset();
    FStatusLength.reset();
}

void TRowModel::UpdateRows() {
    FViewTimer.stop();
    const qint64 now = FClock.elapsed();
    // ScheduleViewUpdate has already moved the due time when it started the timer with 0. After a
    // timed wait, or a direct call following a quiet spell, it has passed and moves here.
    if (now >= FNextViewUpdateMs) {
        FNextViewUpdateMs = now + ViewUpdateMs;
    }
    // Must precede the insertion: FShown - 1 is the row that grew only until FShown moves on.
    if (FLastRowGrew && FShown > 0) {
        emit dataChanged(index(FShown - 1, 3), index(FShown - 1, 3));
    }
    FLastRowGrew = false;
    if (Count() > FShown) {
        beginInsertRows({}, FShown, Count() - 1);
        // rowCount returns FShown, so it has to change between the begin and end calls.
        FShown = Count();
        endInsertRows();
        emit RowAdded(Count() - 1);
    }
}

// Pending figures and timers go with the rows, so nothing old is announced later. The due times
// stay, so a list refilled at once still keeps its intervals.
void TRowModel::Clear() {
    beginResetModel();
    FRows.clear();
    FCounter = 0;
    FShown = 0;
    FLastRowGrew = false;
    FStatusByte.reset();
    FStatusPause.reset();
    FStatusLength.reset();
    FViewTimer.stop();
    FStatusTimer.stop();
    endResetModel();
}

QString TRowModel::PiecesText(int index, TDataForm form) const {
    QStringList lines;
    for (const TReadData& piece : Row(index).Pieces) {
        lines << PieceTimeText(piece.Time) + QLatin1Char(' ') + FormatData(piece.Data, form);
    }
    return lines.join(QStringLiteral("\r\n"));
}

QStringList TRowModel::ColumnCaptions() {
    return {QStringLiteral("#"), QStringLiteral("Тип операции"), QStringLiteral("Время"),
            QStringLiteral("Сообщение"), QStringLiteral("Вид представления")};
}

QString TRowModel::CellText(int row, int column) const {
    const TDataRow& r = Row(row);
    switch (column) {
    case 0:
        return QString::number(r.Number);
    case 1:
        return r.KindText();
    case 2:
        // The first piece's time, even when later pieces have joined the row.
        return PieceTimeText(r.Time());
    case 3:
        return r.Text();
    case 4:
        return DataFormName(r.Form);
    default:
        return {};
    }
}

int TRowModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent, being a cell, has no rows below it.
    return parent.isValid() ? 0 : FShown;
}

int TRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant TRowModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FShown) {
        return {};
    }
    return CellText(index.row(), index.column());
}

QVariant TRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 4) {
        return {};
    }
    return ColumnCaptions().at(section);
}
