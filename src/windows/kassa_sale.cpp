/*
 * Takes a cashier's payment for a robot wash program and turns it into a stored robot task, a
 * history line, a log entry and, if configured, a receipt. A program has to be selected first,
 * since its price and caption are kept here and used by the later checks and texts. Cash is
 * completed within one call, while a card payment is requested from the post and then followed by
 * repeated Tick calls until it is confirmed, cancelled or timed out. Both ways end in the same
 * completion step, which clears the entries once the task is stored.
 */
#include "windows/kassa_sale.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "fiscal/receipt_printer.h"

namespace {

constexpr int kEventRobotSale = 21;
constexpr int kSrcCashier = 1;
constexpr int kBarrierSeconds = 1;

const QString kNoRobotPost =
    QStringLiteral("Не настроен пост кассира (тип поста \"Пост кассира\")!");
const QString kOrderNotStored =
    QStringLiteral("Заказ не записан в базу данных! Оплата сохранена, запись повторяется.");

} // namespace

TKassaSale::TKassaSale(TDataBlock* ADataBlock, TReceiptPrinter& APrinter, QObject* AParent)
    : QObject(AParent), FDataBlock(ADataBlock), FPrinter(APrinter) {}

QString TKassaSale::ProgramCaption(int AProgram) const {
    return FRobotPost ? FRobotPost->GetRobotProgramCaption(AProgram) : QString();
}

// Keeps a copy of the price and caption, so the checks and texts of the sale work from the values
// read at selection. An empty result means success, as in the other methods here that return a
// QString error.
QString TKassaSale::SelectProgram(int AProgram) {
    if (!FRobotPost) {
        return kNoRobotPost;
    }
    iProgramSelected = AProgram;
    iPriceSelected = FRobotPost->GetRobotProgramPrice(AProgram);
    sProgramCaption = FRobotPost->GetRobotProgramCaption(AProgram);
    return {};
}

void TKassaSale::Clear() {
    iProgramSelected = 0;
    iPriceSelected = 0;
    iPaySumma = 0;
    sProgramCaption.clear();
    emit EntriesCleared();
}

// Reports the first failed check only. The sum may exceed the price but not fall below it: with a
// price of 300, a sum of 300 or 350 passes and 299 is refused.
QString TKassaSale::CheckEntries(int ASumma, const QString& APlate) const {
    if (ASumma <= 0) {
        return QStringLiteral("Не указана сумма!");
    }
    if (iProgramSelected <= 0) {
        return QStringLiteral("Не выбрана программа!");
    }
    if (APlate.isEmpty()) {
        return QStringLiteral("Не указан госномер авто!");
    }
    if (ASumma < iPriceSelected) {
        return QStringLiteral("Внесенная сумма меньше стоимости выбранной программы!");
    }
    return {};
}

QString TKassaSale::SaleText(int ASumma, const QString& APlate) const {
    return FormatMoney(ASumma) + QStringLiteral(" > ") + APlate + QStringLiteral(" > ") +
           QString::number(iProgramSelected) + QStringLiteral(" \"") + sProgramCaption +
           QStringLiteral("\" (") + FormatMoney(iPriceSelected) + QStringLiteral(") ");
}

// Shared end of cash and card sales. Both callers make sure that FRobotPost is set before they get
// here.
bool TKassaSale::CompleteSale(int APayType, int ASumma, const QString& APlate,
                              const QString& AMarker) {
    // Storing the task comes before every other effect. A failure therefore leaves the entries in
    // place and nothing printed or opened, which lets Tick call again with the same sale.
    if (!FDataBlock || !FDataBlock->AddRobotTaskDB(kSrcCashier, APlate, iProgramSelected,
                                                   iPriceSelected, ASumma, APayType)) {
        Logs().WriteTestLog(QStringLiteral("ROBOT TASK NOT STORED ") + SaleText(ASumma, APlate));
        return false;
    }
    if (APayType == kPayBeznal) {
        // The payment is the robot's order, not credit to spend at the post.
        FRobotPost->SendReturnSumma(ASumma, 0);
    }
    emit HistoryLine(CurrentClock().Now().toString(QStringLiteral("HH:mm")) + QStringLiteral(": ") +
                     FormatMoney(ASumma) + QStringLiteral(" > ") + APlate + QStringLiteral(" > ") +
                     sProgramCaption + QStringLiteral(" (") + FormatMoney(iPriceSelected) +
                     QStringLiteral(") "));
    FDataBlock->AddLogDB(kEventRobotSale,
                         QStringLiteral("Оплата ") + FormatMoney(ASumma) + QStringLiteral(" > ") +
                             sProgramCaption + QStringLiteral(" (") + FormatMoney(iPriceSelected) +
                             QStringLiteral(") ") + APlate + AMarker,
                         0, 0);
    // A receipt needs UseFR of at least 1 in either case. Cash then always prints, while a card
    // payment also needs PrintCheckFromDevice of at least 1.
    const auto config = Config.Snapshot();
    const bool printCheck =
        config->UseFR >= 1 && (APayType == kPayCash || config->PrintCheckFromDevice >= 1);
    if (printCheck) {
        Logs().WriteTestLog(
            QStringLiteral("prepare print check = ") + QString::number(ASumma) +
            (APayType == kPayCash ? QStringLiteral(" [1031]") : QStringLiteral(" [1032]")));
        const QString goods =
            config->TovarNameFR.isEmpty() ? QStringLiteral("Мойка авто") : config->TovarNameFR;
        FPrinter.DoCheck(ASumma, APayType, nullptr, goods + QStringLiteral(" - кассир"), {});
    }
    // The result is not checked: the task is already stored, so the sale stands even when no
    // barrier post is set.
    OpenBarrier(0);
    Clear();
    return true;
}

QString TKassaSale::SaleCash(int ASumma, const QString& APlate) {
    iPayType = kPayCash;
    iPaySumma = ASumma;
    const QString error = CheckEntries(ASumma, APlate);
    if (!error.isEmpty()) {
        return error;
    }
    if (!FRobotPost) {
        return kNoRobotPost;
    }
    Logs().WriteTestLog(QStringLiteral("ROBOT TASK MANUAL ") + SaleText(ASumma, APlate) +
                        QStringLiteral(" addr:") + QString::number(FRobotPost->NetAddr) +
                        QStringLiteral(" [7031]"));
    if (!CompleteSale(kPayCash, ASumma, APlate, QStringLiteral(" [7010]"))) {
        return QStringLiteral("Заказ не записан в базу данных! Продажа не выполнена.");
    }
    return {};
}

// Only starts the wait; the sale itself is completed later by Tick. A call during a running wait
// changes nothing and returns the same empty string as a successful start.
QString TKassaSale::StartBeznal(int ASumma, const QString& APlate) {
    if (!FRobotPost) {
        return kNoRobotPost;
    }
    if (IsWaiting()) {
        return {};
    }
    iPayType = kPayBeznal;
    iPaySumma = ASumma;
    const QString error = CheckEntries(ASumma, APlate);
    if (!error.isEmpty()) {
        return error;
    }
    Logs().WriteTestLog(QStringLiteral("ROBOT WAIT PAYMENT ") + SaleText(ASumma, APlate) +
                        QStringLiteral(" addr:") + QString::number(FRobotPost->NetAddr) +
                        QStringLiteral(" [7032]"));
    // The wait state is set only after this command succeeds, so a refused command leaves no wait
    // to cancel.
    if (!FRobotPost->SendBeznalPaymentCommand(ASumma)) {
        return FRobotPost->LastError;
    }
    // The plate and the amount of the sale are fixed while the payment is awaited.
    FWaitPlate = APlate;
    FWaitPaid = false;
    // Lets the storage warning appear once per wait, although Tick may retry many times.
    FWaitStoreReported = false;
    timeStartPayment = CurrentClock().NowValue();
    // The timeout is measured on the monotonic clock, so a change of the system time neither
    // shortens nor extends the wait.
    FWaitStartMs = CurrentClock().MonotonicMs();
    emit WaitStarted(QStringLiteral("Сумма: ") + FormatMoney(ASumma));
    return {};
}

QString TKassaSale::CancelBeznal() {
    if (!IsWaiting()) {
        return {};
    }
    // Once the payment has been seen, the wait must last until the order is stored; ending it here
    // would drop a paid order.
    if (FWaitPaid) {
        return QStringLiteral("Оплата уже получена, заказ записывается!");
    }
    EndWait();
    Logs().WriteTestLog(QStringLiteral("ROBOT PAYMENT canceled manualy [7034]"));
    return {};
}

void TKassaSale::EndWait() {
    timeStartPayment = 0;
    FWaitPaid = false;
    emit WaitEnded();
}

// Compares the growth of the post's sum with the amount requested. With 500 before and 300
// requested, 800 confirms the payment and 550 does not. The lock keeps the three fields consistent
// with each other, and the caller must have checked FRobotPost.
bool TKassaSale::IsPaymentConfirmed() const {
    // Only the amount asked for confirms the payment: coins or other money
    // reaching the post meanwhile do not.
    std::lock_guard lock(FRobotPost->Mutex());
    // Widening the first operand makes the whole subtraction 64-bit, so it cannot overflow an int.
    return qint64(FRobotPost->Summa) - FRobotPost->SummaBeforePayment ==
           FRobotPost->SummaNeedPayment;
}

// One step of the periodic work. Without a wait it only offers a newly recognised plate, and
// during a wait it moves the card payment forward.
void TKassaSale::Tick(const QString& APlateShown) {
    if (!IsWaiting()) {
        const QString plate = FPlateSource ? FPlateSource() : QString();
        if (!plate.isEmpty() && plate != APlateShown) {
            emit PlateRecognised(plate);
        }
        return;
    }
    // Skipped once the payment is confirmed, so the time limit no longer applies and later calls
    // only retry the storing.
    if (!FWaitPaid) {
        if (CurrentClock().MonotonicMs() - FWaitStartMs >= kBeznalWaitMs) {
            EndWait();
            Logs().WriteTestLog(QStringLiteral("ROBOT PAYMENT canceled time [7033]"));
            return;
        }
        if (!FRobotPost || !IsPaymentConfirmed()) {
            return;
        }
        FWaitPaid = true;
        Logs().WriteTestLog(QStringLiteral("ROBOT PAYMENT OK [7035]"));
    }
    Logs().WriteTestLog(QStringLiteral("ROBOT TASK MANUAL ") + SaleText(iPaySumma, FWaitPlate) +
                        QStringLiteral(" addr:") + QString::number(FRobotPost->NetAddr) +
                        QStringLiteral(" [7036]"));
    // On failure the wait stays open with FWaitPaid set, and the next Tick tries again with the
    // same amount and plate.
    if (!CompleteSale(kPayBeznal, iPaySumma, FWaitPlate, QStringLiteral(" [7020]"))) {
        if (!FWaitStoreReported) {
            FWaitStoreReported = true;
            emit Warning(kOrderNotStored);
        }
        return;
    }
    EndWait();
}

bool TKassaSale::OpenBarrier(int APort) {
    if (!FBarrierPost) {
        return false;
    }
    return FBarrierPost->SendOutCommand(APort, kBarrierSeconds);
}
