// Robot wash orders opened at the barrier post, paid from its amount or by a card.
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"

namespace {

constexpr int kOrderSource = 2;
// Seconds the barrier outputs stay on after an order.
constexpr int kOutput1Seconds = 2;
constexpr int kOutput1SecondsCard = 1;
constexpr int kOutput2Seconds = 5;

} // namespace

// Builds the log text shared by the cash and the card order: price, plate, program number, caption
// in quotes and the price again in brackets.
QString TPostPayments::RobotOrderText(qint32 APrice, int AProgram, const QString& APlate) const {
    return FormatMoney(APrice) + QStringLiteral(" > ") + APlate + QStringLiteral(" > ") +
           QString::number(AProgram) + QStringLiteral(" \"") +
           FPost.GetRobotProgramCaption(AProgram) + QStringLiteral("\" (") + FormatMoney(APrice) +
           QStringLiteral(") ");
}

// Cash path: checks the post's amount, program and plate, then leaves the opening to
// OpenRobotOrder through Defer. Whenever a test fails it simply returns, so it can be called again
// while the customer is still typing or paying.
void TPostPayments::RobotOrder() {
    const int program = FPost.DevReqMode;
    if (FPost.Summa == 0 || program < 1 || program > 4) {
        return;
    }
    const qint32 price = FPost.GetRobotProgramPrice(program);
    const QString caption = FPost.GetRobotProgramCaption(program);
    const QString plate = FPost.GetAutoNumber();
    Logs().WriteTestLog(QStringLiteral("PAY TERMINAL Summa: ") + QString::number(FPost.Summa) +
                        QStringLiteral(" prog: ") + QString::number(program) +
                        QStringLiteral(" price: ") + QString::number(price) +
                        QStringLiteral(" name: ") + caption + QStringLiteral(" [7018]"));
    // A price of 0 counts as a program that cannot be ordered. An amount equal to the price is
    // enough.
    if (price == 0 || price > FPost.Summa || plate.isEmpty()) {
        return;
    }
    Logs().WriteTestLog(QStringLiteral("PAY TERMINAL  [7019]"));
    // One order per payment: the money on the post paid an order already
    // until the post's amount falls to 0 (whatever plate is typed since).
    if (FRobotOrderPending || FPost.LastPriceUsed != 0) {
        return;
    }
    // Set before the deferral, so that further calls until OpenRobotOrder runs do not queue a
    // second order for the same money.
    FRobotOrderPending = true;
    // Price, program and plate are captured by value: the order opens with what was tested here,
    // even if the post's fields change in between.
    Defer([this, price, program, plate] { OpenRobotOrder(price, program, plate); });
}

void TPostPayments::OpenRobotOrder(qint32 APrice, int AProgram, const QString& APlate) {
    // Cleared first, so it is released on the failure path too. There LastPriceUsed stays as it
    // was and a later RobotOrder call can try again; on success RobotOrderOpened sets
    // LastPriceUsed, which takes over as the lock.
    FRobotOrderPending = false;
    const QString addr = QStringLiteral(" addr:") + QString::number(FPost.NetAddr);
    Logs().WriteTestLog(QStringLiteral("ROBOT TASK AUTO ") +
                        RobotOrderText(APrice, AProgram, APlate) + addr +
                        QStringLiteral(" [7020]"));
    // With the database closed the second half is not evaluated, so no order is attempted; both
    // failures end in the same log line. The price is passed for both amounts, not the whole sum
    // on the post.
    if (!DatabaseOpen() ||
        !FDataBlock->AddRobotTaskDB(kOrderSource, APlate, AProgram, APrice, APrice, ptCash)) {
        Logs().WriteTestLog(QStringLiteral("ROBOT TASK ERROR CREATING ") + addr +
                            QStringLiteral(" [7022]"));
        return;
    }
    // Written only after the order was stored, so the log does not report an order that failed.
    FDataBlock->AddLogDB(letRobotTaskDone,
                         QStringLiteral("Оплата ") + FormatMoney(APrice) + QStringLiteral(" > ") +
                             FPost.GetRobotProgramCaption(AProgram) + QStringLiteral(" (") +
                             FormatMoney(APrice) + QStringLiteral(") ") + APlate +
                             QStringLiteral(" [7021]"),
                         0, 0);
    RobotOrderOpened(APrice, AProgram, APlate, kOutput1Seconds);
}

// Common end of both paths, to be called only once the order is stored. It remembers price,
// program and plate for the repeat tests, clears the plate and switches the barrier outputs.
void TPostPayments::RobotOrderOpened(qint32 APrice, int AProgram, const QString& APlate,
                                     int AOutput1Time) {
    // Off line until its next status reply, so that the order's commands
    // and the fresh state come first.
    FPost.SetState(0);
    FPost.LastPriceUsed = APrice;
    FPost.LastProgramUsed = AProgram;
    FPost.LastAutoNumber = APlate;
    FPost.AutoNumber.clear();
    FPost.AutoNumberManual.clear();
    FPost.SendOutCommand(1, AOutput1Time);
    // Each output command lists all the ports with their remaining time, so this second one
    // repeats output 1 instead of switching it off.
    FPost.SendOutCommand(2, kOutput2Seconds);
    FPost.NeedFreeRobot = true;
    FPost.TimeBusyRobot = Now();
}

// Card path: the same kind of tests as for cash, but against the card's balance, and the order is
// booked at once instead of deferred.
void TPostPayments::RobotCardOrder(const QString& AText) {
    const int program = FPost.DevReqMode;
    const QString plate = FPost.GetAutoNumber();
    if (plate.isEmpty() || program < 1 || program > 4) {
        return;
    }
    const qint32 price = FPost.GetRobotProgramPrice(program);
    const QString caption = FPost.GetRobotProgramCaption(program);
    // Read once, so that the test, the log entry and the new balance all rest on the same figure.
    const qint32 balance = CardData.Summa;
    Logs().WriteTestLog(QStringLiteral("PAY TERMINAL  prog: ") + QString::number(program) +
                        QStringLiteral(" price: ") + QString::number(price) +
                        QStringLiteral(" name: ") + caption + QStringLiteral(" [7030]"));
    if (price == 0 || balance < price) {
        return;
    }
    Logs().WriteTestLog(QStringLiteral("PAY TERMINAL  [7031]"));
    // The same price, program and plate as the last opened order mean a repeat, for example the
    // card held to the reader again; without this test it would be debited twice. A change in any
    // of the three makes it a new order.
    if (price == FPost.LastPriceUsed && program == FPost.LastProgramUsed &&
        plate == FPost.LastAutoNumber) {
        return;
    }
    const QString addr = QStringLiteral(" addr:") + QString::number(FPost.NetAddr);
    Logs().WriteTestLog(QStringLiteral("ROBOT TASK AUTO ") + RobotOrderText(price, program, plate) +
                        addr + QStringLiteral(" [7032]"));
    if (!DatabaseOpen()) {
        Logs().WriteTestLog(QStringLiteral("ROBOT TASK ERROR CREATING ") + addr +
                            QStringLiteral(" [7034]"));
        return;
    }
    // Id counts from 0 and people see posts counted from 1, so Id 0 is logged as post 1. The
    // movement below keeps the plain Id.
    const QString n = QString::number(FPost.Id + 1);
    // The attempt is logged on its own before the booking, so a trace of it is there even when the
    // booking fails.
    FDataBlock->AddLogDB(letCardPayment,
                         QStringLiteral("Попытка оплаты ") + FormatMoney(price) +
                             QStringLiteral(" на Пост №") + n + QStringLiteral(" с RFID-карты №") +
                             AText + QStringLiteral(" Было на карте: ") + FormatMoney(balance) +
                             QStringLiteral(" [7035]"),
                         FPost.Id, 0);
    // The order, the debit, its ledger row and the log entry land together:
    // an order is never stored without its payment, nor the reverse.
    TRFIDCardMovement move;
    move.CardId = CardData.DB_Id;
    // The signed change of the balance, while Summa holds the same amount as a positive number: a
    // price of 300 gives -300 and 300.
    move.Delta = -price;
    move.Summa = price;
    move.Oper = moCardPayment;
    move.PayType = ptRFIDCard;
    move.DevId = FPost.Id;
    move.NetAddr = FPost.NetAddr;
    move.CardNumber = QString::number(CardData.Number);
    move.LogEventType = letRobotTaskDone;
    // Captures copies, so the text does not depend on when the booking calls it. The number it is
    // handed is not used.
    move.LogMemo = [price, caption, plate](int) {
        return QStringLiteral("Оплата ") + FormatMoney(price) + QStringLiteral(" > ") + caption +
               QStringLiteral(" (") + FormatMoney(price) + QStringLiteral(") ") + plate +
               QStringLiteral(" [7033]");
    };
    int newSumma = balance - price;
    TDataBlock* data = FDataBlock;
    // The order is added from inside the booking through the callback. Any result other than
    // cmrBooked leaves the post untouched: no barrier output, no remembered order, no new balance
    // shown.
    const int result = data->BookRFIDCardMovementDB(move, newSumma, [&] {
        return data->AddRobotTaskDB(kOrderSource, plate, program, price, price, ptRFIDCard);
    });
    if (result != cmrBooked) {
        Logs().WriteTestLog(QStringLiteral("ROBOT TASK ERROR CREATING ") + addr +
                            QStringLiteral(" [7034]"));
        return;
    }
    SummaCardNew = newSumma;
    FPost.SourceCardNumber = CardData.Number;
    if (Config->ShowRFIDBalance == 1) {
        FPost.SendRFIDCardSumma(newSumma, 1, 0);
    }
    RobotOrderOpened(price, program, plate, kOutput1SecondsCard);
}
