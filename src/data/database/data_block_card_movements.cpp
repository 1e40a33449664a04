// Card payments and refunds booked as one transaction.
#include "data/database/data_block.h"

// Changes the balance if the move asks for it, then runs the caller's extra step, the payment row
// and the optional log entry in that order, so the log text can quote the new balance. ANewSumma
// is written only on success.
int TDataBlock::BookRFIDCardMovementDB(const TRFIDCardMovement& AMove, int& ANewSumma,
                                       const std::function<bool()>& ATogether) {
    int result = cmrBooked;
    int newSumma = ANewSumma;
    // Every step below joins this transaction; a failing one rolls back all.
    const bool ok = FConnection.Run([&](TDbTransaction&) {
        newSumma = ANewSumma;
        if (AMove.ChangeBalance &&
            ChangeRFIDCardMoneyDB(AMove.CardId, AMove.Delta, 0, false, newSumma) != 1) {
            result = cmrBalanceFailed;
            return false;
        }
        // From here on a failing step counts as a booking failure, not a balance failure.
        result = cmrBookingFailed;
        if (ATogether && !ATogether()) {
            return false;
        }
        if (AddMoneyDB(AMove.Summa, AMove.Oper, AMove.PayType, AMove.DevId, AMove.NetAddr,
                       AMove.Memo, AMove.CardNumber, AMove.CardId) != 1) {
            return false;
        }
        if (AMove.LogMemo && !AddLogDB(AMove.LogEventType, AMove.LogMemo(newSumma), AMove.LogParam1,
                                       AMove.LogParam2)) {
            return false;
        }
        result = cmrBooked;
        return true;
    });
    if (!ok) {
        // cmrBooked here means no step failed but the transaction did, so it must not be passed
        // on.
        return result == cmrBooked ? cmrBookingFailed : result;
    }
    ANewSumma = newSumma;
    return cmrBooked;
}
