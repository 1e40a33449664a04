#pragma once

#include <QString>

struct TRFIDCard;

// The station's doorway to the fiscal register, as the money paths see it:
// the wash posts, the exchange terminals, the vacuum posts, the main window
// and the operator windows print their receipts through it.
//
// Amounts are in the stored unit of the configured currency. Every call
// returns 1 when the register took the order (for the serial register:
// the receipt is queued and will be printed in turn), 0 when it did not.
// A refused order is logged by the register side; callers need not retry.
class TReceiptPrinter {
public:
    virtual ~TReceiptPrinter() = default;

    // A sales receipt of one item for `ASumma`. `APaymentType` 1 is cash,
    // any other value non-cash. `ACard` (may be null) gives the buyer's
    // e-mail or phone for the electronic receipt; `APrintStr` is the item
    // text; `AContact` the buyer's e-mail or phone when there is no card.
    virtual int DoCheck(int ASumma, int APaymentType, const TRFIDCard* ACard,
                        const QString& APrintStr, const QString& AContact) = 0;
    // A return (correction) receipt.
    virtual int DoReturn(int ASumma, int APaymentType, const QString& AFIO, const QString& AINN,
                         const QString& ADescr) = 0;
    virtual int DoCancelReceipt() = 0;
    virtual int DoSmenaOpen() = 0;
    virtual int DoSmenaClose() = 0;
    virtual int DoSmenaReport() = 0;
};

// The printer in force for the whole process. Before the station installs
// its register (and when the register is not in use) this is a printer
// that prints nothing, logs why and returns 0. Never null.
TReceiptPrinter& ReceiptPrinter();

// Installs the station's register; nullptr brings that printer back. The
// printer must outlive its installation. Main thread only.
void InstallReceiptPrinter(TReceiptPrinter* APrinter);
