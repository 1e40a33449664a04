// Cash collection: the closing of a shift with everything counted and the
// opening of the next one, booked as one transaction.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"

using namespace sql_values;

// Closes the given shift if it is still open and then opens the next one, using the same device
// readings as the end figures of the first and the begin figures of the second. A shift that is
// already closed, or an id of 0 or less, skips the closing part, but the new shift is opened all
// the same. BookIncassaResetsDB is a separate transaction that adds the device resets and corrects
// the closed shift's takings for devices that were not collected. GetSmenaLinesDB reads the stored
// shifts back as lines, on request with their device sums.
TIncassaBookingResult TDataBlock::BookIncassaDB(const TIncassaBooking& ABooking) {
    TIncassaBookingResult result;
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        // The body runs again after an update conflict: start afresh.
        result = {};
        if (!AddLogDB(letIncassaSums,
                      QStringLiteral("Начало процедуры инкассации Смена: ") +
                          QString::number(ABooking.SmenaId) + QStringLiteral(" Сумма: ") +
                          QString::number(ABooking.SummaCleared) + QStringLiteral(" постов: ") +
                          QString::number(ABooking.FreshCount))) {
            return false;
        }
        if (ABooking.SmenaId > 0) {
            const std::optional<TSqlRows> state = transaction.Select(
                QStringLiteral("SELECT STATE FROM SMENS WHERE ID = ?"), {ABooking.SmenaId});
            if (!state) {
                return false;
            }
            // Closed already (or gone): its takings were counted once.
            const bool open = !state->isEmpty() && Int(state->first().first()) == 0;
            // STATE 0 marks an open shift. Without this test a repeated call would write a second
            // reset row and overwrite the closing figures.
            if (open) {
                // The sum is built in 64 bits and narrowed once at the end, so adding many devices
                // can't overflow along the way.
                qint64 summaEnd = 0;
                int countEnd = 0;
                for (const TIncassaDeviceEntry& device : ABooking.Devices) {
                    // A device without a fresh reading adds nothing to the sum or the count, but
                    // its log text is still written below.
                    if (device.NoneClearedFresh) {
                        if (!UpdateDeviceSummaEnd(ABooking.SmenaId, device.DevId,
                                                  device.SummaNoneCleared)) {
                            return false;
                        }
                        summaEnd += device.SummaNoneCleared;
                        ++countEnd;
                    }
                    if (!AddLogDB(letIncassaSums, device.LogText)) {
                        return false;
                    }
                }
                result.SummaEnd = Int(summaEnd);
                result.CountEnd = countEnd;
                // The order matters: UpdateSmenaSummaDB puts the end reading into SUMMA, and
                // EndSmenaDB then replaces it with the takings. With SummaCleared 0, EndSmenaDB
                // works them out from the begin and end figures, so the end figure must be stored
                // by then: begin 1000 and end 4500 give 3500.
                if (!AddLogDB(letIncassaSums,
                              QStringLiteral("Инкассация S: ") + QString::number(result.SummaEnd) +
                                  QStringLiteral(" | ") + QString::number(countEnd)) ||
                    !UpdateSmenaSummaDB(ABooking.SmenaId, 1, result.SummaEnd, countEnd,
                                        ABooking.DataJson) ||
                    ResetSummaDB(-1, ABooking.SmenaId, ABooking.CardTopUps) != 1 ||
                    EndSmenaDB(ABooking.SmenaId, ABooking.SummaCleared) != 1) {
                    return false;
                }
                result.ClosedSmenaId = ABooking.SmenaId;
            }
        }

        if (!AddLogDB(letSmenaStart, QStringLiteral("Начало смены"))) {
            return false;
        }
        result.NewSmenaId = BeginSmenaDB(QString());
        if (result.NewSmenaId <= 0) {
            return false;
        }
        qint64 summaBegin = 0;
        int countBegin = 0;
        for (const TIncassaDeviceEntry& device : ABooking.Devices) {
            // The counters behind these readings run on across shifts, so the new shift starts
            // from the value at which the old one ended. Stale devices get no begin figure.
            if (!device.NoneClearedFresh) {
                continue;
            }
            if (!UpdateDeviceSummaBegin(result.NewSmenaId, device.DevId, device.SummaNoneCleared)) {
                return false;
            }
            summaBegin += device.SummaNoneCleared;
            ++countBegin;
        }
        return UpdateSmenaSummaDB(result.NewSmenaId, 0, Int(summaBegin), countBegin, QString());
    });
    if (!ok) {
        // A fresh result drops the ids and sums the body may have filled in before it failed, such
        // as the id of a shift that was not kept.
        return TIncassaBookingResult{};
    }
    result.Ok = true;
    return result;
}

bool TDataBlock::BookIncassaResetsDB(int AClosedSmenaId, const QList<int>& AResetDevIds,
                                     const QList<TUncollectedDevice>& AUncollected) {
    return FConnection.Run([&](TDbTransaction& transaction) {
        for (const int devId : AResetDevIds) {
            // Shift 0 and sum 0 make this a plain per-device reset, the row from which
            // IncassaMoneyDB starts counting for that device.
            if (ResetSummaDB(devId, 0, 0) != 1) {
                return false;
            }
        }
        for (const TUncollectedDevice& device : AUncollected) {
            // The subtraction is done by the database on the current value, so several devices add
            // up: takings of 3500 with 200 and 300 uncollected end at 3000. Without a closed shift
            // only the log entry is written.
            if (AClosedSmenaId > 0 && device.Summa != 0 &&
                !transaction.Exec(QStringLiteral("UPDATE SMENS SET SUMMA = SUMMA - ? WHERE ID = ?"),
                                  {device.Summa, AClosedSmenaId})) {
                return false;
            }
            if (!AddLogDB(letIncassaSums, device.LogText)) {
                return false;
            }
        }
        return true;
    });
}

TArrSmenaLine TDataBlock::GetSmenaLinesDB(bool AUseDates, TDateTime ADateFrom, TDateTime ADateTo,
                                          int AMaxCount, bool AWithDevices) {
    TArrSmenaLine result;
    FConnection.Run([&](TDbTransaction& transaction) {
        // The body may run more than once, and without this the lines of an earlier run would stay
        // in the list.
        result.clear();
        QString sql = AMaxCount > 0 ? QStringLiteral("SELECT FIRST %1 ").arg(AMaxCount)
                                    : QStringLiteral("SELECT ");
        sql += QStringLiteral("ID, TIME_BEGIN, TIME_END, STATE, NC_SUMMA_ALL_BEGIN, "
                              "NC_SUMMA_ALL_END, COMMENT FROM SMENS");
        TSqlParams params;
        if (AUseDates) {
            // Whole days: from the first day's start to the next day after
            // the last.
            sql += QStringLiteral(" WHERE TIME_BEGIN >= ? AND TIME_BEGIN < ?");
            // TDateTime counts in days, so adding 1 gives the next midnight. From the 3rd at 14:00
            // to the 5th at 09:00 covers the 3rd at 00:00 up to, but not including, the 6th at
            // 00:00.
            params = {Param(date_time::DatePart(ADateFrom)),
                      Param(date_time::DatePart(ADateTo) + 1)};
        }
        sql += QStringLiteral(" ORDER BY TIME_BEGIN DESC, ID DESC");
        const std::optional<TSqlRows> rows = transaction.Select(sql, params);
        if (!rows) {
            return false;
        }
        for (const TSqlRow& row : *rows) {
            TSmenaLine line;
            line.Id = Int(row[0]);
            line.TimeBegin = Time(row[1]);
            line.TimeEnd = Time(row[2]);
            line.State = Int(row[3]);
            line.SummaBegin = Int(row[4]);
            line.SummaEnd = Int(row[5]);
            line.Comment = Text(row[6]);
            if (AWithDevices) {
                const std::optional<TSqlRows> devices = transaction.Select(
                    QStringLiteral("SELECT DEV_ID, SUMMA_BEGIN, SUMMA_END FROM SMENA_DEVICE "
                                   "WHERE SMENA_ID = ? ORDER BY ID"),
                    {line.Id});
                // A failed device query leaves this shift without device sums but doesn't spoil
                // the rest of the list.
                for (const TSqlRow& device : devices.value_or(TSqlRows{})) {
                    line.Devices.append({Int(device[0]), Int(device[1]), Int(device[2])});
                }
            }
            result.append(line);
        }
        return true;
    });
    return result;
}
