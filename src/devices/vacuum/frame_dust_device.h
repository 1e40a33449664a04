#pragma once

#include "bus/frame_template.h"
#include "data/device_data.h"
#include "data/money_in_flight.h"
#include "data/rfid_card.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

class TDustDataSink;

// A vacuum cleaner or steam generator post on the bus: the commands the
// station sends it, the requests it is polled with, the decoding of its
// replies in both protocol variants (`ConfigIsNewPrice`), its card payments
// and the state its tile shows. The frame draws nothing: the tile listens to
// `StateShown`.
//
// Reply handling runs under `Mutex()` and never waits for the database: what
// has to be written (operation log, ledger, card balances) and the card
// lookups are queued and run on the main thread once the reply handler has
// returned, without the lock.
class TFrameDustDevice : public TFrameTemplate {
    Q_OBJECT

public:
    static constexpr qint32 kStateOnline = 0x1;
    static constexpr qint32 kStateReady = 0x2;
    static constexpr qint32 kStatePause = 0x4;
    static constexpr qint32 kStateAir = 0x400;
    static constexpr qint32 kStateTest = 0x800;
    static constexpr qint32 kStateDust = 0x1000;
    static constexpr qint32 kStateMode3 = 0x80000;
    static constexpr int kMaxTextLen = 200;
    static constexpr int kCaptionCount = kDustFunctionCount;
    static constexpr qint64 kCardGateMs = 2000;
    static constexpr qint64 kTransactionTimeoutMs = 30000;
    static constexpr qint64 kCardLabelMs = 30000;

    // Transaction states.
    static constexpr qint32 kNoTransaction = 0;
    static constexpr qint32 kDebitRunning = 1;
    static constexpr qint32 kReturnRunning = 11;

    TFrameDustDevice(QObject* AOwner = nullptr);

    // Takes the index among the vacuum posts: log number, default caption.
    void SetId(qint32 AId);
    // Copies the post's configuration record into the frame.
    void LoadDeviceConfig();
    // Where the database steps go; without one nothing is booked and no card
    // is recognised.
    void SetDataSink(TDustDataSink* ASink) { FSink = ASink; }

    // TFrameTemplate
    int GetNextRequest(quint8* ABuffer, int ACapacity) override;
    void RxData() override;
    void ShowState() override;
    void SetState(qint32 ANewState) override;
    void SendCommand(quint8 ACmd, quint8 APriority) override;

    // Senders. Each returns true when its command was queued; a value that
    // does not fit its command is refused and the reason left in `LastError`.
    bool SetDustPrice(int APrice);
    bool SetMode3Price(int APrice);
    bool SetAirPrice(int APrice);
    bool SetPrice(int APriceIndex);
    bool SetTicketPostPrice(int APrice);
    bool SetPaperPostPrice(int APrice);
    bool SetMoneyPostPrice(int APrice);
    bool SetMoneyPrice(int APrice);
    bool SetCreditTime(int ATime);
    bool SetAirTime(int ATime);
    bool SetTime(TDateTime ATime);
    bool SetAdText(const QString& AAdText);
    bool SetCaptionText(const QString& AText, int AFunction);
    bool SetPortBit(int ANumber, int AFunction);
    bool SendDeviceConfig();
    bool SendDeviceDisplayControl();
    bool SendNewAddr(quint8 ANewAddr);
    bool SendValuta(int AValuta, const QString& AValutaCode, quint8 APriority);
    bool SendSumma(qint32 ASumma);
    bool SendReturnSumma(qint32 ASumma);
    bool SendRFIDCardSumma(qint32 ASumma, int AFlag);
    // Whether `SendSumma` would queue this amount now (it fits the command
    // and the ring has room); the reason in `LastError` when not. Money is
    // booked only after this check.
    bool CanSendSumma(qint32 ASumma);

    // An exchange terminal's hand-over: the money the terminal `AFromDevId`
    // gave up becomes this post's cash credit in flight (its record passed
    // over in one database step), goes out and is booked as a hand-over once
    // the post acknowledged it. False (with `LastError` when the post cannot
    // take money now), nothing changed.
    bool TakeHandOver(qint32 ASumma, int AFromDevId);

    // Tile buttons without money.
    void btnDevStopClick();
    void btnDevAirClick();
    void btnDevDustClick();
    void btnDevTrevogaClick() { SetAlarm(); }
    void CheckBoxNotUseDevClick(bool AChecked);
    void SetSelected(bool ASelected);
    void SetTestMode(bool AMode);
    void SetAlarm();

    // Operator money of the tile, after the access check and the amount
    // dialog: returns the message the operator has to see (empty: none).
    QString PayCash(qint32 ASumma, int APayType);
    // The cash return: the amount to pay back, 0 when nothing may be paid
    // back now (not in pause, nothing but bonus on the post).
    qint32 ReturnableSumma() const;
    QString ReturnCash(qint32 ARest);

    // Whether a money command of this post is recorded in flight: booked
    // once the post acknowledged it, settled from the post's status when its
    // answer was lost. No other amount goes to the post meanwhile.
    bool IsMoneyInFlight() const { return FMoneyInFlight.InFlight; }
    // After a restart: takes over the command the database still holds in
    // flight for this post (sent again or settled from the post's next
    // status) and continues its control numbers.
    void RecoverMoneyInFlight(const TMoneyInFlight& AMoney);
    // Books or settles the money in flight when the post acknowledged it or
    // its answer was lost; run after the reply handling, without the lock.
    void CheckMoneyInFlight();

    // Card handling.
    void ProduceRFIDCard(bool AMode);
    void ProduceFoundedRFIDCard(const TRFIDCard& ACardData);
    void UpdateTransaction(qint32 ANewState);
    void CheckActiveTransaction();

    // Runs the database work the reply handling queued (the main thread's
    // event loop does it on its own; tests without a loop call it).
    void RunPendingWork();

    QString GetStateStr(qint32 AState) const;
    // Writes the text with the post's number and address to the link log.
    void AddToLog(const QString& AStr) const;
    bool IsNewPrice() const { return ConfigIsNewPrice == 1; }

    // What the tile shows (kept by `ShowState`).
    QString StateText;
    QString SummaText;
    QString CardText;
    bool CardShown = false;

    // Why the last sender refused its command; empty after a queued one.
    QString LastError;

    // Configured values.
    qint32 ConfigDustType = 0;
    quint8 ConfigIsNewPrice = 0;
    quint16 ConfigPriceMoney = 0;
    quint16 ConfigPricePaper = 0;
    quint16 ConfigPriceTicket = 0;
    quint16 ConfigPriceAir = 0;
    quint16 ConfigCreditTime = 0;
    quint16 ConfigPriceDustNew = 0;
    quint16 ConfigPriceAirNew = 0;
    quint16 ConfigPriceMode3New = 0;
    std::array<quint16, 8> ConfigPriceState{}; // states 0..7
    quint8 ConfigDisplayType = 0;
    quint8 ConfigDisplayClock = 0;
    quint8 ConfigDisplayTemper = 0;
    quint8 ConfigPaperpriem = 0;
    quint8 ConfigTicketpriem = 0;
    quint8 ConfigMoneypriem = 0;
    quint8 ConfigDisplayControl = 0;
    quint8 ConfigDisplayBright = 0;
    quint8 ConfigWaitCredit = 0;
    quint16 ConfigFreePauseTime = 0;
    quint16 ConfigFreeCreditTime = 0;
    quint8 ConfigReturnBalance = 0;
    quint8 ConfigSpecRFID = 0;
    QString ConfigAdText;
    std::array<QString, kCaptionCount> ConfigCaptions;

    // Reported values.
    quint16 DevPriceMoney = 0;
    quint16 DevPricePaper = 0;
    quint16 DevPriceTicket = 0;
    quint16 DevPriceAir = 0;
    quint16 DevCreditTime = 0;
    quint16 DevPriceDustNew = 0;
    quint16 DevPriceAirNew = 0;
    quint16 DevPriceMode3New = 0;
    std::array<quint16, 8> DevPriceState{}; // states 1..7 at 1..7
    quint8 DevDisplayType = 0;
    quint8 DevDisplayClock = 0;
    quint8 DevDisplayTemper = 0;
    quint8 DevPaperpriem = 0;
    quint8 DevTicketpriem = 0;
    quint8 DevMoneypriem = 0;
    quint8 DevDisplayControl = 0;
    quint8 DevDisplayBright = 0;
    quint8 DevWaitCredit = 0;
    quint8 DevReturnBalance = 0;
    quint16 DevFreePauseTime = 0;
    quint16 DevFreeCreditTime = 0;

    // State.
    quint8 DeviceInitResult = 0;
    quint8 EngineState = 0;
    quint8 WaterRunning = 0;
    quint8 RFIDCardState = 0;
    qint32 Summa = 0;
    qint32 SummaBonus = 0;
    qint32 TimePaid = 0;
    qint32 CardBonusSumma = 0;
    qint32 PaymentType = 0;
    quint8 FunctionCode = 0; // old-price status byte 0

    // Counters for the cash collection.
    quint32 SummaCleared = 0;
    quint32 SummaNoneCleared = 0;
    TDateTime TimeRequestSummaCleared = 0;
    TDateTime TimeUpdateSummaCleared = 0;
    TDateTime TimeRequestSummaNoneCleared = 0;
    TDateTime TimeUpdateSummaNoneCleared = 0;
    qint32 IncassaSummaNal = 0;
    qint32 IncassaSummaBeznal = 0;

    // Flags.
    bool IsSelected = false;
    bool IsTest = false;
    bool IsAlarm = false;
    bool IsService = false;
    bool IsOptions = false;
    bool IsInitRFIDCard = true;

    // Schedule stamps.
    TDateTime TimePriceChecking = 0;
    TDateTime TimeTestStart = 0;
    TDateTime TimeShowRFIDCard = 0;
    TDateTime TimeChangeMasterSlaveState = 0;

    // Cards.
    quint32 CardNumber = 0;
    quint32 ProducedCardNumber = 0;
    quint32 SourceCardNumber = 0;
    TDateTime TimeCardProduce = 0;
    quint8 ControlNumber = 0;

    // Transaction.
    qint32 TransactionState = kNoTransaction;
    TRFIDCard TransactionCard;
    qint32 SummaNewAdd = 0;
    qint32 SummaBeforeTransaction = 0;
    qint32 SummaNeedAfterTransaction = 0;
    qint32 SummaCardNew = 0;
    TDateTime TimeStartTransaction = 0;
    bool IsSummaTransactionOk = true;
    TDateTime TimeReturn = 0;

signals:
    // The frame's state was refreshed; the tile redraws itself.
    void StateShown();

private:
    TDateTime Now() const;
    bool Queue(const QByteArray& AData, quint8 APriority = 0, bool ANoRetry = false);
    // The amount command with that control number; the caller checked it.
    void QueueAmount(qint32 ASumma, quint8 AControl);
    // The return command: a plain one pays the whole sum out, one with an
    // amount moves it to a card. Sent once: a repeat would pay out money a
    // customer put in since.
    bool QueueReturn(qint32 ASumma, bool AWithAmount);
    bool Refuse(const QString& AReason);
    bool SendByte(quint8 ACode, int AValue, const char* AName);
    bool SendText(quint8 ACode, const QString& AText);
    void UpdateConfigRecord(const std::function<void(TDustDeviceData&)>& AChange);

    // Reply decoders; `AData` points at the first data byte, `ALen` bytes.
    void RxStatusOldPrice(const quint8* AData, int ALen);
    void RxStatusNewPrice(const quint8* AData, int ALen);
    void RxPrices(const quint8* AData);
    void RxSettings(const quint8* AData, int AOkAt);
    void RxCard(const quint8* AData);
    void RepairRefused(bool ASent);

    // Database work queued by the reply handling.
    void Defer(std::function<void()> AWork);
    void LogEvent(int AEventType, const QString& AMemo);
    void StartDebit(const TRFIDCard& ACard, qint32 AAmount, const QString& ACardText,
                    const QString& APlace, bool AOldPrice);
    void StartReturn(const TRFIDCard& ACard, qint32 ARest, const QString& ACardText);
    void SendCardMoney(TMoneyInFlight AMoney, const TRFIDCard& ACard);
    void ClearTransaction();

    // Money in flight (dust_in_flight.cpp).
    TMoneyInFlight MoneyRecord(int AOper, int APayType, qint32 ASumma, int AControl) const;
    // Records the command and sends it; false (nothing sent) when it could
    // not be recorded. With `AFromDevId`, the record of that device is
    // settled in the same step (a hand-over).
    bool RecordAndSend(const TMoneyInFlight& AMoney, int AFromDevId = -1);
    void MoneyAcknowledged(const TBuf& ACommand);
    void BookMoney();
    void DropMoney();
    void SettleMoney();
    QString CardNumberText(quint32 ANumber) const;

    TDustDataSink* FSink = nullptr;
    TMoneyInFlight FMoneyInFlight;
    bool FMoneyAcked = false;
    // The count of status replies when the command was found lost; the next
    // status decides. -1 while it is not lost.
    qint64 FMoneyLostAt = -1;
    qint64 FStatusReplies = 0;
    bool FMoneyCheckQueued = false;
    // The returnable sum of the last status when the post acknowledged a
    // pay-out (it pays out all it holds); -1 when not known.
    qint32 FSummaAtPayOut = -1;
    qint32 FMoneyPaid = -1;
    std::vector<std::function<void()>> FPending;
    bool FPendingScheduled = false;
    QString FLastRepairRefusal;
    // Set while a reported setting is repaired: refusals are logged once.
    bool FRepairing = false;
};

// Text of a card number: decimal, or with `ASpecial` the facility code (the
// upper 8 bits, 3 places) and the card number (the lower 16 bits, 5 places).
QString DustCardNumberText(quint32 ANumber, bool ASpecial);
