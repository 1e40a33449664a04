// The operation log: rows of the LOGS table shown to the operator.
#include "data/clock.h"
#include "data/database/data_block.h"
#include "data/text_logs.h"

// AParam1 is stored as USER_ID and AParam2 as SRC_PAYMENT_ID; the bound values must keep the order
// of the column list. A failed insert is written to the debug log and returned as false.
bool TDataBlock::AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) {
    QString error;
    const bool written =
        FConnection.Exec(QStringLiteral("INSERT INTO LOGS (CREATED_TIME, EVENT_TYPE, USER_ID, "
                                        "INFO, SRC_PAYMENT_ID) VALUES (?, ?, ?, ?, ?)"),
                         {CurrentClock().Now(), AEventType, AParam1, AMemo, AParam2}, &error);
    if (!written) {
        Logs().WriteDebugLog(QStringLiteral("AddLogDB error: ") + error);
    }
    return written;
}
