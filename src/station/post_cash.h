#pragma once

#include <QString>

class TDataBlock;
class TFrameDevice;
class TPostFiscalRegister;

// Cash the operator credits to a wash post or pays back from it at the desk:
// the booking in the ledger and the operation log, and the command to the
// post. The money is recorded in flight before its command goes out and
// booked once the post acknowledged the command (a post without its money
// handling books at once).
class TPostCash {
public:
    // `fiscal`: where the receipt of a cash credit is printed ("use_fr").
    explicit TPostCash(TDataBlock* dataBlock, TPostFiscalRegister* fiscal = nullptr)
        : FDataBlock(dataBlock), FFiscal(fiscal) {}

    // Credits `amount` (cash) to the post. Returns the message the operator
    // has to see (empty when there is none); a failed booking is only logged.
    QString Credit(TFrameDevice& post, int amount);

    // Books the pay-out of `rest` and tells the post to return it.
    QString PayOut(TFrameDevice& post, int rest);

private:
    bool Record(TFrameDevice& post, int operation, int amount);
    void AddLog(int eventType, const QString& text);
    static QString LogTime();

    TDataBlock* FDataBlock;
    TPostFiscalRegister* FFiscal;
};
