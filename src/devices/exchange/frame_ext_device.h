#pragma once

#include "bus/frame_template.h"
#include "data/device_data.h"
#include "data/money_in_flight.h"
#include "data/rfid_card.h"
#include "devices/command_in_flight.h"
#include "devices/exchange/exch_seams.h"
#include "devices/return_counter.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

// What the terminal's tile shows, worked out at every refresh.
struct TExchTileView {
    bool Online = false;
    QString SummaText;
    QString StateText;
    QString CodeText;
    QString AddrText;
    QString ValText;
    QString CardText;
    bool CardVisible = false;
    quint32 PanelColor = 0xF5F5F5; // 0xBBGGRR
    QString StatusHint;
    bool ButtonsVisible = false;
    bool MoneyButtonsEnabled = false;
    bool CardOutVisible = false;
    std::array<bool, 3> HoperWarnings{};
};

// An exchange terminal on the bus: the commands the station sends it, the
// requests it is polled with, its replies and state, the hopper bookkeeping
// and the money that leaves it (operator pay and return, card credit and
// hand-over to a post). The frame draws nothing: its tile listens to
// `StateShown` and reads `View`.
//
// Reply handling only decodes and decides. Database writes, receipts and
// dialogs it asks for run afterwards on the main thread (`Defer`), so the
// link thread never waits for them and no dialog opens inside a reply.
class TFrameExtDevice : public TFrameTemplate {
    Q_OBJECT

public:
    // State bits.
    static constexpr qint32 kStateOnline = 0x1;
    static constexpr qint32 kStateNoTokens = 0x10000;
    static constexpr qint32 kStateNoCoins = 0x20000;
    static constexpr qint32 kStateRFID = 0x40000;
    static constexpr qint32 kStateTokens = 0x80000;
    static constexpr qint32 kStateCoins = 0x100000;
    static constexpr qint32 kStateReady = 0x200000;
    static constexpr qint32 kStateCardOut = 0x400000;
    static constexpr qint32 kStateNoCards = 0x800000;
    static constexpr qint32 kIdleBits =
        kStateReady | kStateNoTokens | kStateNoCoins | kStateNoCards;
    // Transactions.
    static constexpr int kTransCardCredit = 11;
    static constexpr int kTransHandOver = 21;
    static constexpr qint64 kTransactionMs = 30000;
    static constexpr int kMaxAdTextLen = 200;

    explicit TFrameExtDevice(QObject* AOwner = nullptr);

    void SetId(qint32 AId);
    // Copies the terminal's configuration record into the frame.
    void LoadDeviceConfig();

    void SetDataSink(TExchDataSink* ASink) { FSink = ASink; }
    void SetTargets(TExchTargetDirectory* ATargets) { FTargets = ATargets; }
    TExchHooks Hooks;

    // TFrameTemplate
    int GetNextRequest(quint8* ABuffer, int ACapacity) override;
    void RxData() override;
    void ShowState() override;
    void SetState(qint32 ANewState) override;
    void SendCommand(quint8 ACmd, quint8 APriority) override;

    // Senders; false (with `LastError`) when a value does not fit its
    // command or nothing was sent.
    bool SendVersion(quint8 AVersion);
    bool SetColors();
    bool SendMDBSetup(quint8 ASetup, quint8 APriority);
    bool SetTime(TDateTime ATime);
    bool SetAdText(const QString& AAdText);
    bool SetHoperPrice(int APrice, int AHoper);
    bool SetTicketPrice(int APrice);
    bool SetPaperPrice(int APrice);
    bool SetMoneyPrice(int APrice);
    bool SendSumma(qint32 ASumma);
    // An amount with the control number it went out with before: the
    // terminal takes it once.
    bool SendSummaAgain(qint32 ASumma, quint8 AControl);
    // The operator's pay-out, sent once: the terminal pays out all it holds,
    // so a repeat after a lost answer would pay out what a customer put in
    // meanwhile.
    void SendPayOut();
    bool SendRFIDCardSumma(qint32 ASumma);
    bool SendReturnSummaRFID(qint32 ASumma);
    bool SendReturnBalance(quint8 AParam);
    bool SendDeviceConfig();
    bool SendDeviceDisplayControl();
    bool SendNewAddr(quint8 ANewAddr);
    bool SendValuta(int AValuta, const QString& AValutaCode, quint8 APriority);
    bool SendCheckReset();
    bool SendScreenType();
    bool SendMDB();
    bool SendMDBSumma();
    bool SendMDBEquipmentOffConfig();
    bool SendMDBSelectSumma();
    bool SendRealTimeClock();

    QString GetStateStr(qint32 AState) const;
    void AddToLog(const QString& AStr) const;
    static bool CheckPacketCodeOk(const quint8* APData, int ACheckCodePos);

    // Operator money at the tile. Each returns the message the operator has
    // to see (empty when none).
    QString PayIn(qint32 ASumma, int APayType);
    // The amount a cash return would pay out now (0: no return possible).
    qint32 ReturnableSumma() const;
    QString ReturnCash();
    // The operator's cash found in flight at start-up (the station stopped
    // before it was settled): a credit goes to the terminal again with its
    // own control number (the terminal takes it once) and is booked when
    // acknowledged; a pay-out is booked when the terminal shows itself empty
    // and dropped when it still holds money. A settled one only sets the
    // next control number.
    void RecoverCashInFlight(const TMoneyInFlight& AMoney);
    bool IsCashInFlight() const { return FCommand.InFlight(); }
    void CheckBoxNotUseDevClick(bool AChecked);

    // Card handling.
    void ProduceRFIDCard(bool AMode);
    void ProduceFoundedRFIDCard(const TRFIDCard& ACardData);
    void UpdateTransaction(int ANewState);
    void CheckActiveTransaction();

    // Who asked for a hand-over: the terminal itself, a customer at the
    // exchange window, or the operator at the desk.
    enum class THandOverOrigin { Terminal, Window, Desk };
    // Hands the terminal's current sum over to target `AIndex` (wash post
    // `Id`, or 20 + a vacuum post's `Id`). Refused (the reason returned)
    // while another transaction or money command of this terminal runs,
    // before its count of returns is known, when the terminal holds nothing
    // or the target is missing, off line or cannot take money now.
    //
    // The hand-over is a money command in flight: recorded, then the
    // terminal gives its sum up (0x80, sent once); once its acknowledgement
    // or its count of returns shows it did, the target takes what the
    // terminal gave up as its own credit in flight (one database step),
    // booked as a hand-over when the target acknowledged it. A restart
    // continues it from either record.
    QString StartHandOver(int AIndex, THandOverOrigin AOrigin);
    // The target index of the terminal's 1-based target number; -1 for none.
    int TargetIndexOfNumber(int ANumber) const;
    bool IsTransactionRunning() const { return TransactionState != 0; }
    void TimerSummaTimer();

    // Why the last sender refused; empty after a queued one.
    QString LastError;
    // The tile's view, refreshed by `ShowState`.
    TExchTileView View;

    // Configuration of the terminal as the station wants it.
    TExchDeviceData DeviceConfig;
    quint8 ConfigUseCardDispanser = 0;

    // Flags.
    bool IsInitRFIDCard = true;
    bool IsRxVersion = false;
    bool IsGetCounters = false;

    // State.
    qint32 LastState = 0;
    qint32 LastOperation = 0;
    quint8 MoneyInHoper1 = 0;
    quint8 MoneyInHoper2 = 0;
    quint8 MoneyInHoper3 = 0;
    quint8 RFIDCardState = 0;
    quint8 BtnToPost = 0;

    // Money.
    quint32 Summa = 0;
    qint32 MaxSumma = 0;
    qint32 CardBonusSumma = 0;
    quint32 SummaCardShow = 0;
    TDateTime TimeSummaCardShow = 0;
    quint16 SummaPrintCheck = 0;
    qint32 PaymentType = 0;

    // Reported values.
    quint16 DevPriceMoney1Hoper = 0;
    quint16 DevPriceMoney2Hoper = 0;
    quint16 DevPriceMoney3Hoper = 0;
    quint16 DevCreditTime = 0;
    quint16 DevPriceTicket = 0;
    quint16 DevPricePaper = 0;
    quint16 DevPriceMoney = 0;
    quint8 DevDisplayType = 0;
    quint8 DevDisplayClock = 0;
    quint8 DevDisplayTemper = 0;
    quint8 DevDisplayControl = 0;
    quint8 DevDisplayBright = 0;
    quint8 DevPaperpriem = 0;
    quint8 DevTicketpriem = 0;
    quint8 DevMoneypriem = 0;
    quint8 DevValuta = 0;
    qint32 DevMDB = 0;
    qint32 DevMDBSumma = 0;
    qint32 DevMDBPulseOff = 0;
    qint32 DevMDBSelectSumma = 0;
    qint32 DevScreenType = 0;
    qint32 DevTimeType = 0;
    qint32 DevMDBKupurType = 0;
    qint32 DevMDBKupurCount = 0;
    qint32 DevMDBKupurRazmenCount = 0;
    qint32 DevMDBSetup = -1;
    qint32 MDBPOSMux = 0;
    qint32 MDBPOSDot = 0;
    qint32 MDBKupurMux = 0;
    qint32 MDBKupurDot = 0;
    bool IsMDBPOSActive = false;
    bool IsMDBKupurActive = false;
    qint32 MDBParamsRx = 0;
    std::array<quint8, 7> Ports{};

    // Counters.
    quint16 DevMoneyCounter = 0;
    quint16 DevTicketCounter = 0;
    quint16 DevPaperCounter = 0;
    quint16 DevCreditCounter = 0;
    quint16 DevReturnCounter = 0;
    quint16 DevHoper1Counter = 0;
    quint16 DevHoper2Counter = 0;
    TDateTime TimeUpdateCounters = 0;
    quint32 SummaCleared = 0;
    quint32 SummaNoneCleared = 0;
    TDateTime TimeUpdateSummaCleared = 0;
    TDateTime TimeUpdateSummaNoneCleared = 0;
    qint32 CountCardCleared = 0;
    qint32 CountCardNoneCleared = 0;
    TDateTime TimeUpdateCountCardCleared = 0;
    TDateTime TimeUpdateCountCardNoneCleared = 0;
    quint32 CounterSummaNoneCleared = 0;
    quint32 CounterSummaCleared = 0;
    quint32 CounterSummaMoney = 0;
    quint32 CounterSummaTickets = 0;
    quint32 CounterSummaPaper = 0;
    quint32 CounterSummaComputer = 0;
    quint32 CounterSummaComputerReturn = 0;
    quint32 CounterSummaRFID = 0;
    quint32 CounterSummaRFIDReturn = 0;
    TDateTime TimeUpdateCounter = 0;

    // Hopper bookkeeping.
    quint16 LastDevTicketCounter = 0;
    quint16 LastDevMoneyCounter = 0;
    qint32 CountLastHoper1 = 0;
    qint32 CountLastHoper1Need = 0;
    qint32 CountLastHoper2 = 0;
    qint32 CountLastHoper2Need = 0;

    // Card.
    quint32 CardNumber = 0;
    quint32 ProducedCardNumber = 0;
    quint32 NewCardNumberFirstScan = 0;
    TDateTime TimeCardProduce = 0;
    TDateTime TimeShowRFIDCard = 0;

    // Transaction.
    qint32 TransactionState = 0;
    TDateTime TimeStartTransaction = 0;
    bool IsSummaTransactionOk = false;
    quint32 SummaNewAdd = 0;
    quint32 SummaBeforeTransaction = 0;
    quint32 SummaNeedAfterTransaction = 0;
    quint32 SummaCardNew = 0;
    TRFIDCard TransactionCard;
    qint32 TransactionSumma = 0;
    qint32 TransactionPaymentType = 0;
    qint32 TransactionSelectedDeviceIndex = -1;
    // Terminal-initiated hand-over.
    qint32 StateSendToPost = 0;
    qint32 IdForPost = 0;
    qint32 SummaForPost = 0;

    // Request schedule.
    TDateTime TimePriceChecking = 0;
    TDateTime TimeOptionsReq = 0;

    quint8 ControlNumber = 0;
    // Status, money counter (0x85) and acceptor counter (0x8A) replies
    // decoded so far.
    quint32 StatusReplies = 0;
    quint32 CounterReplies = 0;
    quint32 AcceptorCounterReplies = 0;
    QTimer TimerSumma;

signals:
    // The frame's state was refreshed; the tile redraws itself.
    void StateShown();

private:
    struct TLateCredit {
        bool Active = false;
        TRFIDCard Card;
        quint32 SummaNewAdd = 0;
        quint32 SummaBefore = 0;
        quint32 SummaCardNew = 0;
    };

    bool Queue(const QByteArray& AData, quint8 APriority, int AFillerBytes = 0);
    bool Refuse(const QString& AReason);
    bool SetPrice(quint8 ACode, int APrice, bool AWide);
    TDateTime Now() const;
    qint64 MsSince(TDateTime AWhen) const;
    void UpdateConfigRecord(const std::function<void(TExchDeviceData&)>& AChange);
    // Runs `AWork` on the main thread after the current handling returned.
    void Defer(std::function<void()> AWork);
    void RunDeferred();

    bool RxStatus(const quint8* AData, int ALen, int AOkPos);
    void CheckPrices();
    void CheckSettings();
    void HoperBookkeeping();
    void DispensingReport(QString& AStateText);
    void AddLog(int AEventType, const QString& AMemo, int AParam1, int AParam2);

    // The operator's cash in flight (exch_in_flight.cpp).
    bool BeginCash(int AOper, qint32 ASumma, int AControl, int ATarget = -1);
    void CashAcknowledged(const quint8* ACommand, int ALen);
    void CheckCashInFlight();
    void BookCash(qint64 APaid);
    void DropCash();
    TCommandInFlight<TFrameExtDevice>::TSteps CashSteps();

    void CardCreditConfirmed();
    void BookCardCredit(const TRFIDCard& ACard, quint32 AAdd, quint32 ABefore, quint32 ANew,
                        bool ALate);
    // The terminal gave its sum up for the hand-over in flight (`APaid` by
    // its count of returns, -1 unknown): the target takes it over as its own
    // credit in flight. Tried again at the next refresh while it cannot.
    void PassHandOver(qint64 APaid);
    // The terminal did not give its sum up: the hand-over is over, the money
    // stays on the terminal.
    void DropHandOver();
    void EndHandOver();
    void ClearCardCreditFields();
    QString ItemName() const;
    static QString LogTime();

    TExchDataSink* FSink = nullptr;
    TExchTargetDirectory* FTargets = nullptr;
    std::vector<std::function<void()>> FDeferred;
    bool FDeferredPosted = false;
    bool FCheckPosted = false;
    bool FCreditAcked = false;
    // The terminal's count of returns, kept fresh while no cash is in flight
    // so that a pay-out goes out with a count to compare with. From version
    // 76 on the terminal reports its money counters in one 0x85 reply.
    TReturnCounter<TFrameExtDevice> FReturnCounter{*this, 76};
    // The operator's cash in flight (the terminal's control number takes
    // the whole control byte).
    TCommandInFlight<TFrameExtDevice> FCommand{*this, FReturnCounter, 0xFF, CashSteps()};
    TLateCredit FLateCredit;
    THandOverOrigin FHandOverOrigin = THandOverOrigin::Terminal;
};
