// RFID cards: register, balances and the cashback selections.
#include "data/database/data_block.h"
#include "data/database/sql_values.h"
#include "data/text_logs.h"

#include <cmath>

using namespace sql_values;

namespace {

// The card number stored as decimal text; the low 32 bits of its value, 0
// when the text is not a number.
uint32_t CardNumber(const QVariant& text) {
    bool ok = false;
    // Parsed as signed 64-bit and then cut: "4294967297" gives 1 and "-1" gives 4294967295. Text
    // too large for 64 bits fails to parse and gives 0.
    const qlonglong value = Text(text).trimmed().toLongLong(&ok);
    return ok ? static_cast<uint32_t>(static_cast<quint64>(value)) : 0;
}

// Columns of the card lookups, in the order CardFromRow reads them.
const QString kCardColumns = QStringLiteral(
    "ID, CARD_ID, NAME, EMAIL, PHONE, SUMMA, USE_TYPE, BONUS, IS_ACTIVE, CREATED_TIME, "
    "UPDATED_TIME");

// Reads by position, so kCardColumns and these indexes must change together. A query that needs
// more columns has to add them after index 10, as GetRFIDForServer does. ActionSumma is not filled
// here.
TRFIDCard CardFromRow(const TSqlRow& row) {
    TRFIDCard card;
    card.DB_Id = Int(row[0]);
    card.Number = CardNumber(row[1]);
    card.Name = Text(row[2]);
    card.Email = Text(row[3]);
    card.Phone = Text(row[4]);
    card.Summa = Int(row[5]);
    card.UseType = Int(row[6]);
    card.Bonus = Int(row[7]);
    card.IsActive = Int(row[8]);
    card.CreateTime = Time(row[9]);
    card.UpdateTime = Time(row[10]);
    return card;
}

// The parts of a card lookup's record that a miss leaves cleared.
void ClearCardIdentity(TRFIDCard& card) {
    // A DB_Id of 0 is what marks the miss. Bonus and the two times are not touched and keep what
    // the caller passed in.
    card.DB_Id = 0;
    card.Number = 0;
    card.Name.clear();
    card.Email.clear();
    card.Phone.clear();
    card.Summa = 0;
    card.UseType = 0;
    card.IsActive = 0;
}

// Copies what a lookup by key fills into the caller's record, leaving the
// transaction context it carries alone; a lookup by number also fills the
// active flag and the times.
void CopyCardData(const TRFIDCard& found, TRFIDCard& card, bool withStateAndTimes) {
    card.DB_Id = found.DB_Id;
    card.Number = found.Number;
    card.Name = found.Name;
    card.Email = found.Email;
    card.Phone = found.Phone;
    card.Summa = found.Summa;
    card.UseType = found.UseType;
    card.Bonus = found.Bonus;
    if (withStateAndTimes) {
        card.IsActive = found.IsActive;
        card.CreateTime = found.CreateTime;
        card.UpdateTime = found.UpdateTime;
    }
}

// The cashback spending part of a balance write.
QString CashbackAssignment(int summaClear, bool resetCashback) {
    // A reset wins over summaClear and adds no placeholder. Callers must therefore append
    // summaClear exactly when there is no reset and it is above 0, and place it between the
    // balance value and the time; otherwise the later parameters bind to the wrong columns.
    if (resetCashback) {
        return QStringLiteral(", CASHBACK_CALC = 0");
    }
    if (summaClear > 0) {
        return QStringLiteral(", CASHBACK_CALC = COALESCE(CASHBACK_CALC, 0) + ?");
    }
    return {};
}

} // namespace

int TDataBlock::AddRFIDCardDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR) {
    // Raised before the write is tried, so the number moves even when the insert fails.
    ++FCardBalanceGeneration;
    // A negative UseType means the kind is not given. The column is then left out of the
    // statement, so the database default applies instead of a negative value.
    const bool withKind = ACardData.UseType >= 0;
    const QString sql =
        withKind ? QStringLiteral(
                       "INSERT INTO RFID_CARDS (CARD_ID, NAME, EMAIL, PHONE, SUMMA, CREATED_TIME, "
                       "UPDATED_TIME, IS_DELETED, IS_ACTIVE, BONUS, USE_TYPE) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?) RETURNING ID")
                 : QStringLiteral(
                       "INSERT INTO RFID_CARDS (CARD_ID, NAME, EMAIL, PHONE, SUMMA, CREATED_TIME, "
                       "UPDATED_TIME, IS_DELETED, IS_ACTIVE, BONUS) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?) RETURNING ID");
    // Taken once so that the created and updated times of a new card are equal.
    const QVariant now = Now();
    TSqlParams params{ACardNumberSTR,
                      ACardData.Name,
                      ACardData.Email,
                      ACardData.Phone,
                      ACardData.Summa,
                      now,
                      now,
                      ACardData.IsActive,
                      ACardData.Bonus};
    if (withKind) {
        // USE_TYPE is the last placeholder in the longer statement, so its value has to be
        // appended last.
        params.append(ACardData.UseType);
    }
    int id = 0;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRow> key = transaction.ExecReturning(sql, params);
        // A missing row and a key that is not positive both end as 0, which makes the body return
        // false and the method report failure.
        id = key ? Int(key->value(0)) : 0;
        return id > 0;
    });
    if (!ok) {
        Logs().WriteLinkLog(QStringLiteral("ОШИБКА: ") + sql + QStringLiteral(" [8009]"));
        return 0;
    }
    return id;
}

// Writes the whole record by its DB_Id, with the balance as an absolute value: whatever was booked
// on the card since the record was read is replaced. ChangeRFIDCardMoneyDB adds to the stored
// balance instead, and UpdateRFIDCardIfUnchangedDB compares first. With ANeedTimeUpdate false the
// record's own UpdateTime is stored.
int TDataBlock::UpdateRFIDCardDB(const TRFIDCard& ACardData, bool ANeedTimeUpdate) {
    ++FCardBalanceGeneration;
    const bool withKind = ACardData.UseType >= 0;
    TSqlParams params{ACardData.Summa,   ACardData.Name,
                      ACardData.Email,   ACardData.Phone,
                      ACardData.Bonus,   ANeedTimeUpdate ? Now() : Param(ACardData.UpdateTime),
                      ACardData.IsActive};
    if (withKind) {
        // Must stay between IS_ACTIVE and the key, because the optional USE_TYPE assignment sits
        // just before the WHERE clause.
        params.append(ACardData.UseType);
    }
    params.append(ACardData.DB_Id);
    const bool ok = FConnection.Exec(
        QStringLiteral("UPDATE RFID_CARDS SET SUMMA = ?, NAME = ?, EMAIL = ?, PHONE = ?, "
                       "BONUS = ?, UPDATED_TIME = ?, IS_ACTIVE = ?") +
            (withKind ? QStringLiteral(", USE_TYPE = ?") : QString()) +
            QStringLiteral(" WHERE ID = ?"),
        params);
    return ok ? 1 : 0;
}

int TDataBlock::UpdateRFIDCardNumberDB(int ACardId, const QString& ACardNumber) {
    ++FCardBalanceGeneration;
    const bool ok = FConnection.Exec(
        QStringLiteral("UPDATE RFID_CARDS SET CARD_ID = ?, UPDATED_TIME = ? WHERE ID = ?"),
        {ACardNumber, Now(), ACardId});
    return ok ? 1 : 0;
}

// The row is only flagged, so payments that refer to its ID can still be joined to it, while
// lookups that ask for IS_DELETED = 0 no longer find it.
int TDataBlock::DeleteRFIDCardDB(int ACardId, const QString& /*ACardNum*/) {
    ++FCardBalanceGeneration;
    const bool ok = FConnection.Exec(
        QStringLiteral("UPDATE RFID_CARDS SET IS_DELETED = 1, DELETED_TIME = ? WHERE ID = ?"),
        {Now(), ACardId});
    return ok ? 1 : 0;
}

// Sets the balance to ASumma as it stands. The cashback spending is set to 0 on a reset, raised by
// ASummaClear when that is above 0, and otherwise left alone.
int TDataBlock::UpdateRFIDCardMoneyDB(int ACardId, int ASumma, int ASummaClear,
                                      bool ANeedResetCashback) {
    ++FCardBalanceGeneration;
    TSqlParams params{ASumma};
    // The same condition as in CashbackAssignment, so the parameter exists exactly when its
    // placeholder does.
    if (!ANeedResetCashback && ASummaClear > 0) {
        params.append(ASummaClear);
    }
    params << Now() << ACardId;
    const bool ok = FConnection.Exec(QStringLiteral("UPDATE RFID_CARDS SET SUMMA = ?") +
                                         CashbackAssignment(ASummaClear, ANeedResetCashback) +
                                         QStringLiteral(", UPDATED_TIME = ? WHERE ID = ?"),
                                     params);
    return ok ? 1 : 0;
}

// Lets the database do the addition, so changes booked in between are kept. With 500 stored, an
// ADelta of -120 gives 380 in ANewSumma; a NULL balance counts as 0. Returns 1 on success; on 0
// ANewSumma keeps the caller's value.
int TDataBlock::ChangeRFIDCardMoneyDB(int ACardId, int ADelta, int ASummaClear,
                                      bool ANeedResetCashback, int& ANewSumma) {
    ++FCardBalanceGeneration;
    TSqlParams params{ADelta};
    if (!ANeedResetCashback && ASummaClear > 0) {
        params.append(ASummaClear);
    }
    params << Now() << ACardId;
    const QString sql = QStringLiteral("UPDATE RFID_CARDS SET SUMMA = COALESCE(SUMMA, 0) + ?") +
                        CashbackAssignment(ASummaClear, ANeedResetCashback) +
                        QStringLiteral(", UPDATED_TIME = ? WHERE ID = ? RETURNING ID, SUMMA");
    std::optional<int> balance;
    FConnection.Run([&](TDbTransaction& transaction) {
        // The body can run again after an update conflict, and a balance from the earlier attempt
        // must not survive into the new one.
        balance.reset();
        const std::optional<TSqlRow> row = transaction.ExecReturning(sql, params);
        // No card with that key: the statement returns NULLs.
        if (!row || row->value(0).isNull()) {
            return false;
        }
        balance = Int(row->value(1));
        return true;
    });
    if (!balance) {
        return 0;
    }
    ANewSumma = *balance;
    return 1;
}

// Books the balance change and its payment row together. Unlike the neighbouring methods it
// returns 0 on success, 1 when the card step failed and 2 when the payment step failed. ADelta and
// ASumma are independent: -150 and 150 take 150 off the balance and record a payment of 150.
int TDataBlock::MoveRFIDCardMoneyDB(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                                    int ANetAddr, const QString& ACardNumber, int& ANewSumma) {
    constexpr int kCardFailed = 1;
    constexpr int kPaymentFailed = 2;
    constexpr int kPayTypeCard = 2;
    int failed = kCardFailed;
    std::optional<int> balance;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        balance.reset();
        failed = kCardFailed;
        const std::optional<TSqlRow> row = transaction.ExecReturning(
            QStringLiteral("UPDATE RFID_CARDS SET SUMMA = COALESCE(SUMMA, 0) + ?, UPDATED_TIME = ? "
                           "WHERE ID = ? RETURNING ID, SUMMA"),
            {ADelta, Now(), ACardId});
        if (!row || row->value(0).isNull()) {
            return false;
        }
        balance = Int(row->value(1));
        // Set before the insert, so a failure of the insert or of completing the transaction is
        // reported as 2 and no longer as a card failure.
        failed = kPaymentFailed;
        return transaction.Exec(
            QStringLiteral("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, "
                           "DEVICE_ID, NET_ADDR, MEMO, CARD_NUMBER, CARD_ID) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Now(), ASumma, AOper, kPayTypeCard, ADevId, ANetAddr, QString(), ACardNumber,
             ACardId});
    });
    if (!ok || !balance) {
        return failed;
    }
    ANewSumma = *balance;
    return 0;
}

// One statement covers both kinds. Cards whose USE_TYPE is NULL or another value keep their bonus
// and their UPDATED_TIME.
int TDataBlock::SetBonusRFIDCardsAllDB(int ABonus) {
    ++FCardBalanceGeneration;
    const bool ok =
        FConnection.Exec(QStringLiteral("UPDATE RFID_CARDS SET BONUS = ?, UPDATED_TIME = ? "
                                        "WHERE USE_TYPE IN (?, ?)"),
                         {ABonus, Now(), int(cutClient), int(cutBonus)});
    return ok ? 1 : 0;
}

// Clears the record first, so a miss leaves DB_Id at 0. If several live cards share the number,
// the one with the lowest ID is taken. A failed query also returns 0 and can't be told from a
// miss.
int TDataBlock::FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) {
    ClearCardIdentity(ACardData);
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT FIRST 1 ") + kCardColumns +
            QStringLiteral(" FROM RFID_CARDS WHERE CARD_ID = ? AND IS_DELETED = 0 ORDER BY ID"),
        {ACardNum});
    if (!rows || rows->isEmpty()) {
        return 0;
    }
    CopyCardData(CardFromRow(rows->first()), ACardData, true);
    return ACardData.DB_Id;
}

// Unlike the lookup by number, a miss leaves the caller's record as it was, so the return value
// has to be checked before the record is used.
int TDataBlock::FindRFIDCardByID(int ACardId, TRFIDCard& ACardData) {
    if (ACardId <= 0) {
        return 0;
    }
    const std::optional<TSqlRows> rows =
        FConnection.Select(QStringLiteral("SELECT ") + kCardColumns +
                               QStringLiteral(" FROM RFID_CARDS WHERE ID = ? AND IS_DELETED = 0"),
                           {ACardId});
    if (!rows || rows->isEmpty()) {
        return 0;
    }
    // With false, IsActive, CreateTime and UpdateTime stay the caller's and are not read from the
    // card found.
    CopyCardData(CardFromRow(rows->first()), ACardData, false);
    return ACardData.DB_Id;
}

// Appends to ACards without clearing it and returns only the number added now. A failed query
// gives 0, the same as an empty table.
int TDataBlock::GetAllRFIDCards(TArrRFIDCard& ACards) {
    const std::optional<TSqlRows> rows =
        FConnection.Select(QStringLiteral("SELECT ") + kCardColumns +
                           QStringLiteral(" FROM RFID_CARDS WHERE IS_DELETED = 0 ORDER BY ID"));
    int count = 0;
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        ACards.append(CardFromRow(row));
        ++count;
    }
    return count;
}

// Selects on UPDATED_TIME alone, with no IS_DELETED condition, so deleted cards in the range are
// included. The start is inclusive: a card updated exactly at AStartTime is returned.
TArrRFIDCard TDataBlock::GetRFIDDataForServer(TDateTime AStartTime) {
    TArrRFIDCard result;
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ") + kCardColumns +
            QStringLiteral(" FROM RFID_CARDS WHERE UPDATED_TIME >= ? ORDER BY UPDATED_TIME, ID"),
        {Param(AStartTime)});
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        result.append(CardFromRow(row));
    }
    return result;
}

TArrRFIDCard TDataBlock::GetRFIDForServer() {
    TArrRFIDCard result;
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ") + kCardColumns +
        QStringLiteral(", CARD_OPTIONS FROM RFID_CARDS WHERE IS_DELETED = 0 ORDER BY ID"));
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        TRFIDCard card = CardFromRow(row);
        // kCardColumns fills indexes 0 to 10, so 11 is CARD_OPTIONS. It replaces the BONUS value
        // that CardFromRow has just put in this field.
        card.Bonus = Int(row[11]);
        result.append(card);
    }
    return result;
}

// Writes the record only if the stored balance and update time still match ASeen. The check uses
// ASeen.DB_Id and the write uses ACardData.DB_Id, so both must describe the same card. A changed
// card, a missing or deleted one and a failed statement all return 0.
int TDataBlock::UpdateRFIDCardIfUnchangedDB(const TRFIDCard& ACardData, const TRFIDCard& ASeen) {
    const bool withKind = ACardData.UseType >= 0;
    TSqlParams params{ACardData.Summa,   ACardData.Name,  ACardData.Email,
                      ACardData.Phone,   ACardData.Bonus, Param(ACardData.UpdateTime),
                      ACardData.IsActive};
    if (withKind) {
        params.append(ACardData.UseType);
    }
    params.append(ACardData.DB_Id);
    const QString sql = QStringLiteral("UPDATE RFID_CARDS SET SUMMA = ?, NAME = ?, EMAIL = ?, "
                                       "PHONE = ?, BONUS = ?, UPDATED_TIME = ?, IS_ACTIVE = ?") +
                        (withKind ? QStringLiteral(", USE_TYPE = ?") : QString()) +
                        QStringLiteral(" WHERE ID = ?");
    bool written = false;
    FConnection.Run([&](TDbTransaction& transaction) {
        written = false;
        // WITH LOCK holds the row until the transaction ends, so nobody can change it between this
        // comparison and the update below.
        const std::optional<TSqlRows> rows = transaction.Select(
            QStringLiteral("SELECT SUMMA, UPDATED_TIME FROM RFID_CARDS WHERE ID = ? "
                           "AND IS_DELETED = 0 WITH LOCK"),
            {ASeen.DB_Id});
        if (!rows || rows->isEmpty()) {
            return false;
        }
        const TSqlRow& row = rows->first();
        // Stored times come back rounded to the millisecond.
        const double seenMs = ASeen.UpdateTime * date_time::kMsPerDay;
        const double storedMs = Time(row[1]) * date_time::kMsPerDay;
        // Times less than one millisecond apart count as equal: a difference of 0.4 passes and 1.0
        // is a change. The balance has to match exactly.
        if (Int(row[0]) != ASeen.Summa || std::abs(storedMs - seenMs) >= 1.0) {
            return false;
        }
        written = transaction.Exec(sql, params);
        return written;
    });
    return written ? 1 : 0;
}

// Adds up the card payments of each client card from AStartTime up to but not including AStopTime,
// so adjoining periods never count a payment twice. Payments of 100 and 50 on one card give one
// entry with ActionSumma 150. Returns -1 when the query fails.
int TDataBlock::GetRFIDForCashbackPeriod(TDateTime AStartTime, TDateTime AStopTime,
                                         TArrRFIDCard& AArrRfidCards) {
    // Only active client cards earn cashback; payments of blocked cards and
    // of other kinds are passed over.
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT C.ID, C.CARD_ID, C.SUMMA, P.SUMMA FROM PAYMENTS P "
                       "JOIN RFID_CARDS C ON C.ID = P.CARD_ID "
                       "WHERE P.OPERATION = ? AND P.CREATED_TIME >= ? AND P.CREATED_TIME < ? "
                       "AND C.IS_ACTIVE <> 0 AND C.USE_TYPE = ? ORDER BY P.CREATED_TIME, P.ID"),
        {int(moCardPayment), Param(AStartTime), Param(AStopTime), int(cutClient)});
    if (!rows) {
        return -1;
    }
    for (const TSqlRow& row : *rows) {
        const int key = Int(row[0]);
        const int paid = Int(row[3]);
        // The search also covers entries the caller passed in: their ActionSumma grows, and they
        // are part of the size returned at the end. Start with an empty list to get this period
        // alone.
        auto known = std::find_if(AArrRfidCards.begin(), AArrRfidCards.end(),
                                  [key](const TRFIDCard& card) { return card.DB_Id == key; });
        if (known != AArrRfidCards.end()) {
            known->ActionSumma += paid;
            continue;
        }
        TRFIDCard card;
        card.DB_Id = key;
        card.Number = CardNumber(row[1]);
        card.Summa = Int(row[2]);
        card.ActionSumma = paid;
        AArrRfidCards.append(card);
    }
    return static_cast<int>(AArrRfidCards.size());
}

// Takes ActionSumma from the spending accumulated in CASHBACK_CALC, not from payments. A NULL
// there never meets the minimum, so such cards are left out. The result counts only cards appended
// by this call, or is -1 when the query fails.
int TDataBlock::GetRFIDForCashbackSumma(int AMinSumma, TArrRFIDCard& AArrRfidCards) {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ID, CARD_ID, CASHBACK_CALC, SUMMA FROM RFID_CARDS WHERE "
                       "IS_ACTIVE = 1 AND USE_TYPE = ? AND CASHBACK_CALC >= ? ORDER BY ID"),
        {int(cutClient), AMinSumma});
    if (!rows) {
        return -1;
    }
    int count = 0;
    for (const TSqlRow& row : *rows) {
        TRFIDCard card;
        card.DB_Id = Int(row[0]);
        card.Number = CardNumber(row[1]);
        card.ActionSumma = Int(row[2]);
        card.Summa = Int(row[3]);
        AArrRfidCards.append(card);
        ++count;
    }
    return count;
}

// Raises the balance and records the top-up in one transaction. ADelta and APaySumma may differ:
// 110 and 100 add 110 to the card and record a payment of 100. A deleted card is not credited, and
// 0 is returned.
int TDataBlock::CreditRFIDCardDB(int ACardId, int ADelta, int ASummaClear, int APaySumma,
                                 int ADevId, int ANetAddr, const QString& ACardNumber,
                                 int& ANewSumma) {
    TSqlParams params{ADelta};
    if (ASummaClear > 0) {
        params.append(ASummaClear);
    }
    params << Now() << ACardId;
    const QString sql = QStringLiteral("UPDATE RFID_CARDS SET SUMMA = COALESCE(SUMMA, 0) + ?") +
                        CashbackAssignment(ASummaClear, false) +
                        QStringLiteral(", UPDATED_TIME = ? WHERE ID = ? AND IS_DELETED = 0 "
                                       "RETURNING ID, SUMMA");
    std::optional<int> balance;
    FConnection.Run([&](TDbTransaction& transaction) {
        balance.reset();
        const std::optional<TSqlRow> row = transaction.ExecReturning(sql, params);
        if (!row || row->value(0).isNull()) {
            return false;
        }
        if (!transaction.Exec(
                QStringLiteral("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, "
                               "DEVICE_ID, NET_ADDR, MEMO, CARD_NUMBER, CARD_ID) VALUES (?, ?, ?, "
                               "?, ?, ?, ?, ?, ?)"),
                {Now(), APaySumma, int(moCardTopUp), int(ptRFIDCard), ADevId, ANetAddr, QString(),
                 ACardNumber, ACardId})) {
            return false;
        }
        // Filled only after the payment row is in, because a filled balance is what the code after
        // the transaction takes as success.
        balance = Int(row->value(1));
        return true;
    });
    if (!balance) {
        return 0;
    }
    ANewSumma = *balance;
    return 1;
}
