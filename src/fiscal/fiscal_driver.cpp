/*
 * Refuses every register kind with a null result; the kind only selects the message, written when
 * AError is given.
 */
#include "fiscal/fiscal_driver.h"

std::unique_ptr<TFiscalDriver> CreatePlatformFiscalDriver(int ATypeFR, QString* AError) {
    if (AError) {
        *AError = ATypeFR == 2
                      ? QStringLiteral("драйвер DrvFR недоступен на этой платформе")
                      : QStringLiteral("драйвер AddIn.Fptr10 недоступен на этой платформе");
    }
    return nullptr;
}
