// The operator's cash at an exchange terminal as a command in flight: a
// credit (operation 1) or a pay-out (4) is recorded in the database before
// its command goes out, booked once the terminal acknowledged it, and
// settled after a restart from what the terminal shows. A hand-over (10) is
// recorded the same way while the terminal gives its sum up, then passed to
// the target (exch_money.cpp).
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "devices/exchange/frame_ext_device.h"

#include <climits>

TCommandInFlight<TFrameExtDevice>::TSteps TFrameExtDevice::CashSteps() {
    TCommandInFlight<TFrameExtDevice>::TSteps steps;
    steps.IsHeard = [this] { return State != 0; };
    steps.SendAgain = [this](qint32 ASumma, quint8 AControl) { SendSummaAgain(ASumma, AControl); };
    steps.Book = [this](qint64 APaid) { BookCash(APaid); };
    steps.Drop = [this] { DropCash(); };
    return steps;
}

bool TFrameExtDevice::BeginCash(int AOper, qint32 ASumma, int AControl, int ATarget) {
    if (FCommand.InFlight() || !FSink) {
        return false;
    }
    TMoneyInFlight money;
    money.DevId = LogId;
    money.NetAddr = NetAddr;
    money.Oper = AOper;
    money.PayType = ptCash;
    money.Summa = ASumma;
    money.Control = AControl;
    money.Target = ATarget;
    if (!FCommand.IsAmount(money)) {
        money.ReturnCounter = FCommand.CountBefore();
    }
    money.InFlight = true;
    if (!FSink->PutMoneyInFlightDB(money)) {
        return false;
    }
    FCommand.Start(money, true);
    return true;
}

void TFrameExtDevice::CashAcknowledged(const quint8* ACommand, int ALen) {
    if (FCommand.Acknowledged(ACommand, ALen)) {
        Defer([this] { CheckCashInFlight(); });
    }
}

void TFrameExtDevice::CheckCashInFlight() {
    FCommand.Check();
}

void TFrameExtDevice::BookCash(qint64 APaid) {
    if (!FCommand.InFlight() || !FSink) {
        return;
    }
    if (FCommand.Money().Oper == moExchangeTransfer) {
        PassHandOver(APaid);
        return;
    }
    const qint32 recorded = FCommand.Money().Summa;
    // A pay-out is booked with what the terminal paid when its count tells.
    const bool paidOther = APaid > 0 && APaid != recorded && APaid <= INT_MAX;
    // Tried again at the next refresh when it cannot be written now.
    if (FSink->BookMoneyInFlightDB(LogId, paidOther ? int(APaid) : -1) == 0) {
        return;
    }
    FCommand.Settle();
    if (paidOther) {
        AddToLog(LogTime() + QStringLiteral("Терминал выдал ") + FormatMoney(qint32(APaid)) +
                 QStringLiteral(" вместо ") + FormatMoney(recorded) +
                 QStringLiteral(" (по счётчику возвратов)"));
    }
}

void TFrameExtDevice::DropCash() {
    if (FCommand.Money().Oper == moExchangeTransfer) {
        DropHandOver();
        return;
    }
    const TMoneyInFlight money = FCommand.Money();
    if (!FSink || !FSink->SettleMoneyInFlightDB(LogId)) {
        return;
    }
    FCommand.Settle();
    const QString text = QStringLiteral("Ошибка возврата наличных ") + FormatMoney(money.Summa) +
                         QStringLiteral(" (терминал не вернул деньги)");
    AddToLog(LogTime() + text);
    AddLog(letCashReturn, text + QStringLiteral(" Устр. ID=") + QString::number(LogId), LogId, 0);
}

void TFrameExtDevice::RecoverCashInFlight(const TMoneyInFlight& AMoney) {
    {
        std::lock_guard lock(Mutex());
        if (AMoney.Control >= 0) {
            // The next amount never repeats the number the terminal saw last.
            ControlNumber = quint8(AMoney.Control + 1);
        }
    }
    if (!AMoney.InFlight) {
        return;
    }
    FCommand.Recover(AMoney);
    if (AMoney.Oper == moExchangeTransfer) {
        // A hand-over: this terminal takes part in nothing else until the
        // target has the money or the terminal shows it kept it.
        TransactionState = kTransHandOver;
        TransactionSumma = AMoney.Summa;
        TransactionPaymentType = ptCash;
        TransactionSelectedDeviceIndex = AMoney.Target;
        FHandOverOrigin = THandOverOrigin::Terminal;
    }
    AddToLog(LogTime() + QStringLiteral("Незавершённая операция после перезапуска: операция ") +
             QString::number(AMoney.Oper) + QStringLiteral(" сумма ") + FormatMoney(AMoney.Summa));
}
