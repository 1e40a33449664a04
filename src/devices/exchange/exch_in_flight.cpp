// The operator's cash at an exchange terminal as a command in flight: a
// credit (operation 1) or a pay-out (4) is recorded in the database before
// its command goes out, booked once the terminal acknowledged it, and
// settled after a restart from what the terminal shows.
#include "bus/packet.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "devices/exchange/frame_ext_device.h"

#include <climits>
#include <optional>

namespace {

constexpr quint8 kAmountCode = 0x81;
constexpr quint8 kReturnCode = 0x80;

} // namespace

bool TFrameExtDevice::BeginCash(int AOper, qint32 ASumma, int AControl) {
    if (FCashInFlight.InFlight || !FSink) {
        return false;
    }
    TMoneyInFlight money;
    money.DevId = LogId;
    money.NetAddr = NetAddr;
    money.Oper = AOper;
    money.PayType = ptCash;
    money.Summa = ASumma;
    money.Control = AControl;
    if (AOper == moCashReturn && FReturnCounter.HasFreshReading()) {
        money.ReturnCounter = FReturnCounter.Reading();
    }
    money.InFlight = true;
    if (!FSink->PutMoneyInFlightDB(money)) {
        return false;
    }
    std::lock_guard lock(Mutex());
    FCashInFlight = money;
    FCashAcked = false;
    FCashLostAt = -1;
    return true;
}

void TFrameExtDevice::CashAcknowledged(const quint8* ACommand, int ALen) {
    if (!FCashInFlight.InFlight || FCashAcked || ALen < 2) {
        return;
    }
    const bool amount = FCashInFlight.Oper == moCredit;
    const bool matches = amount ? ALen >= 5 && ACommand[1] == kAmountCode &&
                                      bus::Word(ACommand + 2) == FCashInFlight.Summa &&
                                      ACommand[4] == quint8(FCashInFlight.Control)
                                : ACommand[1] == kReturnCode;
    if (matches) {
        FCashAcked = true;
        Defer([this] { CheckCashInFlight(); });
    }
}

void TFrameExtDevice::CheckCashInFlight() {
    std::unique_lock lock(Mutex());
    if (!FCashInFlight.InFlight) {
        lock.unlock();
        FReturnCounter.KeepFresh();
        return;
    }
    if (FCashAcked) {
        // Acknowledged, but the booking has not been written yet.
        lock.unlock();
        if (FCashInFlight.Oper == moCashReturn) {
            FReturnCounter.SettleAcknowledged(FCashInFlight.ReturnCounter,
                                              [this](qint64 APaid) { BookCash(APaid); });
        } else {
            BookCash();
        }
        return;
    }
    const quint8 code = FCashInFlight.Oper == moCredit ? kAmountCode : kReturnCode;
    for (const TBuf& slot : BufferTx) {
        if (slot.Len != 0 && slot.Buf[1] == code) {
            return; // still going out
        }
    }
    // The ring gave the command up unacknowledged: the terminal's next
    // status decides, once its version (and so its status) is known.
    if (FCashLostAt < 0 || !IsRxVersion) {
        FCashLostAt = StatusReplies;
        return;
    }
    if (qint64(StatusReplies) == FCashLostAt || State == 0) {
        return;
    }
    const bool empty = Summa == 0;
    if (FCashInFlight.Oper == moCredit) {
        // The terminal takes an amount once per control number: sent again,
        // it is credited only when the first one never arrived.
        SendSummaAgain(FCashInFlight.Summa, quint8(FCashInFlight.Control));
        FCashLostAt = -1;
        return;
    }
    lock.unlock();
    FReturnCounter.SettleLost(
        FCashInFlight.ReturnCounter, empty, [this](qint64 APaid) { BookCash(APaid); },
        [this] { DropCash(); });
}

void TFrameExtDevice::SettleCash() {
    bool payOut = false;
    {
        std::lock_guard lock(Mutex());
        payOut = FCashInFlight.Oper == moCashReturn;
        FCashInFlight.InFlight = false;
        FCashAcked = false;
        FCashLostAt = -1;
    }
    FReturnCounter.EndRound();
    if (payOut) {
        // Any count read so far predates this pay-out: the next one needs
        // one read after it.
        FReturnCounter.Forget();
        FReturnCounter.KeepFresh();
    }
}

void TFrameExtDevice::BookCash(qint64 APaid) {
    if (!FCashInFlight.InFlight || !FSink) {
        return;
    }
    const qint32 recorded = FCashInFlight.Summa;
    // A pay-out is booked with what the terminal paid when its count tells.
    const bool paidOther = APaid > 0 && APaid != recorded && APaid <= INT_MAX;
    // Tried again at the next refresh when it cannot be written now.
    if (FSink->BookMoneyInFlightDB(LogId, paidOther ? int(APaid) : -1) == 0) {
        return;
    }
    SettleCash();
    if (paidOther) {
        AddToLog(LogTime() + QStringLiteral("Терминал выдал ") + FormatMoney(qint32(APaid)) +
                 QStringLiteral(" вместо ") + FormatMoney(recorded) +
                 QStringLiteral(" (по счётчику возвратов)"));
    }
}

void TFrameExtDevice::DropCash() {
    const TMoneyInFlight money = FCashInFlight;
    if (!FSink || !FSink->SettleMoneyInFlightDB(LogId)) {
        return;
    }
    SettleCash();
    const QString text = QStringLiteral("Ошибка возврата наличных ") + FormatMoney(money.Summa) +
                         QStringLiteral(" (терминал не вернул деньги)");
    AddToLog(LogTime() + text);
    AddLog(letCashReturn, text + QStringLiteral(" Устр. ID=") + QString::number(LogId), LogId, 0);
}

void TFrameExtDevice::RecoverCashInFlight(const TMoneyInFlight& AMoney) {
    std::lock_guard lock(Mutex());
    if (AMoney.Control >= 0) {
        // The next amount never repeats the number the terminal saw last.
        ControlNumber = quint8(AMoney.Control + 1);
    }
    if (!AMoney.InFlight) {
        return;
    }
    FCashInFlight = AMoney;
    FCashAcked = false;
    FCashLostAt = -1;
    AddToLog(LogTime() + QStringLiteral("Незавершённая операция после перезапуска: операция ") +
             QString::number(AMoney.Oper) + QStringLiteral(" сумма ") + FormatMoney(AMoney.Summa));
}
