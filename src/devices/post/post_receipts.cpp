// Receipts of money the post took with its own acceptors.
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_money_seams.h"
#include "devices/post/post_payments.h"

namespace {

// The top bit of the 16-bit amount marks a cashless payment, which leaves 15 bits for the sum:
// 0x8064 is 100 paid cashless, and 32767 is the largest sum.
constexpr quint16 kCashlessBit = 0x8000;
constexpr quint8 kReceiptCode = 0xE6;
// The post is asked for its receipt by a number this far below its last one.
constexpr int kRequestOffset = 99;

QString ItemText(int APostNumber) {
    const QString name = Config->TovarNameFR;
    return (name.isEmpty() ? QStringLiteral("Мойка авто") : name) + QStringLiteral(" - Пост №") +
           QString::number(APostNumber);
}

} // namespace

// Called for each status reply that reports a waiting receipt. IsCheckSet carries the progress: 0
// sends the first request and becomes 1, CheckReply sets 2, and later calls count it up until
// kCheckRepeatMs has passed and the request is repeated. Calls within kCheckRequestGapMs of the
// last request leave it unchanged.
void TPostPayments::NewCheckProduce() {
    if (MsSince(LastCheckTime) <= kCheckRequestGapMs) {
        return;
    }
    // May be negative and then wraps in the byte that is sent: a last number of 5 gives -94, which
    // goes out as 162. The log shows the signed value.
    const int request = int(LastCheckNumber) - kRequestOffset;
    const QString addr = QStringLiteral(" addr:") + QString::number(FPost.NetAddr);
    const int before = FPost.IsCheckSet++;
    if (before == 0) {
        LastCheckTime = Now();
        FPost.SendCheckReq(quint8(request), 1);
        Logs().WriteTestLog(QStringLiteral("SendCheckReq ") + QString::number(request) + addr +
                            QStringLiteral(" [1010]"));
        return;
    }
    if (MsSince(LastCheckTime) > kCheckRepeatMs) {
        LastCheckTime = Now();
        FPost.SendCheckReq(quint8(request), 1);
        // The repeated request is open like the first: its answer is booked.
        FPost.IsCheckSet = 1;
    }
    Logs().WriteTestLog(QStringLiteral("SendCheckReq NO RUN ") + QString::number(request) + addr +
                        QStringLiteral(" IsCheckSet: ") + QString::number(FPost.IsCheckSet) +
                        QStringLiteral(" [1011]"));
}

void TPostPayments::CheckReply(const quint8* AData, int AOkPos) {
    // The number and the two amount bytes must lie in front of the "Ok".
    if (AOkPos < 3) {
        return;
    }
    LastCheckNumber = AData[0];
    const QString addr = QStringLiteral(" addr:") + QString::number(FPost.NetAddr);
    const quint16 raw = quint16((AData[1] << 8) | AData[2]);
    // A receipt is booked once: the post repeats the one it sent last when
    // our acknowledgement or its answer was lost.
    const bool repeat = FLastBookedCheck == LastCheckNumber && raw != 0;
    // A zero amount counts as surplus unless a request is open (IsCheckSet 1). With an open
    // request it goes to the other branch, which stores 0 and books nothing. A non-zero amount
    // under a new number is booked whatever IsCheckSet holds.
    if (repeat || (FPost.IsCheckSet != 1 && raw == 0)) {
        Logs().WriteTestLog(QStringLiteral(" Too more checks = ") +
                            QString::number(LastCheckSumma) + addr +
                            QStringLiteral(" IsCheckSet: ") + QString::number(FPost.IsCheckSet) +
                            QStringLiteral(" [1012]"));
    } else {
        LastCheckSumma = raw & quint16(~kCashlessBit);
        if (LastCheckSumma != 0) {
            // Noted now and not when the booking is done, so a repeat that arrives before the
            // deferred BookCheck has run is already recognised.
            FLastBookedCheck = LastCheckNumber;
            // The raw value keeps the cashless bit, from which BookCheck derives the payment type.
            const quint16 summa = raw;
            const int number = LastCheckNumber;
            Defer([this, summa, number] { BookCheck(summa, number); });
        }
    }
    // Reached for repeats and zero amounts too: a post whose acknowledgement was lost needs
    // another one. The queued receipt command is dropped first so that the acknowledgement takes
    // its place; the second argument 0 marks it, where a request passes 1.
    FPost.IsCheckSet = 2;
    FPost.DropCommandTxBuf(kReceiptCode);
    FPost.SendCheckReq(LastCheckNumber, 0);
    Logs().WriteTestLog(QStringLiteral("SendCheckReq ") + QString::number(LastCheckNumber) + addr +
                        QStringLiteral(" [1013]"));
}

// Runs deferred, outside the reply handler, so the balance in the log text is the one at booking
// time. Ledger, printing and server event are independent steps: a failed or closed database is
// logged and the other two still go ahead.
void TPostPayments::BookCheck(quint16 ASumma, int AReceiptNumber) {
    const auto config = Config.Snapshot();
    // 0x8064 gives ptBeznal and a sum of 100, 0x0064 gives ptCash and the same sum.
    const int payType = (ASumma & kCashlessBit) ? ptBeznal : ptCash;
    const qint32 summa = ASumma & quint16(~kCashlessBit);
    const int n = FPost.Id + 1;
    const QString addr = QStringLiteral(" addr:") + QString::number(FPost.NetAddr);
    Logs().WriteTestLog(QStringLiteral("Rx check summa= ") + QString::number(summa) + addr +
                        QStringLiteral(" [1001]"));
    if (DatabaseOpen()) {
        // The ledger row, the log entry and the receipt's number land together:
        // after a restart the post's repeat of this receipt is recognised.
        const bool booked = FDataBlock->BookPostReceiptDB(
            summa, payType, FPost.Id, FPost.NetAddr,
            QStringLiteral("Оплата на Пост №") + QString::number(n),
            QStringLiteral("Оплата на пост №") + QString::number(n) + QStringLiteral(" сумма: ") +
                FormatMoney(summa) + QStringLiteral(" тип оплаты: ") +
                TDataBlock::GetPaymentTypeCaption(payType) + QStringLiteral(" (на посту: ") +
                FormatMoney(FPost.Summa) + QStringLiteral(")") + QStringLiteral(" состояние: ") +
                FPost.GetStateStr(FPost.State) + QStringLiteral(" [1001]"),
            AReceiptNumber);
        if (!booked) {
            Logs().WriteLinkLog(QStringLiteral("Чек поста не записан: ошибка базы данных") + addr);
        }
    } else {
        Logs().WriteLinkLog(QStringLiteral("Чек поста не записан: база данных закрыта") + addr);
    }
    if (config->UseFR < 1 || config->PrintCheckFromDevice < 1) {
        Logs().WriteTestLog(QStringLiteral("without check = ") + QString::number(summa) + addr +
                            QStringLiteral(" [1011]"));
    } else {
        Logs().WriteTestLog(QStringLiteral("prepare print check = ") + QString::number(summa) +
                            addr + QStringLiteral(" [1010]"));
        if (FFiscal) {
            FFiscal->DoCheck(summa, payType, ItemText(n));
        }
    }
    qint32 serverId = 0;
    if (ServerEventAllowed(&serverId)) {
        TPostServerEvent event;
        event.operation = 1;
        // The event tells the payment type by 4 for cashless and 2 for cash.
        event.data1 = payType == ptBeznal ? 4 : 2;
        event.data2 = summa;
        event.timeOn = event.timeOff = Now();
        QueueServerEvent(event);
    }
}

void TPostPayments::LoadLastBookedReceipt() {
    if (!DatabaseOpen()) {
        return;
    }
    const int number = FDataBlock->GetLastPostReceiptDB(FPost.Id);
    // The lock is taken after the query, so the link does not wait for the database. It is needed
    // because CheckReply compares this field under the same lock. If the database is closed the
    // field stays at -1, which no one-byte receipt number equals.
    std::lock_guard lock(FPost.Mutex());
    FLastBookedCheck = number;
}
