// Money commands in flight: written before the command goes out, settled
// together with the booking once the device carried it out.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"
#include "data/money_paid.h"

using namespace sql_values;

// Keeps one MONEY_IN_FLIGHT row per device: the upsert matches on DEVICE_ID, so a new command
// replaces what the row held and raises IN_FLIGHT again. BookMoneyInFlightDB copies such a row
// into the PAYMENTS ledger and settles it, while PassMoneyInFlightDB closes one device's row and
// writes another without booking. Settling lowers the flag but leaves the row, so
// GetMoneyInFlightDB returns settled rows too and its callers have to look at InFlight.
bool TDataBlock::PutMoneyInFlightDB(const TMoneyInFlight& AMoney) {
    return FConnection.Exec(
        QStringLiteral("UPDATE OR INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, NET_ADDR, OPERATION, "
                       "PAY_TYPE, SUMMA, CMD_CONTROL, CARD_ID, CARD_NUMBER, RETURN_COUNTER, "
                       "HELD_SUMMA, TARGET_ID, IN_FLIGHT, CREATED_TIME) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?) "
                       "MATCHING (DEVICE_ID)"),
        {AMoney.DevId, AMoney.NetAddr, AMoney.Oper, AMoney.PayType, AMoney.Summa, AMoney.Control,
         AMoney.CardId, AMoney.CardNumber, AMoney.ReturnCounter, AMoney.Held, AMoney.Target,
         Now()});
}

bool TDataBlock::SettleMoneyInFlightDB(int ADevId) {
    return FConnection.Exec(
        QStringLiteral("UPDATE MONEY_IN_FLIGHT SET IN_FLIGHT = 0 WHERE DEVICE_ID = ?"), {ADevId});
}

// Gives 1 when the money was booked and -1 when the device has nothing in flight, so a repeated
// call after a booking adds no second ledger row.
int TDataBlock::BookMoneyInFlightDB(int ADevId, int ASumma) {
    int result = 0;
    FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRows> rows = transaction.Select(
            QStringLiteral("SELECT SUMMA, OPERATION, PAY_TYPE, NET_ADDR, CARD_NUMBER, CARD_ID "
                           "FROM MONEY_IN_FLIGHT WHERE DEVICE_ID = ? AND IN_FLIGHT = 1"),
            {ADevId});
        if (!rows) {
            return false;
        }
        if (rows->isEmpty()) {
            result = -1;
            return true;
        }
        const TSqlRow& row = rows->first();
        // Zero counts as a real amount and a negative ASumma falls back on the stored one: with
        // 500 stored, 300 books 300, 0 books 0 and -1 books 500. Settling comes second, so a
        // failed ledger insert leaves the flag up.
        if (AddMoneyDB(ASumma >= 0 ? ASumma : row[0].toInt(), row[1].toInt(), row[2].toInt(),
                       ADevId, row[3].toInt(), {}, row[4].toString(), row[5].toInt()) != 1 ||
            !SettleMoneyInFlightDB(ADevId)) {
            return false;
        }
        result = 1;
        return true;
    });
    return result;
}

bool TDataBlock::PassMoneyInFlightDB(int AFromDevId, const TMoneyInFlight& ATo) {
    return FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRows> rows = transaction.Select(
            QStringLiteral("SELECT DEVICE_ID FROM MONEY_IN_FLIGHT WHERE DEVICE_ID = ? AND "
                           "IN_FLIGHT = 1"),
            {AFromDevId});
        // The old row is settled before the new one is put: if ATo names the same device, the
        // reverse order would clear the flag just raised.
        return rows && !rows->isEmpty() && SettleMoneyInFlightDB(AFromDevId) &&
               PutMoneyInFlightDB(ATo);
    });
}

std::optional<TMoneyInFlightList> TDataBlock::GetMoneyInFlightDB() {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT DEVICE_ID, NET_ADDR, OPERATION, PAY_TYPE, SUMMA, CMD_CONTROL, "
                       "CARD_ID, CARD_NUMBER, IN_FLIGHT, RETURN_COUNTER, HELD_SUMMA, TARGET_ID "
                       "FROM MONEY_IN_FLIGHT "
                       "ORDER BY DEVICE_ID"));
    if (!rows) {
        return std::nullopt;
    }
    TMoneyInFlightList list;
    for (const TSqlRow& row : *rows) {
        TMoneyInFlight money;
        money.DevId = row[0].toInt();
        money.NetAddr = row[1].toInt();
        money.Oper = row[2].toInt();
        money.PayType = row[3].toInt();
        money.Summa = row[4].toInt();
        money.Control = row[5].toInt();
        money.CardId = row[6].toInt();
        money.CardNumber = row[7].toString();
        money.InFlight = row[8].toInt() != 0;
        // NULL becomes -1 here and in the two fields below, which keeps it distinct from a stored
        // 0.
        money.ReturnCounter = row[9].isNull() ? -1 : row[9].toLongLong();
        money.Held = row[10].isNull() ? -1 : row[10].toInt();
        money.Target = row[11].isNull() ? -1 : row[11].toInt();
        list.append(money);
    }
    return list;
}

namespace {

// Both the writer and the reader of the receipt number build their key here; device 7 gives
// LAST_POST_RECEIPT_7.
QString LastPostReceiptOption(int ADevId) {
    return QStringLiteral("LAST_POST_RECEIPT_") + QString::number(ADevId);
}

} // namespace

bool TDataBlock::BookPostReceiptDB(int ASumma, int APayType, int ADevId, int ANetAddr,
                                   const QString& AMemo, const QString& ALogText,
                                   int AReceiptNumber) {
    return FConnection.Run([&](TDbTransaction&) {
        // The receipt number is stored in the same transaction as its payment, so the two stay in
        // step.
        return AddMoneyDB(ASumma, moDevicePayment, APayType, ADevId, ANetAddr, AMemo, {}, 0) == 1 &&
               AddLogDB(letPostPayment, ALogText, ADevId, 0) &&
               SetOption(LastPostReceiptOption(ADevId), QString::number(AReceiptNumber));
    });
}

int TDataBlock::GetLastPostReceiptDB(int ADevId) {
    bool ok = false;
    // Text that is no number, empty text included, yields -1, so a stored receipt number 0 can
    // still be told apart.
    const int number = GetOption(LastPostReceiptOption(ADevId)).trimmed().toInt(&ok);
    return ok ? number : -1;
}
