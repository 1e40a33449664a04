/*
 * Holds one process-wide pointer to the installed printer and gives callers a reference to it, or
 * to a built-in fallback object while the pointer is null. The fallback answers 0 to each order
 * and leaves a debug line for all of them but the cancel, which returns 0 silently.
 */
#include "fiscal/receipt_printer.h"

#include "data/text_logs.h"

namespace {

// Used while no register is installed: nothing is printed, and the debug
// log says so, with the amount, so that a missing receipt can be traced.
class TNoReceiptPrinter : public TReceiptPrinter {
public:
    int DoCheck(int ASumma, int APaymentType, const TRFIDCard*, const QString& APrintStr,
                const QString&) override {
        Logs().WriteDebugLog(QStringLiteral("FR: чек не напечатан, регистратор не подключен: ") +
                             QString::number(ASumma) + QStringLiteral(" type:") +
                             QString::number(APaymentType) + QStringLiteral(" ") + APrintStr);
        return 0;
    }
    int DoReturn(int ASumma, int, const QString&, const QString&, const QString&) override {
        Logs().WriteDebugLog(
            QStringLiteral("FR: возврат не напечатан, регистратор не подключен: ") +
            QString::number(ASumma));
        return 0;
    }
    int DoCancelReceipt() override { return 0; }
    int DoSmenaOpen() override { return Missing(QStringLiteral("open smena")); }
    int DoSmenaClose() override { return Missing(QStringLiteral("close smena")); }
    int DoSmenaReport() override { return Missing(QStringLiteral("report smena")); }

private:
    static int Missing(const QString& AWhat) {
        Logs().WriteDebugLog(QStringLiteral("FR: регистратор не подключен: ") + AWhat);
        return 0;
    }
};

TNoReceiptPrinter gNoPrinter;
// Not owned: replacing or clearing it deletes nothing.
TReceiptPrinter* gPrinter = nullptr;

} // namespace

TReceiptPrinter& ReceiptPrinter() {
    // The choice is made at each call, so a reference kept by a caller does not follow a later
    // installation.
    return gPrinter ? *gPrinter : gNoPrinter;
}

void InstallReceiptPrinter(TReceiptPrinter* APrinter) {
    gPrinter = APrinter;
}
