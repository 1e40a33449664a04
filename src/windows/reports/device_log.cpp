/*
 * Turns one device's ledger rows and log entries into the lines of the device log. Read fetches
 * the raw rows from the database; Build filters, captions and merges them by time and adds the
 * totals. Since Build works only on what it is given, a changed filter can be applied to the same
 * data without another read. The filter decides both which lines appear and which amounts are
 * totalled.
 */
#include "windows/reports/device_log.h"

#include "data/database/data_block.h"
#include "data/database/ledger_device_id.h"
#include "data/database/log_event_types.h"
#include "data/money_paid.h"
#include "windows/reports/report_slots.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace device_log {

namespace {

QString TimeText(TDateTime time) {
    return date_time::ToQDateTime(time).toString(QStringLiteral("dd.MM.yy hh:mm:ss"));
}

// An operation without a caption shows as its number: 9 becomes "9." in the log instead of a
// blank.
QString OperationCaption(int operation) {
    switch (operation) {
    case 1:
        return QStringLiteral("Внесение");
    case 2:
        return QStringLiteral("RFID-карта");
    case 3:
        return QStringLiteral("Возврат на RFID-карту");
    case 4:
        return QStringLiteral("Возврат налич.");
    case 5:
        return QStringLiteral("Сброс счетчика");
    case 6:
        return QStringLiteral("Пополнение RFID-карты");
    case 7:
        return QStringLiteral("Выдача жетонов");
    case 8:
        return QStringLiteral("Выдача монет");
    case 11:
        return QStringLiteral("Пост");
    default:
        return QString::number(operation);
    }
}

// An empty caption means the event is not shown at all, as LogShown rejects it before looking at
// the filter. A new event kind needs a caption here to appear.
QString EventCaption(int eventType) {
    switch (eventType) {
    case letStart:
        return QStringLiteral("Старт программы");
    case letStop:
        return QStringLiteral("Стоп программы");
    case letCardMoneyReturn:
        return QStringLiteral("Возврат на RFID-карту");
    case letCardPayment:
        return QStringLiteral("RFID-карта");
    case letTestModeOn:
        return QStringLiteral("Вкл. ТЕСТ");
    case letTestModeOff:
        return QStringLiteral("Откл. ТЕСТ");
    case letCardBalance:
        return QStringLiteral("Изм. RFID-карты");
    case letExchangeDispense:
        return QStringLiteral("Размен");
    case letDeviceState:
        return QStringLiteral("Изм. состояния");
    case letCardBonus:
        return QStringLiteral("Добавление бонусов");
    default:
        return {};
    }
}

// A card refund is both a return and a card operation, so switching off either hides it.
// Operations not named here, such as a counter reset, pass under every filter.
bool LedgerShown(int operation, const TDeviceLogFilter& filter) {
    if (!filter.Returns && (operation == moCashReturn || operation == moCardRefund)) {
        return false;
    }
    if (!filter.CashPayments && operation == moCredit) {
        return false;
    }
    if (!filter.Cards && (operation == moCardPayment || operation == moCardRefund)) {
        return false;
    }
    return true;
}

// Card returns from the log depend on Cards alone, while card refunds from the ledger also need
// Returns.
bool LogShown(int eventType, const TDeviceLogFilter& filter) {
    if (EventCaption(eventType).isEmpty()) {
        return false;
    }
    switch (eventType) {
    case letCardBalance:
    case letCardMoneyReturn:
    case letCardPayment:
    case letCardBonus:
        return filter.Cards;
    case letTestModeOn:
    case letTestModeOff:
        return filter.Test;
    case letStart:
    case letStop:
        return filter.StartStop;
    case letExchangeDispense:
        return filter.Exchange;
    case letDeviceState:
        return filter.States;
    // Meant for a kind that has a caption but no case above: it shows whatever the filter says.
    default:
        return true;
    }
}

} // namespace

// ALog must run oldest first, because the length of a test is found by meeting its start before
// its end.
QList<TDeviceLogLine> Build(const TLedgerRows& ALedger, const TLogEntries& ALog,
                            const TDeviceLogFilter& AFilter) {
    QList<TDeviceLogLine> lines;
    // The ordered map puts the total lines in ascending order of bus address.
    QMap<int, qint64> sums;
    for (const TLedgerRow& row : ALedger) {
        if (!LedgerShown(row.Operation, AFilter)) {
            continue;
        }
        TDeviceLogLine line;
        line.Time = row.Time;
        line.TimeText = TimeText(row.Time);
        line.Device = DeviceLogCaption(row.DeviceId);
        line.Operation = OperationCaption(row.Operation) + QLatin1Char('.');
        line.Summa = QString::number(row.Summa);
        line.PayType = TDataBlock::GetPaymentTypeCaption(row.PayType);
        line.Comment = row.Memo;
        lines.append(line);
        // A row with an address outside 0 to 99 is listed but enters no total. Rows the filter hid
        // never get this far, so with Cards off the card payments are missing from the sums as
        // well.
        if (row.NetAddr >= 0 && row.NetAddr <= 99) {
            // A credit of 500 and a cash return of 200 on one address leave 300. Other operations
            // do not change the sum.
            if (row.Operation == moCredit || row.Operation == moCardPayment) {
                sums[row.NetAddr] += row.Summa;
            } else if (row.Operation == moCardRefund || row.Operation == moCashReturn) {
                sums[row.NetAddr] -= row.Summa;
            }
        }
    }
    QHash<int, TDateTime> testOn;
    for (const TLogEntry& entry : ALog) {
        // A second start for the same id replaces the first, so the length is counted from the
        // latest one.
        if (entry.EventType == letTestModeOn) {
            testOn[entry.UserId] = entry.Time;
        }
        if (!LogShown(entry.EventType, AFilter)) {
            continue;
        }
        const bool startStop = entry.EventType == letStart || entry.EventType == letStop;
        TDeviceLogLine line;
        line.Time = entry.Time;
        line.TimeText = TimeText(entry.Time);
        line.Device = startStop ? QStringLiteral("-") : DeviceLogCaption(entry.UserId);
        line.Operation = EventCaption(entry.EventType) + QLatin1Char(';');
        line.Summa = QStringLiteral("-");
        // Taking the start out of the map uses it once; an end without a start keeps the dash.
        // Times are counted in days, so the difference is scaled to seconds and rounded: 10:00:00
        // to 10:01:30 gives "90 сек".
        if (entry.EventType == letTestModeOff && testOn.contains(entry.UserId)) {
            const qint64 seconds = qint64(
                std::llround((entry.Time - testOn.take(entry.UserId)) * date_time::kSecondsPerDay));
            line.Summa = QString::number(seconds) + QStringLiteral(" сек");
        }
        line.PayType = QStringLiteral("-");
        line.Comment = entry.Info;
        lines.append(line);
    }
    // Ledger lines were appended before log lines, and the stable sort keeps that order where
    // times are equal.
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const TDeviceLogLine& a, const TDeviceLogLine& b) { return a.Time > b.Time; });
    // Added after the sort, so the totals stay at the bottom although their Time is 0. An address
    // whose sum is zero or negative gets no line.
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        if (it.value() > 0) {
            TDeviceLogLine total;
            total.TimeText = QStringLiteral("ВСЕГО");
            total.Device = QStringLiteral("(") + QString::number(it.key()) + QLatin1Char(')');
            total.Summa = QString::number(it.value());
            lines.append(total);
        }
    }
    return lines;
}

} // namespace device_log

namespace device_log {

// A number that cannot be decoded is queried as it stands, without a shift number. A query that
// returns no value counts as an empty list, so the result looks the same as for a period without
// rows.
TDeviceLogData Read(TDataBlock& AData, TDateTime AFrom, TDateTime ATo, int ALedgerId,
                    int APostCount) {
    TDeviceLogData result;
    QList<int> ids{ALedgerId};
    int shiftId = ALedgerId;
    if (const std::optional<TShiftDevice> device = DecodeLedgerDeviceId(ALedgerId)) {
        shiftId = ShiftDeviceId(device->Kind, device->Index, APostCount);
        // Both numbers can be equal; the id is then asked for once.
        if (shiftId != ALedgerId) {
            ids << shiftId;
        }
    }
    for (const TLedgerRow& row :
         AData.GetLedgerRowsDB(AFrom, ATo, ids, {}).value_or(TLedgerRows{})) {
        // Under the shift number only the counter resets are this device's.
        if (row.DeviceId == ALedgerId || row.Operation == moCounterReset) {
            result.Ledger.append(row);
        }
    }
    // Log entries are looked up under the ledger number alone, unlike the counter resets above.
    result.Log = AData.GetDeviceLogEntriesDB(AFrom, ATo, ALedgerId).value_or(TLogEntries{});
    return result;
}

} // namespace device_log
