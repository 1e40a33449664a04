/*
 * Passes a post's receipt straight to the station's fiscal printer, and turns an offer to add a
 * new card into a line in the post's log. Neither class keeps state, so their calls need no order.
 */
#include "devices/post/post_money_seams.h"

#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "fiscal/receipt_printer.h"

void TPostFiscalReceipts::DoCheck(qint32 ASumma, int APaymentType, const QString& APrintStr) {
    // The station's register prints it (or logs why it cannot).
    ReceiptPrinter().DoCheck(ASumma, APaymentType, nullptr, APrintStr, {});
}

void TPostNoNewCardDialog::ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) {
    APost.AddToLog(QStringLiteral("Окно новой карты не подключено: карта ") +
                   QString::number(ACard.Number) + QStringLiteral(" не добавлена"));
}
