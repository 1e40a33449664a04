// Shifts: opening, closing, their sums and the readers of the shift windows
// and the server link.
#include "data/database/data_block.h"
#include "data/database/sql_values.h"

using namespace sql_values;

namespace {

// Moves a shift through its life in the SMENS table: BeginSmenaDB inserts it with STATE 0,
// UpdateSmenaSummaDB stores the begin or end reading, and EndSmenaDB sets STATE 1 with the
// takings. The end reading has to be stored before closing, as the takings may be computed from
// it. The readers select this list first and SmenaFromRow takes the values by position, so extra
// columns go after these seven, from index 7 on.
const QString kSmenaColumns =
    QStringLiteral("ID, TIME_BEGIN, TIME_END, STATE, SUMMA, COMMENT, JSON_DATA");

// A shift row selected with kSmenaColumns (and possibly more after them).
TSmena SmenaFromRow(const TSqlRow& row) {
    TSmena smena;
    smena.Id = Int(row[0]);
    smena.TimeBegin = Time(row[1]);
    smena.TimeEnd = Time(row[2]);
    smena.State = Int(row[3]);
    smena.Summa = Int(row[4]);
    smena.Comment = Text(row[5]);
    smena.JsonData = Text(row[6]);
    return smena;
}

bool IsFresh(const TPostSummaReading& reading, TDateTime now) {
    return reading.TimeUpdateSummaNoneCleared > 0 &&
           (now - reading.TimeUpdateSummaNoneCleared) * date_time::kMsPerDay <
               TDataBlock::kPostSummaFreshMs;
}

} // namespace

int TDataBlock::BeginSmenaDB(const QString& AMemo) {
    int id = 0;
    FConnection.Run([&](TDbTransaction& transaction) {
        // One moment serves both columns, so the date and the time can't fall on different sides
        // of midnight.
        const QVariant now = Now();
        const std::optional<TSqlRow> key = transaction.ExecReturning(
            QStringLiteral("INSERT INTO SMENS (DATE_BEGIN, TIME_BEGIN, STATE, SUMMA, COMMENT) "
                           "VALUES (?, ?, 0, 0, ?) RETURNING ID"),
            {now, now, AMemo});
        id = key ? Int(key->value(0)) : 0;
        // An insert that brought back no usable id counts as a failure, so callers need only check
        // for an id above 0.
        return id > 0;
    });
    return id;
}

// More than a read: when no shift is open it starts one, so after success there is a current
// shift. The result is 0 only on failure.
int TDataBlock::GetCurrentSmena() {
    int id = 0;
    FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRows> open =
            transaction.Select(QStringLiteral("SELECT FIRST 1 ID FROM SMENS WHERE STATE = 0 "
                                              "ORDER BY TIME_BEGIN DESC, ID DESC"));
        if (!open) {
            return false;
        }
        // Looking for an open shift and creating one happen inside one transaction. If several are
        // open, the one begun last is taken.
        id = open->isEmpty() ? BeginSmenaDB(QStringLiteral("Авто создание смены"))
                             : Int(open->first().first());
        return id > 0;
    });
    return id;
}

// AType 0 stores the begin figures and ignores ADataJson; any other value stores the end figures.
bool TDataBlock::UpdateSmenaSummaDB(int ASmenaId, int AType, int ASumma, int ADevCount,
                                    const QString& ADataJson) {
    if (AType == 0) {
        return FConnection.Exec(QStringLiteral("UPDATE SMENS SET NC_SUMMA_ALL_BEGIN = ?, "
                                               "DEVICE_SUMMA_COUNT_BEGIN = ? WHERE ID = ?"),
                                {ASumma, ADevCount, ASmenaId});
    }
    // SUMMA receives the end reading for now, and EndSmenaDB later puts the takings in its place.
    // Calling this after the closing would overwrite those takings.
    return FConnection.Exec(
        QStringLiteral("UPDATE SMENS SET NC_SUMMA_ALL_END = ?, DEVICE_SUMMA_COUNT_END = ?, "
                       "SUMMA = ?, JSON_DATA = ? WHERE ID = ?"),
        {ASumma, ADevCount, ASumma, ADataJson, ASmenaId});
}

// An ASumma of 0 asks for the takings to be worked out here; any other value is stored as it is.
// The state is not checked, so a caller has to make sure the shift is open, or TIME_END moves.
int TDataBlock::EndSmenaDB(int ASmenaId, int ASumma) {
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        int takings = ASumma;
        if (takings == 0) {
            const std::optional<TSqlRows> sums = transaction.Select(
                QStringLiteral("SELECT NC_SUMMA_ALL_BEGIN, NC_SUMMA_ALL_END FROM SMENS "
                               "WHERE ID = ?"),
                {ASmenaId});
            if (sums && !sums->isEmpty()) {
                // The readings run on between shifts, so the takings are their difference: begin
                // 1000 and end 4500 give 3500.
                takings = Int(sums->first()[1]) - Int(sums->first()[0]);
            }
        }
        return transaction.Exec(
            QStringLiteral("UPDATE SMENS SET SUMMA = ?, STATE = 1, TIME_END = ? WHERE ID = ?"),
            {takings, Now(), ASmenaId});
    });
    return ok ? 1 : 0;
}

// Returns false for an unknown shift as well as for a failed query, and then leaves AData as it
// was.
bool TDataBlock::GetSmenaData(int ASmenaId, TSmena& AData) {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ") + kSmenaColumns +
            QStringLiteral(", NC_SUMMA_ALL_BEGIN, NC_SUMMA_ALL_END FROM SMENS WHERE ID = ?"),
        {ASmenaId});
    if (!rows || rows->isEmpty()) {
        return false;
    }
    const TSqlRow& row = rows->first();
    AData = SmenaFromRow(row);
    // Replaces the stored SUMMA by the difference of the two readings, so it can differ from the
    // takings booked at closing, for instance after uncollected devices were subtracted.
    AData.Summa = Int(row[8]) - Int(row[7]);
    return true;
}

int TDataBlock::GetSmenaBegniDeviceSumma(int ASmenaId, int ADevId) {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT FIRST 1 SUMMA_BEGIN FROM SMENA_DEVICE WHERE SMENA_ID = ? AND "
                       "DEV_ID = ? ORDER BY ID"),
        {ASmenaId, ADevId});
    return rows && !rows->isEmpty() ? Int(rows->first().first()) : 0;
}

// Selects by closing time, so a shift that began before AStartTime but ended after it is included.
// The open shift is not.
TArrSmen TDataBlock::GetSmensHistory(TDateTime AStartTime) {
    TArrSmen result;
    const std::optional<TSqlRows> rows =
        FConnection.Select(QStringLiteral("SELECT ") + kSmenaColumns +
                               QStringLiteral(" FROM SMENS WHERE STATE = 1 AND TIME_END >= ? "
                                              "ORDER BY TIME_END DESC, ID DESC"),
                           {Param(AStartTime)});
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        result.append(SmenaFromRow(row));
    }
    return result;
}

// The list holds one shift at most, and none if no shift was ever closed or the query failed.
TArrSmen TDataBlock::GetLastIncassa() {
    TArrSmen result;
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT FIRST 1 ") + kSmenaColumns +
        QStringLiteral(" FROM SMENS WHERE STATE = 1 ORDER BY TIME_END DESC, ID DESC"));
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        result.append(SmenaFromRow(row));
    }
    return result;
}

TArrSmen TDataBlock::GetSmensDataForServer(TDateTime AStartTime) {
    TArrSmen result;
    // The subquery fetches the card top-ups from the reset row booked with the closing: device -1,
    // with the shift id in NET_ADDR. Shifts come oldest first, the reverse of GetSmensHistory.
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ") + kSmenaColumns +
            QStringLiteral(", (SELECT FIRST 1 P.SUMMA FROM PAYMENTS P WHERE P.OPERATION = ? AND "
                           "P.DEVICE_ID = -1 AND P.NET_ADDR = S.ID ORDER BY P.ID DESC) "
                           "FROM SMENS S WHERE S.STATE = 1 AND S.TIME_END >= ? "
                           "ORDER BY S.TIME_END, S.ID"),
        {int(moCounterReset), Param(AStartTime)});
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        TSmena smena = SmenaFromRow(row);
        // Index 7 is the subquery's value, right after the seven shared columns; it is NULL for a
        // shift closed without such a reset row.
        smena.SummaRFID = Int(row[7]);
        result.append(smena);
    }
    return result;
}

void TDataBlock::RecordSmenaBeginSums(int ASmenaId, const QList<TPostSummaReading>& APosts) {
    // Device rows without a shift would land among the counter rows, which
    // are told apart by a shift id <= 0.
    if (ASmenaId < 1) {
        return;
    }
    const TDateTime now = CurrentClock().NowValue();
    qint64 total = 0;
    int count = 0;
    for (int i = 0; i < APosts.size(); ++i) {
        if (IsFresh(APosts[i], now)) {
            // The position in the list serves as the device id, so the caller must keep a place
            // for every post, even one without a reading.
            AddDeviceSumma(ASmenaId, i, APosts[i].SummaNoneCleared);
            total += APosts[i].SummaNoneCleared;
            ++count;
        }
    }
    // The count goes in beside the sum, which shows how many posts the total stands for when some
    // were skipped as stale.
    UpdateSmenaSummaDB(ASmenaId, 0, Int(total), count, QStringLiteral(""));
}

// Returns the id of the shift that is open afterwards: 0 once it was closed, or the same id if
// closing failed. An id below 1 comes back unchanged.
int TDataBlock::RecordSmenaEndSums(int ASmenaId, const QList<TPostSummaReading>& APosts) {
    if (ASmenaId < 1) {
        return ASmenaId;
    }
    const TDateTime now = CurrentClock().NowValue();
    qint64 total = 0;
    int count = 0;
    for (int i = 0; i < APosts.size(); ++i) {
        if (IsFresh(APosts[i], now)) {
            UpdateDeviceSumma(ASmenaId, i, APosts[i].SummaNoneCleared);
            total += APosts[i].SummaNoneCleared;
            ++count;
        }
    }
    UpdateSmenaSummaDB(ASmenaId, 1, Int(total), count, QStringLiteral(""));
    // Passing 0 makes EndSmenaDB compute the takings from the end sum stored just above and the
    // begin sum stored at the opening.
    return EndSmenaDB(ASmenaId, 0) == 1 ? 0 : ASmenaId;
}

int TDataBlock::SetMainMode(int ANewMode) {
    FMainMode = ANewMode;
    // The mode is remembered whatever its value, but only 0, 1 and 2 are passed on, and only if a
    // hook was set; calling an empty one would throw.
    if (ANewMode >= 0 && ANewMode <= 2 && FHooks.SetMainMode) {
        FHooks.SetMainMode(ANewMode);
    }
    return 0;
}
