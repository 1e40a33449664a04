// Cashback credits and the daily company-card balance: each balance change
// together with its operation log entry and the mark that says it is done.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"

#include <optional>

using namespace sql_values;

TDataBlock::TCashbackCreditResult TDataBlock::CreditCashbackIn(TDbTransaction& ATransaction,
                                                               int ACardId, int ACredit,
                                                               int ASpendingCounted,
                                                               const TCashbackLogEntry& ALogEntry,
                                                               int& ANewSumma) {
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
    const std::optional<TSqlRow> row = ATransaction.ExecReturning(sql, params);
    if (!row) {
        return TCashbackCreditResult::Failed;
    }
    // No live card with that key: the statement returns NULLs.
    if (row->value(0).isNull()) {
        return TCashbackCreditResult::CardGone;
    }
    const int newSumma = Int(row->value(1));
    const auto [memo, param1] = ALogEntry(newSumma);
    if (!AddLogDB(letCardAutoTopUp, memo, param1, 0)) {
        return TCashbackCreditResult::Failed;
    }
    ANewSumma = newSumma;
    return TCashbackCreditResult::Credited;
}

int TDataBlock::CreditCashbackDB(int ACardId, int ACredit, int ASpendingCounted,
                                 const TCashbackLogEntry& ALogEntry, int& ANewSumma) {
    ++FCardBalanceGeneration;
    std::optional<int> balance;
    FConnection.Run([&](TDbTransaction& transaction) {
        balance.reset();
        int newSumma = 0;
        if (CreditCashbackIn(transaction, ACardId, ACredit, ASpendingCounted, ALogEntry,
                             newSumma) != TCashbackCreditResult::Credited) {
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

int TDataBlock::PayCashbackPeriodDB(const QList<TCashbackCredit>& ACredits,
                                    const QString& AMarkName, const QString& AMarkSeen,
                                    const QString& AMarkValue) {
    ++FCardBalanceGeneration;
    int credited = 0;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        // The body runs again after an update conflict: count afresh.
        credited = 0;
        const std::optional<TSqlRows> mark = transaction.Select(
            QStringLiteral("SELECT VAL FROM OPTIONS WHERE NAME = ?"), {AMarkName});
        if (!mark) {
            return false;
        }
        const QString stored = mark->isEmpty() ? QString() : Text(mark->first().value(0));
        if (stored != AMarkSeen) {
            return false;
        }
        for (const TCashbackCredit& credit : ACredits) {
            int newSumma = 0;
            switch (CreditCashbackIn(transaction, credit.CardId, credit.Credit, 0, credit.LogEntry,
                                     newSumma)) {
            case TCashbackCreditResult::Credited:
                ++credited;
                break;
            case TCashbackCreditResult::CardGone:
                break;
            case TCashbackCreditResult::Failed:
                return false;
            }
        }
        return SetOption(AMarkName, AMarkValue);
    });
    return ok ? credited : -1;
}

bool TDataBlock::SetCompanyCardsDailyDB(int ADailyValue, const QString& AMarkName,
                                        const QString& AMarkValue) {
    ++FCardBalanceGeneration;
    return FConnection.Run([&](TDbTransaction& transaction) {
        // Raised in the statement itself: money put on a card beyond the
        // daily amount (a top-up, a remainder returned from a post, cashback)
        // stays the customer's, and a payment booked meanwhile is not undone.
        if (ADailyValue > 0 &&
            !transaction.Exec(QStringLiteral("UPDATE RFID_CARDS SET SUMMA = MAXVALUE(COALESCE("
                                             "SUMMA, 0), ?), CASHBACK_CALC = 0, UPDATED_TIME = ? "
                                             "WHERE IS_DELETED = 0"),
                              {ADailyValue, Now()})) {
            return false;
        }
        return SetOption(AMarkName, AMarkValue);
    });
}
