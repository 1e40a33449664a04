/*
 * Credits cash to a wash post or pays its remainder out. Both operations first check that the post
 * can take the command, then write the log event, book the money through Record, and send the
 * command and queue the server event if the booking was accepted. A returned text is a refusal for
 * the operator; an empty one also covers a failed booking, which is reported in the post's log and
 * the event log.
 */
#include "station/post_cash.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_money_seams.h"
#include "devices/post/post_server_events.h"
#include "fiscal/receipt_printer.h"

namespace {

// The same codes go to the BeginCash hook and into the money table, so both must agree on their
// meaning.
constexpr int kOperationCredit = 1;
constexpr int kOperationPayOut = 4;
constexpr int kPayTypeCash = 1;

const QString kRingFull = QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
const QString kInFlight =
    QStringLiteral("Предыдущая операция с деньгами поста ещё не подтверждена постом!");
const QString kCountAwaited =
    QStringLiteral("Пост ещё не сообщил счётчик возвратов: повторите возврат через секунду");

} // namespace

QString TPostCash::LogTime() {
    // The trailing space separates the time from the text that follows: "14:05.09 ".
    return CurrentClock().Now().toString(QStringLiteral("HH:mm.ss "));
}

void TPostCash::AddLog(int eventType, const QString& text) {
    // Without a data block the event is dropped and the money operation goes on.
    if (FDataBlock) {
        FDataBlock->AddLogDB(eventType, text, 0, 0);
    }
}

// True means that the operation may be sent. With a BeginCash hook the hook decides; without one
// the row is written at once, and a missing data block or a result other than 1 counts as failure.
bool TPostCash::Record(TFrameDevice& post, int operation, int amount) {
    if (post.Hooks.BeginCash) {
        // Booked once the post acknowledges the command.
        return post.Hooks.BeginCash(operation, amount);
    }
    return FDataBlock && FDataBlock->AddMoneyDB(amount, operation, kPayTypeCash, post.Id,
                                                post.NetAddr, {}, {}, 0) == 1;
}

QString TPostCash::Credit(TFrameDevice& post, int amount) {
    // Checked before anything is logged or booked, so a refused amount leaves no trace in the
    // money table.
    if (!post.CanSendSumma(amount)) {
        return post.LastError;
    }
    const QString index = QString::number(post.Id);
    // Written before the booking, so the event log shows the attempt even when Record fails; the
    // error event then follows it.
    AddLog(letCashCredit, QStringLiteral("Оплата ") + FormatMoney(amount) +
                              QStringLiteral(" наличными Пост ID=") + index);
    if (Record(post, kOperationCredit, amount)) {
        post.PaymentType = kPayTypeCash;
        const auto config = Config.Snapshot();
        post.SendSumma(amount, true, config->UseFR > 0 && config->PrintCheckFromDeviceMoney > 0, 1);
        QueuePostCashEvent(post, kServerEventPayment, amount);
        // The receipt needs both the setting and a printer object. It numbers posts from 1, while
        // the log texts carry the raw Id: Id 2 is printed as "Пост №3".
        if (config->UseFR >= 1 && FFiscal) {
            const QString name =
                config->TovarNameFR.isEmpty() ? QStringLiteral("Мойка авто") : config->TovarNameFR;
            FFiscal->DoCheck(amount, kPayTypeCash,
                             name + QStringLiteral(" - Пост №") + QString::number(post.Id + 1));
        }
        return {};
    }
    post.AddToLog(LogTime() + QStringLiteral("Ошибка оплаты наличными ") + FormatMoney(amount));
    AddLog(letCashCredit, QStringLiteral("Ошибка оплаты наличными ") + QString::number(amount) +
                              QStringLiteral(" Пост ID=") + index);
    return {};
}

QString TPostCash::PayOut(TFrameDevice& post, int rest) {
    if (!post.HasFreeTxSlot()) {
        return kRingFull;
    }
    // One money operation per post at a time: a second pay-out waits until the first is no longer
    // in flight.
    if (post.MoneyInFlight) {
        return kInFlight;
    }
    // The pay-out goes out with the post's count of returns, which tells
    // after a lost answer or a restart whether the post paid.
    if (post.Hooks.ReturnCountAwaited && post.Hooks.ReturnCountAwaited()) {
        return kCountAwaited;
    }
    const QString index = QString::number(post.Id);
    AddLog(letCashReturn, QStringLiteral("Возврат ") + FormatMoney(rest) +
                              QStringLiteral(" наличными Пост ID=") + index);
    if (Record(post, kOperationPayOut, rest)) {
        // The command is not given the amount; `rest` goes into the booking, the logs and the
        // server event, so the caller must pass the post's actual remainder.
        post.SendPayOut(1);
        QueuePostCashEvent(post, kServerEventPayOut, rest);
        return {};
    }
    post.AddToLog(LogTime() + QStringLiteral("Ошибка возврата наличных ") + FormatMoney(rest));
    AddLog(letCashReturn, QStringLiteral("Ошибка возврата наличных ") + FormatMoney(rest) +
                              QStringLiteral(" Пост ID=") + index);
    return {};
}
