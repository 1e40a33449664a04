#pragma once

#include "data/date_time.h"
#include "data/money_in_flight.h"
#include "data/rfid_card.h"
#include "devices/command_in_flight.h"
#include "devices/return_counter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class TDataBlock;
class TFrameDevice;
class TPostFiscalRegister;
class TPostNewCardDialog;
struct TPostServerEvent;

// The money of one wash post that the station decides and books: cards read
// at the post (payments and returns as two-phase transactions, bonus, robot
// bonus and service cards), receipts of money paid at the post, robot orders
// of the barrier post and the test-mode log. It fills the post's hooks.
//
// The hooks run inside the post's reply handling, with the frame locked and
// the link thread waiting for it: there they only decide and change the
// post's fields. Everything that touches the database or may open a dialog
// runs right after the reply handler has returned, on the main thread and
// without the frame lock.
class TPostPayments : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kTransactionTimeoutMs = 30000;
    static constexpr qint64 kSameCardMs = 2000;
    static constexpr qint64 kSecondScanMs = 15000;
    static constexpr qint64 kCheckRequestGapMs = 10000;
    static constexpr qint64 kCheckRepeatMs = 20000;

    explicit TPostPayments(TFrameDevice& APost, QObject* AParent = nullptr);
    ~TPostPayments() override;

    // The data module (none or closed: nothing can be booked).
    void SetDataBlock(TDataBlock* ADataBlock) { FDataBlock = ADataBlock; }
    void SetFiscalRegister(TPostFiscalRegister* ARegister) { FFiscal = ARegister; }
    void SetNewCardDialog(TPostNewCardDialog* ADialog) { FNewCardDialog = ADialog; }

    // Acting on the card number just read at the post (`CardNumber`).
    void ProduceRFIDCard(bool AMode);
    // Acting on a card found in the card base (`CardData`).
    void ProduceFoundedRFIDCard();
    // A cloud card the remote card service found for the card at the post:
    // it becomes `CardData` and is acted on like a card of the card base.
    void ProduceCloudCard(const TRFIDCard& ACard);
    // Events of the running payment: 2 confirms it, 3 times it out. (A
    // return to a card, state 11, is settled as a command in flight.)
    void UpdateTransaction(int ANewState);
    // Time-out and confirmation check, at every refresh of the post.
    void CheckActiveTransaction();
    // Asks the post for its newest receipt.
    void NewCheckProduce();
    // The post's receipt reply (`AData` from d0, "Ok" at `AOkPos`).
    void CheckReply(const quint8* AData, int AOkPos);
    // A barrier post holding money with a chosen program opens a robot order.
    void RobotOrder();
    void LogTestMode(quint8 ANewTestModeState);

    // Money commands in flight (post_in_flight.cpp). Cash the operator
    // credits (operation 1) or pays out (4) is recorded before its command
    // goes out and booked once the post acknowledged it; false when it
    // cannot be recorded (then nothing may be sent).
    bool BeginCash(int AOper, qint32 ASumma);
    // An exchange terminal's hand-over (`TPostHooks::TakeHandOver`).
    bool TakeHandOver(qint32 ASumma, int AFromDevId);
    // A command found in flight at start-up (the station stopped before it
    // was settled): an amount command goes to the post again with its own
    // control number (the post takes it once) and is booked when
    // acknowledged; a return is booked when the post's count of returns
    // moved since it went out and dropped when it did not (without a count,
    // booked when the post shows itself empty and dropped when it still
    // holds money). A settled one only sets the next control number.
    void RecoverInFlight(const TMoneyInFlight& AMoney);
    // Reads the number of the receipt booked last for this post, so that the
    // post's repeat of it after a restart is not booked again.
    void LoadLastBookedReceipt();
    const TMoneyInFlight& InFlight() const { return FCommand.Money(); }

    // Card handling.
    quint32 NewCardNumberFirstScan = 0;
    TDateTime TimeCardProduce = 0;
    bool IsCardReseted = false;
    TRFIDCard CardData;
    TDateTime TimeReturn = 0;

    // The running payment (the post's `TransactionState` 1).
    TRFIDCard TransactionCard;
    qint32 SummaNewAdd = 0;
    qint32 SummaBeforeTransaction = 0;
    qint32 SummaCardNew = 0;
    TDateTime TimeStartTransaction = 0;
    // The post acknowledged the transaction's amount command: the money is
    // on the post (or off it, for a return).
    bool IsSummaTransactionOk = false;

    // Receipts.
    quint8 LastCheckNumber = 0;
    quint16 LastCheckSumma = 0;
    TDateTime LastCheckTime = 0;

private:
    struct TFinishedTransaction;

    void Defer(std::function<void()> AWork);
    TDateTime Now() const;
    qint64 MsSince(TDateTime AWhen) const;
    QString CardText() const;
    bool IsCloudCardMode() const;
    bool ServerEventAllowed(qint32* AServerId) const;
    void QueueServerEvent(TPostServerEvent AEvent);
    void PostLog(const QString& AText) const;
    void EventLog(int AEventType, const QString& AMemo, int AParam1);
    bool DatabaseOpen() const;

    void AddUnknownCard(const QString& AText);
    // Asks for the administrator (when money actions need one) and opens the
    // new-card dialog for the card read.
    void OfferNewCard(const QString& AText, quint32 ANumber);
    void BonusCard(const QString& AText);
    void ReturnToCard(const QString& AText);
    void PayFromCard(const QString& AText);
    void RobotPostPayment(const QString& AText);
    void NotEnoughMoney(const QString& AText);
    void StartPayment(qint32 AAmount, qint32 ABonus, bool ACanCash, const QString& AText);
    bool CanCardPayWithCash() const;

    void CommandAcknowledged(const quint8* ACommand, int ALen);
    // Records a money command before it goes out; `AOwned` false: the card
    // payment settles it.
    bool PutInFlight(int AOper, qint32 ASumma, int AControl, const TRFIDCard* ACard, bool AOwned);
    TMoneyInFlight InFlightRecord(int AOper, qint32 ASumma, int AControl,
                                  const TRFIDCard* ACard) const;
    // The recorded command goes out now.
    void StartInFlight(const TMoneyInFlight& AMoney, bool AOwned);
    TCommandInFlight<TFrameDevice>::TSteps InFlightSteps();
    // The command in flight was booked (`ABooked`) or dropped.
    void SettleInFlight(bool ABooked);
    qint64 CardReturnCredit(qint64 APaid) const;
    void CheckInFlight();
    void BookInFlight(qint64 APaid = -1);
    void DropInFlight();
    void Finish(const TFinishedTransaction& ADone);
    void BookFinished(const TFinishedTransaction& ADone);
    void TimedOut(const TFinishedTransaction& ADone);
    void CardBookingFailed(int AResult, const QString& ACard, qint32 ASumma, bool APayment);
    // Tells the remote card service of a change of a card it keeps.
    void QueueCloudCardChange(const QString& ACard, qint32 AAmount);

    void BookCheck(quint16 ASumma, int AReceiptNumber);
    void RobotCardOrder(const QString& AText);
    void OpenRobotOrder(qint32 APrice, int AProgram, const QString& APlate);
    void RobotOrderOpened(qint32 APrice, int AProgram, const QString& APlate, int AOutput1Time);
    QString RobotOrderText(qint32 APrice, int AProgram, const QString& APlate) const;

    TFrameDevice& FPost;
    TDataBlock* FDataBlock = nullptr;
    TPostFiscalRegister* FFiscal = nullptr;
    TPostNewCardDialog* FNewCardDialog = nullptr;
    // The amount command of the running transaction, as the post must
    // acknowledge it: code, amount and control byte.
    quint8 FTransactionCode = 0;
    qint32 FTransactionAmount = 0;
    int FTransactionControl = -1;
    quint32 FStatusRepliesAtAck = 0;
    // The running payment's card bonus, taken back when it times out.
    qint32 FTransactionBonus = 0;
    // The receipt booked last; a repeat of it is acknowledged only.
    int FLastBookedCheck = -1;
    // An order waits for its booking.
    bool FRobotOrderPending = false;
    // The new-card offer waits for its step (or its prompt is open): a card
    // read meanwhile queues no second one.
    bool FNewCardOfferPending = false;
    // The post's count of returns, kept fresh while no money is in flight
    // so that the next return goes out with a count to compare with.
    TReturnCounter<TFrameDevice> FReturnCounter;
    // The post's money command in flight. A card payment settles its own;
    // returns to cards, the operator's cash and the commands found at
    // start-up are settled there.
    TCommandInFlight<TFrameDevice> FCommand;
    // The command in flight is a card's payment or return this run started
    // (not found at start-up).
    bool FInFlightLive = false;
};
