// Cashback credits: the balance change and its operation log entry together.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"

#include <optional>

using namespace sql_values;

int TDataBlock::CreditCashbackDB(int ACardId, int ACredit, int ASpendingCounted,
                                 const TCashbackLogEntry& ALogEntry, int& ANewSumma) {
    ++FCardBalanceGeneration;
    // The balance grows by the credit in the statement itself, so a payment
    // or top-up booked since the card was selected keeps its effect. The
    // spending the credit was computed from leaves the card's cashback
    // spending; what was spent since stays counted.
    TSqlParams params{ACredit};
    QString spending;
    if (ASpendingCounted > 0) {
        spending = QStringLiteral(", CASHBACK_CALC = MAXVALUE(0, COALESCE(CASHBACK_CALC, 0) - ?)");
        params.append(ASpendingCounted);
    }
    params << Now() << ACardId;
    const QString sql = QStringLiteral("UPDATE RFID_CARDS SET SUMMA = COALESCE(SUMMA, 0) + ?") +
                        spending +
                        QStringLiteral(", UPDATED_TIME = ? WHERE ID = ? AND IS_DELETED = 0 "
                                       "RETURNING ID, SUMMA");
    std::optional<int> balance;
    FConnection.Run([&](TDbTransaction& transaction) {
        balance.reset();
        const std::optional<TSqlRow> row = transaction.ExecReturning(sql, params);
        if (!row || row->value(0).isNull()) {
            return false;
        }
        const int newSumma = Int(row->value(1));
        const auto [memo, param1] = ALogEntry(newSumma);
        if (!AddLogDB(letCardAutoTopUp, memo, param1, 0)) {
            return false;
        }
        balance = newSumma;
        return true;
    });
    if (!balance) {
        return 0;
    }
    ANewSumma = *balance;
    return 1;
}
