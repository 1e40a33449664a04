#include "terminal/core/row_model.h"

QString PieceTimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("hh:mm:ss:zzz"));
}

void TRowModel::AddPiece(bool received, const QByteArray& data, const QDateTime& time,
                         const TJoinRules& rules) {
    if (received && !FRows.empty() && FRows.back().Received &&
        !StartsNewRow(FRows.back(), data, time, rules)) {
        TDataRow& row = FRows.back();
        const QString text = FormatData(data, row.Form);
        if (!row.Text.isEmpty() && !text.isEmpty()) {
            row.Text += DataSeparator(row.Form);
        }
        row.Text += text;
        row.Bytes += data;
        row.Pieces.push_back({time, data, 1});
        const int index = Count() - 1;
        emit dataChanged(this->index(index, 0), this->index(index, 4));
        return;
    }
    TDataRow row;
    row.Number = FCounter++;
    row.Received = received;
    row.Form = rules.NewRowForm;
    row.Bytes = data;
    row.Text = FormatData(data, row.Form);
    row.Pieces.push_back({time, data, static_cast<quint8>(received ? 1 : 0)});
    beginInsertRows({}, Count(), Count());
    FRows.push_back(std::move(row));
    endInsertRows();
    emit RowAdded(Count() - 1);
}

bool TRowModel::StartsNewRow(const TDataRow& last, const QByteArray& data, const QDateTime& time,
                             const TJoinRules& rules) {
    bool newRow = false;
    if (rules.ByByte && !data.isEmpty()) {
        const auto first = static_cast<quint8>(data.front());
        emit StatusText(PanelByte, QStringLiteral("Байт: ") +
                                       FormatData(data.left(1), TDataForm::Hex) +
                                       QStringLiteral(" (HEX)"));
        newRow = newRow || first == rules.Byte;
    }
    if (rules.ByPause) {
        const qint64 pause = last.Pieces.back().Time.msecsTo(time);
        emit StatusText(PanelPause, QStringLiteral("Пауза: %1").arg(pause));
        newRow = newRow || pause > rules.PauseMs;
    }
    emit StatusText(PanelLength, QStringLiteral("Длина строки: %1").arg(last.Bytes.size()));
    return newRow || last.Bytes.size() > rules.MaxLength;
}

void TRowModel::Clear() {
    beginResetModel();
    FRows.clear();
    FCounter = 0;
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
        return PieceTimeText(r.Time());
    case 3:
        return r.Text;
    case 4:
        return DataFormName(r.Form);
    default:
        return {};
    }
}

int TRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant TRowModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count()) {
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
