// Per-device sums of a shift, device counters and the frame lookup by bus
// address.
#include "data/database/data_block.h"
#include "data/database/sql_values.h"

using namespace sql_values;

namespace {

// A 16-bit device counter runs from 0 to 65535 and then starts again at 0.
constexpr int kCounterModulo = 65536;

using TRowInsert = std::function<bool(TDbTransaction&)>;
using TRowUpdate = std::function<bool(TDbTransaction&, int id)>;

// Updates the shift's row of the device, or inserts one when it has none,
// in one transaction.
bool UpsertDeviceRow(TDbConnection& connection, int smenaId, int devId, const TRowInsert& insert,
                     const TRowUpdate& update) {
    // The lookup and the write share a transaction. A failed lookup ends here instead of counting
    // as "no row", which could insert a second row for the device. If there are several rows, the
    // one with the lowest ID is used.
    return connection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRows> rows = transaction.Select(
            QStringLiteral("SELECT FIRST 1 ID FROM SMENA_DEVICE WHERE SMENA_ID = ? AND "
                           "DEV_ID = ? ORDER BY ID"),
            {smenaId, devId});
        if (!rows) {
            return false;
        }
        return rows->isEmpty() ? insert(transaction)
                               : update(transaction, Int(rows->first().first()));
    });
}

// The closing sum of a device row.
bool SetSummaEnd(TDbTransaction& transaction, int id, int summa) {
    return transaction.Exec(
        QStringLiteral("UPDATE SMENA_DEVICE SET SUMMA_END = ?, TIME_END = ? WHERE ID = ?"),
        {summa, Now(), id});
}

} // namespace

bool TDataBlock::AddDeviceSumma(int ASmenaId, int ADevId, int ASumma) {
    return FConnection.Exec(QStringLiteral("INSERT INTO SMENA_DEVICE (SMENA_ID, TIME_CREATE, "
                                           "DEV_ID, SUMMA_BEGIN) VALUES (?, ?, ?, ?)"),
                            {ASmenaId, Now(), ADevId, ASumma});
}

// The first sum reported in a shift becomes the opening sum, and later ones replace the closing
// sum: 1000 and then 1300 leave SUMMA_BEGIN 1000 and SUMMA_END 1300.
bool TDataBlock::UpdateDeviceSumma(int ASmenaId, int ADevId, int ASumma) {
    return UpsertDeviceRow(
        FConnection, ASmenaId, ADevId,
        [&](TDbTransaction&) { return AddDeviceSumma(ASmenaId, ADevId, ASumma); },
        [&](TDbTransaction& transaction, int id) { return SetSummaEnd(transaction, id, ASumma); });
}

// Corrects only the opening sum of an existing row; its closing sum and TIME_END stay as they are.
bool TDataBlock::UpdateDeviceSummaBegin(int ASmenaId, int ADevId, int ASumma) {
    return UpsertDeviceRow(
        FConnection, ASmenaId, ADevId,
        [&](TDbTransaction&) { return AddDeviceSumma(ASmenaId, ADevId, ASumma); },
        [&](TDbTransaction& transaction, int id) {
            return transaction.Exec(
                QStringLiteral("UPDATE SMENA_DEVICE SET SUMMA_BEGIN = ? WHERE ID = ?"),
                {ASumma, id});
        });
}

// A device without a row in this shift gets one with an opening sum of 0 and the same time for its
// creation and its end.
bool TDataBlock::UpdateDeviceSummaEnd(int ASmenaId, int ADevId, int ASumma) {
    return UpsertDeviceRow(
        FConnection, ASmenaId, ADevId,
        [&](TDbTransaction& transaction) {
            const QVariant now = Now();
            return transaction.Exec(
                QStringLiteral("INSERT INTO SMENA_DEVICE (SMENA_ID, TIME_CREATE, DEV_ID, "
                               "SUMMA_BEGIN, SUMMA_END, TIME_END) VALUES (?, ?, ?, 0, ?, ?)"),
                {ASmenaId, now, ADevId, ASumma, now});
        },
        [&](TDbTransaction& transaction, int id) { return SetSummaEnd(transaction, id, ASumma); });
}

// Uses the device row differently from the shift sums: SUMMA_BEGIN holds the last raw reading and
// SUMMA_END the running total. ACounterId takes the place of the shift ID. The first reading
// starts both at the same value.
bool TDataBlock::UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) {
    // A reading outside the 16-bit range cannot come from the device; it
    // would spoil the accumulated value.
    if (ACounter < 0 || ACounter >= kCounterModulo) {
        return false;
    }
    return FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<TSqlRows> rows = transaction.Select(
            QStringLiteral("SELECT FIRST 1 ID, SUMMA_BEGIN, SUMMA_END FROM SMENA_DEVICE "
                           "WHERE SMENA_ID = ? AND DEV_ID = ? ORDER BY ID"),
            {ACounterId, ADevId});
        if (!rows) {
            return false;
        }
        if (rows->isEmpty()) {
            return transaction.Exec(
                QStringLiteral("INSERT INTO SMENA_DEVICE (SMENA_ID, TIME_CREATE, DEV_ID, "
                               "SUMMA_BEGIN, SUMMA_END) VALUES (?, ?, ?, ?, ?)"),
                {ACounterId, Now(), ADevId, ACounter, ACounter});
        }
        const TSqlRow& row = rows->first();
        const int last = Int(row[1]);
        // A reading below the last one is taken as a single wrap: from 65530 to 4 the step is
        // -65526 + 65536 = 10. An equal reading adds 0.
        qint64 step = qint64(ACounter) - last;
        if (ACounter < last) {
            step += kCounterModulo; // the counter went past 65535 to 0
        }
        const int total = Int(Int(row[2]) + step);
        return transaction.Exec(QStringLiteral("UPDATE SMENA_DEVICE SET SUMMA_BEGIN = ?, "
                                               "SUMMA_END = ?, TIME_END = ? WHERE ID = ?"),
                                {ACounter, total, Now(), Int(row[0])});
    });
}

// Stores just the pointer, so the directory has to outlive its use here. Passing null makes
// GetFrameByNetAddr return null.
void TDataBlock::SetFrameRegistry(TFrameDirectory* ARegistry) {
    FFrameRegistry = ARegistry;
}

TFrameTemplate* TDataBlock::GetFrameByNetAddr(int AAddr) const {
    // Read once, so the null test and the call use the same pointer even if SetFrameRegistry runs
    // in between.
    const TFrameDirectory* registry = FFrameRegistry.load();
    // The range is checked before the cast to 8 bits, which would otherwise turn 257 into address
    // 1.
    if (registry == nullptr || AAddr <= 0 || AAddr > 255) {
        return nullptr;
    }
    return registry->GetFrameByNetAddr(static_cast<quint8>(AAddr));
}
