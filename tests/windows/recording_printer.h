/*
 * Replaces the receipt printer for the duration of a test. Check requests are appended to a list
 * and answered with 1, while returns, cancellations and shift operations answer 0 and are not
 * recorded.
 */
#pragma once

#include "fiscal/receipt_printer.h"

#include <QList>
#include <QString>

// Records the receipts asked of the register; installed for its lifetime.
class TRecordingPrinter : public TReceiptPrinter {
public:
    struct TCall {
        int Summa;
        int PaymentType;
        QString Text;
    };
    TRecordingPrinter() { InstallReceiptPrinter(this); }
    ~TRecordingPrinter() override { InstallReceiptPrinter(nullptr); }
    // A copy would not be the installed object, yet its destructor would still uninstall the
    // printer.
    TRecordingPrinter(const TRecordingPrinter&) = delete;
    TRecordingPrinter& operator=(const TRecordingPrinter&) = delete;

    int DoCheck(int ASumma, int APaymentType, const TRFIDCard*, const QString& APrintStr,
                const QString&) override {
        Checks.append({ASumma, APaymentType, APrintStr});
        return 1;
    }
    int DoReturn(int, int, const QString&, const QString&, const QString&) override { return 0; }
    int DoCancelReceipt() override { return 0; }
    int DoSmenaOpen() override { return 0; }
    int DoSmenaClose() override { return 0; }
    int DoSmenaReport() override { return 0; }
    QList<TCall> Checks;
};
