// Cards managed by the operator: search, add with a booked starting balance,
// changes under a row lock, import, and the card's history in the log.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"
#include "data/text_logs.h"

using namespace sql_values;

namespace {

// ListedCard reads these columns by position, so a column added, dropped or moved here needs the
// same change to its indexes.
const QString kListColumns = QStringLiteral(
    "ID, CARD_ID, NAME, EMAIL, PHONE, SUMMA, USE_TYPE, BONUS, IS_ACTIVE, CREATED_TIME, "
    "UPDATED_TIME");

// The numeric form keeps only the low 32 bits: "4294967297" becomes 1. Text that isn't a whole
// number gives 0, so 0 can't be told from a real zero.
uint32_t NumberOf(const QVariant& text) {
    bool ok = false;
    const qlonglong value = Text(text).trimmed().toLongLong(&ok);
    return ok ? static_cast<uint32_t>(static_cast<quint64>(value)) : 0;
}

TRFIDCard ListedCard(const TSqlRow& row) {
    TRFIDCard card;
    card.DB_Id = Int(row[0]);
    card.Number = NumberOf(row[1]);
    // Number loses leading zeros and high bits ("0012" becomes 12), so the exact text travels in
    // Memo.
    card.Memo = Text(row[1]); // the number text as stored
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

// Values bind by position. Both users in this file pass 0 for DEVICE_ID and NET_ADDR, as the money
// moves at no device.
const QString kInsertPayment = QStringLiteral(
    "INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, NET_ADDR, MEMO, "
    "CARD_NUMBER, CARD_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertLog =
    QStringLiteral("INSERT INTO LOGS (CREATED_TIME, EVENT_TYPE, USER_ID, INFO, SRC_PAYMENT_ID) "
                   "VALUES (?, ?, ?, ?, ?)");

} // namespace

// Builds the statement piece by piece; each condition appends its placeholder and its value
// together, so the two stay in the same order.
std::optional<TArrRFIDCard> TDataBlock::SearchRFIDCardsDB(const QString& AText, int AUseType) {
    QString sql = QStringLiteral("SELECT ") + kListColumns +
                  QStringLiteral(" FROM RFID_CARDS WHERE IS_DELETED = 0");
    TSqlParams params;
    const QString text = AText.trimmed();
    if (!text.isEmpty()) {
        // CONTAINING ignores case and takes the text literally, without wildcards. The text is
        // bound twice, once per column.
        sql += QStringLiteral(" AND (CARD_ID CONTAINING ? OR NAME CONTAINING ?)");
        params << text << text;
    }
    if (AUseType >= 0) {
        sql += QStringLiteral(" AND USE_TYPE = ?");
        params << AUseType;
    }
    // Text order puts "10" before "9"; ID settles equal numbers.
    sql += QStringLiteral(" ORDER BY CARD_ID, ID");
    const std::optional<TSqlRows> rows = FConnection.Select(sql, params);
    // A failed read stays distinct from a search without matches, which returns an empty list.
    if (!rows) {
        return std::nullopt;
    }
    TArrRFIDCard cards;
    cards.reserve(rows->size());
    for (const TSqlRow& row : *rows) {
        cards.append(ListedCard(row));
    }
    return cards;
}

int TDataBlock::AddRFIDCardBookedDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR,
                                    const QString& AMemo) {
    int id = 0;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        id = AddRFIDCardDB(ACardData, ACardNumberSTR);
        if (id <= 0) {
            return false;
        }
        // One timestamp for both rows, so the log entry and the ledger row carry the same time. A
        // starting balance of 0 is booked as well.
        const QVariant now = Now();
        return transaction.Exec(kInsertLog, {now, int(letCardBalance), 0, AMemo, 0}) &&
               transaction.Exec(kInsertPayment, {now, ACardData.Summa, int(moCardTopUp),
                                                 int(ptCash), 0, 0, AMemo, ACardNumberSTR, id});
    });
    // The key may already be set when a later insert fails; that card is rolled back, so its key
    // must not get out.
    return ok ? id : 0;
}

TRFIDCardEditResult TDataBlock::EditRFIDCardDB(const TRFIDCardEdit& AEdit) {
    TRFIDCardEditResult result;
    ++FCardBalanceGeneration;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        // Clears whatever an earlier run of this body may have left.
        result = {};
        // The lock holds the row until the transaction ends, so the balance read here can't change
        // before the update that is computed from it.
        const std::optional<TSqlRows> rows = transaction.Select(
            QStringLiteral("SELECT SUMMA, CARD_ID FROM RFID_CARDS WHERE ID = ? AND IS_DELETED = 0 "
                           "WITH LOCK"),
            {AEdit.CardId});
        if (!rows || rows->isEmpty()) {
            return false;
        }
        // Stays set when a later step fails, so Found with Ok false means the card was read but
        // the edit wasn't stored.
        result.Found = true;
        result.OldSumma = Int(rows->first()[0]);
        const QString number = Text(rows->first()[1]);
        // The caller's function works on the locked balance, not on one shown earlier: with 500
        // stored, a function adding 200 yields 700. Without a function the balance is written back
        // unchanged.
        result.NewSumma = AEdit.NewSumma ? AEdit.NewSumma(result.OldSumma) : result.OldSumma;
        const QVariant now = Now();
        QString sql = QStringLiteral("UPDATE RFID_CARDS SET SUMMA = ?, UPDATED_TIME = ?");
        TSqlParams params{result.NewSumma, now};
        if (AEdit.WriteHolder) {
            sql += QStringLiteral(", NAME = ?, EMAIL = ?, PHONE = ?");
            params << AEdit.Name << AEdit.Email << AEdit.Phone;
        }
        if (AEdit.WriteFlags) {
            sql += QStringLiteral(", IS_ACTIVE = ?, BONUS = ?");
            params << AEdit.IsActive << AEdit.Bonus;
            // A negative kind leaves USE_TYPE alone; without WriteFlags the kind isn't written at
            // all.
            if (AEdit.UseType >= 0) {
                sql += QStringLiteral(", USE_TYPE = ?");
                params << AEdit.UseType;
            }
        }
        sql += QStringLiteral(" WHERE ID = ?");
        params << AEdit.CardId;
        if (!transaction.Exec(sql, params)) {
            return false;
        }
        const int delta = result.Delta();
        // The ledger gets the difference, not the new balance, and books it as a cash top-up
        // whatever its sign. UnchangedLogText isn't used on this path.
        if (delta != 0) {
            const QString memo =
                AEdit.MemoText ? AEdit.MemoText(delta, result.NewSumma) : QString();
            const int param1 = AEdit.LogParam1 ? AEdit.LogParam1(delta) : 0;
            return transaction.Exec(kInsertLog, {now, int(letCardBalance), param1, memo, 0}) &&
                   transaction.Exec(kInsertPayment, {now, delta, int(moCardTopUp), int(ptCash), 0,
                                                     0, memo, number, AEdit.CardId});
        }
        if (!AEdit.UnchangedLogText.isEmpty()) {
            return transaction.Exec(kInsertLog,
                                    {now, int(letCardHolderData), 0, AEdit.UnchangedLogText, 0});
        }
        return true;
    });
    result.Ok = ok;
    return result;
}

TRFIDCardImportResult
TDataBlock::ImportRFIDCardsDB(const QList<TRFIDCardImportItem>& AItems,
                              const std::function<QString(const TRFIDCardImportItem&)>& ALogText) {
    TRFIDCardImportResult result;
    ++FCardBalanceGeneration;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        result = {};
        for (const TRFIDCardImportItem& item : AItems) {
            // Runs inside the import's transaction, so it also sees cards added by earlier items:
            // numbers A, B, A give two added and one known.
            const std::optional<QVariant> known = transaction.SelectValue(
                QStringLiteral("SELECT FIRST 1 ID FROM RFID_CARDS WHERE CARD_ID = ? AND "
                               "IS_DELETED = 0"),
                {item.NumberText});
            if (known) {
                ++result.Known;
                continue;
            }
            if (AddRFIDCardDB(item.Card, item.NumberText) <= 0) {
                return false;
            }
            ++result.Added;
            // Only the log is written here; unlike AddRFIDCardBookedDB, the import makes no ledger
            // row for a starting balance.
            const QString text = ALogText ? ALogText(item) : QString();
            if (!text.isEmpty() &&
                !transaction.Exec(kInsertLog, {Now(), int(letCardBalance), 0, text, 0})) {
                return false;
            }
        }
        return true;
    });
    result.Ok = ok;
    // The rollback removed the added cards, so counts gathered before the failure would be untrue.
    if (!ok) {
        result.Added = 0;
        result.Known = 0;
    }
    return result;
}

// The sign before and the space after delimit the number: a search for 12 finds neither "№123 "
// nor "№112 ". A text that ends right after the number isn't found, so log texts must keep that
// space.
std::optional<TLogEntries> TDataBlock::GetRFIDCardLogDB(const QString& ACardNumber) {
    const std::optional<TSqlRows> rows =
        FConnection.Select(QStringLiteral("SELECT ID, CREATED_TIME, EVENT_TYPE, USER_ID, INFO FROM "
                                          "LOGS WHERE POSITION(? IN INFO) > 0 "
                                          "ORDER BY CREATED_TIME DESC, ID DESC"),
                           {QStringLiteral("№") + ACardNumber + QLatin1Char(' ')});
    if (!rows) {
        return std::nullopt;
    }
    TLogEntries entries;
    entries.reserve(rows->size());
    for (const TSqlRow& row : *rows) {
        entries.append({Int(row[0]), Time(row[1]), Int(row[2]), Int(row[3]), Text(row[4])});
    }
    return entries;
}
