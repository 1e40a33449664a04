// The money ledger: one PAYMENTS row per money movement.
#include "data/database/data_block.h"
#include "data/database/sql_values.h"

using namespace sql_values;

// Appends movements to the PAYMENTS table and computes sums from it; nothing here changes or
// deletes a row. A counter reset is itself a row, written by ResetSummaDB, and IncassaMoneyDB
// takes a device's latest reset as the starting point of its sums. The two writers report 1 for
// success and 0 for failure, which callers compare with 1.
int TDataBlock::AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                           const QString& AMemo, const QString& ACardNumber, int ACardID) {
    const bool ok = FConnection.Exec(
        QStringLiteral("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, "
                       "NET_ADDR, MEMO, CARD_NUMBER, CARD_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {Now(), ASumma, AOper, APayType, ADevId, ANetAddr, AMemo, ACardNumber, ACardID});
    return ok ? 1 : 0;
}

// ASmenaId is stored in NET_ADDR, so for reset rows that column holds a shift id and not a network
// address. Queries on reset rows depend on this.
int TDataBlock::ResetSummaDB(int ADevId, int ASmenaId, int ASumma) {
    const bool ok = FConnection.Exec(
        QStringLiteral("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, "
                       "NET_ADDR) VALUES (?, ?, ?, ?, ?, ?)"),
        {Now(), ASumma, int(moCounterReset), int(ptNone), ADevId, ASmenaId});
    return ok ? 1 : 0;
}

// Sums a device's movements since its last reset. The result is -1 both when the device has no
// reset row yet and when a query failed; the output values are then all 0.
int TDataBlock::IncassaMoneyDB(int ADevId, int& ASummaCompMoney, int& ASummaDevMoney,
                               int& ASummaCard, int& AReturnMoney, int& AReturnCard,
                               TDateTime& ATimeLastReset) {
    ASummaCompMoney = ASummaDevMoney = ASummaCard = AReturnMoney = AReturnCard = 0;
    ATimeLastReset = 0;
    std::optional<TSqlRows> sums;
    QVariant lastReset;
    FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRows> reset = transaction.Select(
            QStringLiteral("SELECT FIRST 1 CREATED_TIME FROM PAYMENTS WHERE OPERATION = ? AND "
                           "DEVICE_ID = ? ORDER BY CREATED_TIME DESC, ID DESC"),
            {int(moCounterReset), ADevId});
        // A missing reset row is a valid answer and ends the transaction normally, while a failed
        // query ends it as a failure. In both cases sums stays unset.
        if (!reset || reset->isEmpty()) {
            return reset.has_value();
        }
        // The time is kept as the database returned it and bound again unchanged, so no conversion
        // can shift the boundary of the next query.
        lastReset = reset->first().first();
        // The comparison includes the reset's own time, so a movement booked at that very moment
        // counts as after the reset.
        sums = transaction.Select(
            QStringLiteral("SELECT OPERATION, SUM(SUMMA) FROM PAYMENTS WHERE DEVICE_ID = ? AND "
                           "CREATED_TIME >= ? AND OPERATION IN (?, ?, ?, ?) GROUP BY OPERATION"),
            {ADevId, lastReset, int(moCredit), int(moCardPayment), int(moCardRefund),
             int(moCashReturn)});
        return sums.has_value();
    });
    if (!sums) {
        return -1;
    }
    ATimeLastReset = Time(lastReset);
    for (const TSqlRow& row : *sums) {
        const int summa = Int(row[1]);
        switch (Int(row[0])) {
        case moCredit:
            ASummaCompMoney = summa;
            break;
        case moCardPayment:
            ASummaCard = summa;
            break;
        case moCardRefund:
            AReturnCard = summa;
            break;
        case moCashReturn:
            AReturnMoney = summa;
            break;
        default:
            break;
        }
    }
    // Refunds and returns are handed out separately and not subtracted: credits of 5000, card
    // payments of 1200 and a card refund of 300 return 6200, with 300 in AReturnCard.
    return ASummaCompMoney + ASummaDevMoney + ASummaCard;
}

// Counts card top-ups of the whole station, as there is no device condition. SUM over no rows
// still returns one row, holding NULL, so that case goes through Int and not through the 0 below.
int TDataBlock::GetMoneyAddRFIDDB(TDateTime ALastResetTime) {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT SUM(SUMMA) FROM PAYMENTS WHERE OPERATION = ? AND CREATED_TIME >= ?"),
        {int(moCardTopUp), Param(ALastResetTime)});
    return rows && !rows->isEmpty() ? Int(rows->first().first()) : 0;
}

QString TDataBlock::GetPaymentTypeCaption(int APaymentType) {
    switch (APaymentType) {
    case ptCash:
        return QStringLiteral("Наличные");
    case ptRFIDCard:
        return QStringLiteral("RFID-карта");
    case ptBankCard:
        return QStringLiteral("Банк. карта");
    case ptBeznal:
        return QStringLiteral("Безнал");
    default:
        return {};
    }
}

// The start time is inclusive, so a caller that passes the time of the last row it got will get
// that row again; the ID tells repeats apart.
TArrMoneyPaid TDataBlock::GetMoneyDataForServer(TDateTime AStartTime) {
    TArrMoneyPaid result;
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ID, DEVICE_ID, MEMO, SUMMA, PAY_TYPE, OPERATION, CREATED_TIME FROM "
                       "PAYMENTS WHERE CREATED_TIME >= ? ORDER BY CREATED_TIME, ID"),
        {Param(AStartTime)});
    if (!rows) {
        return result;
    }
    for (const TSqlRow& row : *rows) {
        result.append(TMoneyPaid{Int(row[0]), Int(row[1]), row[2].toString(), Int(row[3]),
                                 Int(row[4]), Int(row[5]), Time(row[6])});
    }
    return result;
}
