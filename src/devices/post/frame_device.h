#pragma once

#include "bus/frame_template.h"
#include "data/device_data.h"
#include "devices/post/post_hooks.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

class TPostDataSink;

// A wash post on the bus: the commands the station sends it, the requests it
// is polled with, the decoding of its replies and the state it reports. The
// frame draws nothing: its tile listens to `StateShown`.
//
// Settings come in pairs: `DeviceConfig` holds what the station wants the
// post to have (its configuration record), the Dev-named fields hold what
// the post last reported. A reported setting that differs is sent again,
// but only once the station has run for more than a minute.
//
// The link thread reads `IsService`, `IsOptions` and the request fields in
// `GetNextRequest`: change them while holding `Mutex()`.
class TFrameDevice : public TFrameTemplate {
    Q_OBJECT

public:
    static constexpr qint32 kStateOnline = 0x1;
    static constexpr qint32 kStateCode255 = 0x2;
    static constexpr qint32 kStateError = 0x8;
    static constexpr qint32 kStateTest = 0x800;
    static constexpr int kPriceCount = 18;
    static constexpr int kMaxTextLen = 200;
    static constexpr int kOutPorts = 6;
    static constexpr qint32 kMax16 = 0xFFFF;
    // From this firmware on the post reports its money counters in one
    // 0x85 reply; older posts report 16-bit acceptor counters (0x8A).
    static constexpr int kCountersVersion = 100;

    TFrameDevice(qint32 AId, quint8 ANetAddr, QObject* AOwner = nullptr);

    // Copies the post's record of the configuration into `DeviceConfig`.
    void LoadDeviceConfig();

    // Where the database steps go; may stay unset.
    void SetDataSink(TPostDataSink* ASink) { FSink = ASink; }
    TPostHooks Hooks;

    // Start time of the station program; settings are repaired only after
    // it has run for more than `kRepairDelayMs`.
    static constexpr qint64 kRepairDelayMs = 60000;
    static void SetProgramStartTime(TDateTime AStart);
    static TDateTime ProgramStartTime();

    // TFrameTemplate
    int GetNextRequest(quint8* ABuffer, int ACapacity) override;
    void RxData() override;
    void ShowState() override;
    void SetState(qint32 ANewState) override;
    void SendCommand(quint8 ACmd, quint8 APriority) override;
    void NewCheckProduce() override;

    // Senders. Each returns true when the command was queued; a value that
    // does not fit the command refuses it (see `LastError`).
    bool SendCommandString(const quint8* APData, int ADataLen, quint8 APriority, bool ANoRetry);
    bool SendOutCommand(int APort, int ATime);
    bool SendPayBlockCommand(quint8 AEnableMask);
    bool SendIsAutoReadCommand(quint8 ASuccess);
    bool SendBeznalPaymentCommand(qint32 ASumma);
    bool SendRobotProgram(int AProgram);
    bool SendClearSummaFlag();
    bool SendStatReq(quint8 APriority);
    bool SendCommandStatisticReset();
    bool SendVersion(quint8 AVersion, quint8 APriority);
    bool SetColors();
    bool SendInverterConfig();
    bool SendMDBSetup(quint8 ASetup, quint8 APriority);
    bool SendValutaDotPos(quint8 ADotPos, quint8 APriority);
    bool SendDeviceFont();
    bool SendShowBalance();
    bool SendMeasU(int AMeasU, quint8 APriority);
    bool SetTime(TDateTime ATime, quint8 APriority);
    bool SetAdText(const QString& AAdText, bool AIsData, quint8 APriority);
    bool SetConfigNasosPena(int APower, int AType, bool AIsDozatron, bool AIsData,
                            quint8 APriority);
    bool SetConfigNasosVosk(int APower, int AType, bool AIsDozatron, bool AIsData,
                            quint8 APriority);
    bool SetConfigNasos3(int APower, int AType, bool AIsDozatron, bool AIsData, quint8 APriority);
    bool SetPrices();
    bool SetTimePrice(int APrice, bool AIsData, quint8 APriority);
    bool SetTicketPrice(int APrice, bool AIsData, quint8 APriority);
    bool SetPaperPrice(int APrice, bool AIsData, quint8 APriority);
    bool SetMoneyPrice(int APrice, bool AIsData, quint8 APriority);
    bool SendProgram(int AProgram);
    void SetAlarm();
    void SetTestMode(bool AMode);
    // A return with an amount (to a card, or the robot's order taken off
    // the post). `ASendOnce`: no repeat after a lost answer, which would
    // hand over money a customer put in since; the post's count of returns
    // settles a lost one.
    bool SendReturnSumma(qint32 ASumma, quint8 APriority, bool ASendOnce = false);
    // The operator's pay-out: the return command without an amount, sent
    // once. The post pays out all it holds, so a copy sent again after a
    // lost answer would pay out what a new customer put in meanwhile.
    void SendPayOut(quint8 APriority);
    bool SendSumma(qint32 ASumma, bool ACanCash, bool ANeedPrintCheck, quint8 APriority);
    // Whether `SendSumma` would queue this amount now (it fits the command
    // and the ring has room); the reason in `LastError` when not. Money is
    // booked only after this check.
    bool CanSendSumma(qint32 ASumma);
    bool SendSummaNull(quint8 AControl);
    // The amount command once more with the control number it had.
    bool SendSummaAgain(qint32 ASumma, quint8 AControl, quint8 APriority);
    // The next amount command follows the control number `ALast` sent
    // before a restart, so that the post never takes it for a repeat.
    void ContinueControlNumber(int ALast);
    bool SendCommandReset();
    bool SendRFIDCardSumma(qint32 ASumma, int AFlag, quint8 APriority);
    bool SendRobotBonus(int AIndex, quint8 APriority);
    bool SendPrintParam(quint8 AParam, quint8 APriority);
    bool SendBtnLightMode();
    bool SendLightOffConfig();
    bool SendBtnLightSpeed();
    bool SetPortBit(int ANumber, int AFunction, bool AIsData, quint8 APriority);
    bool SetCaptionText(const QString& AText, int AFunction, bool AIsData, quint8 APriority);
    bool SendDontUsePriority(quint8 ADontUse);
    bool SendStateNewSetup(int AState, quint8 APriority);
    bool SendCommandSetLightBoxTime();
    bool SendDeviceConfig();
    bool SendDeviceBonus();
    bool SendClimatConfig();
    bool SendDeviceDisplayControl();
    bool SendNewAddr(quint8 ANewAddr, quint8 APriority);
    bool SendValuta(int AValuta, const QString& AValutaCode, quint8 APriority);
    bool SendCheckReq(quint8 ACheckN, quint8 APriority);
    bool SendScreenType();
    bool SendMDB();
    bool SendMDBSumma();
    bool SendMDBEquipmentOffConfig();
    bool SendMDBSelectSumma();
    bool SendRealTimeClock();
    bool SendMDBSummaDec();
    bool SendSlaveSpeed(quint8 ASpeed, quint8 APriority);
    bool SendInvertorSpeed(quint8 ASpeed, quint8 APriority);

    // Operations of the tile.
    void RequestIdentification();
    // Switches the post off (or on) in the program and saves the configuration.
    void CheckBoxNotUseDevClick(bool AChecked);
    void SetSelected(bool ASelected);
    bool CheckBeznalPayment() const;
    qint32 GetRobotProgramPrice(int AProgram) const;
    QString GetRobotProgramCaption(int AProgram) const;

    QString GetStateStr(qint32 AState) const;
    // The car plate of the post: the one typed or given by the local HTTP
    // interface, else the one the video service read.
    QString GetAutoNumber() const;
    // Chooses the bonus set in force for the time of day (three hour bands).
    void UpdateBonusTime();
    // Writes the text with the post's number and address to the link log.
    void AddToLog(const QString& AStr) const;

    // Why the last sender refused its command; empty after a queued one.
    QString LastError;

    // Wanted settings, from the configuration record.
    TDeviceData DeviceConfig;
    // The bonus percentages in force.
    quint16 ConfigBonusRFID = 0;
    quint16 ConfigBonusTicket = 0;
    quint16 ConfigBonusPaper = 0;
    quint16 ConfigBonusMoney = 0;
    quint8 ControlNumber = 2;
    quint8 ControlNumberLast = 0;
    // A money command of the post is in flight: no other amount goes to the
    // post until it is settled (a repeat of it must stay a repeat).
    bool MoneyInFlight = false;

    // Program state.
    quint8 StateCodeSlaveLast = 0;
    TDateTime TimeChangeMasterSlaveState = 0;
    qint32 LastState = 0;
    TDateTime TimeLastState = 0;
    qint32 SummaLastState = 0;
    bool IsSelected = false;
    bool IsService = false;
    bool IsOptions = false;
    bool IsAlarm = false;
    bool IsTest = false;
    TDateTime TimeTestStart = 0;
    bool IsDataLoading = false;
    QString AutoNumberManual;
    QString AutoNumber;
    QString LastAutoNumber;

    // Money.
    qint32 Summa = 0;
    qint32 SummaDevice = 0;
    qint32 SummaBonus = 0;
    qint32 OldSumma = 0;
    qint64 SummaCleared = 0;
    qint64 SummaNoneCleared = 0;
    TDateTime TimeUpdateSummaCleared = 0;
    TDateTime TimeUpdateSummaNoneCleared = 0;
    TDateTime TimeRequestSummaCleared = 0;
    TDateTime TimeRequestSummaNoneCleared = 0;
    qint32 SummaBeforePayment = 0;
    qint32 SummaNeedPayment = 0;
    qint32 PaymentType = 0;

    // Card and transaction fields the payments use.
    quint32 CardNumber = 0;
    quint32 SourceCardNumber = 0;
    quint32 ProducedCardNumber = 0;
    qint32 CardBonusSumma = 0;
    qint32 SummaBonusCardAdd = 0;
    qint32 SummaBonusCardAddAll = 0;
    bool IsWaitingReturn = false;
    qint32 LastPriceUsed = 0;
    qint32 LastProgramUsed = 0;
    // Set until the reader is first seen empty: a card lying on it since
    // the start is not acted on.
    bool IsInitRFIDCard = true;
    TDateTime TimeRx53 = 0;
    // Status replies decoded so far.
    quint32 StatusReplies = 0;
    bool IsNeedShowRFIDCard = false;
    TDateTime TimeShowRFIDCard = 0;
    // The card the tile's card label shows: the one read last.
    quint32 CardLabelNumber = 0;
    qint32 TransactionState = 0;
    qint32 SummaNeedAfterTransaction = -1;
    qint32 IsCheckSet = 0;

    // Counters.
    quint32 CounterSummaNoneCleared = 0;
    quint32 CounterSummaCleared = 0;
    quint32 CounterSummaMoney = 0;
    quint32 CounterSummaTickets = 0;
    quint32 CounterSummaPaper = 0;
    quint32 CounterSummaComputer = 0;
    quint32 CounterSummaComputerReturn = 0;
    quint32 CounterSummaRFID = 0;
    quint32 CounterSummaRFIDReturn = 0;
    quint32 CounterSummaWater = 0;
    TDateTime TimeUpdateCounter = 0;
    quint16 DevMoneyCounter = 0;
    quint16 DevTicketCounter = 0;
    quint16 DevPaperCounter = 0;
    quint16 DevCreditCounter = 0;
    quint16 DevReturnCounter = 0;
    TDateTime TimeUpdateCounters = 0;
    // Money counter (0x85) and acceptor counter (0x8A) replies decoded so far.
    quint32 CounterReplies = 0;
    quint32 AcceptorCounterReplies = 0;
    std::array<quint32, 16> DevStatistic{};
    std::array<quint32, 8> DevDebugInfo{};
    std::array<quint8, 17> Ports{};
    quint32 DevMotoHours = 0;
    bool IsMotoRequested = false;
    quint32 DevCarCount = 0;
    quint32 DevCarAllCount = 0;
    bool IsDevCarRequested = false;

    // Sensors.
    quint8 DevWaterRashod = 0;
    quint8 DevHighPress = 0;
    qint8 WaterTemper = 0;
    qint8 AirTemper = 0;
    quint32 WaterCounter = 0;
    quint16 DevFlowLiters = 0;
    bool EngineState = false;
    bool WaterRunning = false;
    bool DevWinterMode = false;
    quint8 DevTestMode = 0;
    quint8 DevPayment = 0;
    quint8 DeviceInitResult = 0;
    quint8 RFIDCardState = 0;
    quint16 ErrorCode = 0;
    quint8 InverterError = 0;

    // Identification.
    quint8 DevDeviceType = 0;
    quint8 VersionVedomiy = 0;
    QString SerialVersionString;
    QString SerialNumberString;
    bool IsRxVersion = false;
    bool IsRxSerialNumber = false;
    quint8 DevIsRobot = 0;
    quint8 DevIsRobotBusy = 0;
    quint8 DevReqMode = 0;
    bool NeedFreeRobot = false;
    TDateTime TimeBusyRobot = 0;

    // Reported settings.
    // Reported prices in the order cold water, warm water, foam under
    // pressure, foam, wax, osmosis, air, vacuum, states 9..14, time, ticket,
    // paper, money.
    std::array<quint16, kPriceCount> DevPrices{};
    quint8 DevPowerPena = 0;
    quint8 DevTypePena = 0;
    quint8 DevPowerVosk = 0;
    quint8 DevTypeVosk = 0;
    quint8 DevPowerNasos3 = 0;
    quint8 DevTypeNasos3 = 0;
    quint8 DevPowerNasos4 = 0;
    quint8 DevTypeNasos4 = 0;
    quint8 DevPowerNasos5 = 0;
    quint8 DevTypeNasos5 = 0;
    quint8 DevDisplayType = 0;
    quint8 DevDisplayClock = 0;
    quint8 DevDisplayTemper = 0;
    quint8 DevResetPressTime = 0;
    quint8 DevRazgon = 0;
    quint8 DevTormoz = 0;
    quint8 DevWaitCredit = 0;
    quint8 DevCreditNotWorked = 0;
    quint8 DevPaperpriem = 0;
    quint8 DevTicketpriem = 0;
    quint8 DevMoneypriem = 0;
    quint8 DevReturnBalance = 0;
    quint16 DevFreePauseTime = 0;
    quint16 DevFreeCreditTime = 0;
    quint8 DevDisplayControl = 0;
    quint8 DevDisplayBright = 0;
    quint8 DevClimatTemperOn = 0;
    quint8 DevClimatTemperOff = 0;
    quint8 DevBonusRFID = 0;
    quint8 DevBonusTicket = 0;
    quint8 DevBonusPaper = 0;
    quint8 DevBonusMoney = 0;
    quint8 DevBtnLightMode = 0;
    quint8 DevTimeLightOff = 0;
    quint8 DevBtnLightSpeed = 0;
    std::array<quint8, 15> DevInverterPower{};
    quint8 DevInverterAddress = 0;
    quint8 DevInverterType = 0;
    quint8 DevMDB = 0;
    quint8 DevValuta = 0;
    quint16 DevMDBSumma = 0;
    quint8 DevMDBPulseOff = 0;
    quint8 DevMDBSelectSumma = 0;
    quint8 DevScreenType = 0;
    quint8 DevTimeType = 0;
    quint8 DevSlaveSpeed = 0;
    quint8 DevInvertorSpeed = 0;
    quint8 DevValutaDotPos = 0;
    quint16 DevMDBSummaDec = 0;
    quint8 DevMDBMulti1 = 0;
    quint8 DevMDBMulti2 = 0;
    quint16 DevMeasU = 0;
    double DevMeasUFloat = 0;
    double CalcMeasUFloat = 0;
    quint8 DevLightBoxTimeOff = 0;
    quint8 DevLightBoxTimeOn = 0;
    quint8 DevDontUseBroadcastPriority = 0;
    quint8 DevMDBKupurType = 0;
    quint8 DevMDBKupurRazmenCount = 0;
    quint16 DevMDBKupurCount = 0;
    quint8 DevMDBSetup = 0;
    quint8 MDBPOSMux = 0;
    quint8 MDBPOSDot = 0;
    quint16 MDBKupurMux = 0;
    quint8 MDBKupurDot = 0;
    bool IsMDBPOSActive = false;
    bool IsMDBKupurActive = false;
    quint8 MDBParamsRx = 0;

    // Request schedule.
    quint8 FReqDataStep = 0;
    TDateTime LastTimeReqStatistic = 0;
    TDateTime TimePriceChecking = 0;
    TDateTime TimeTemperReq = 0;
    TDateTime TimeSummaClearReq = 0;

    // Terminal capture of one reply (armed by the setup dialog).
    qint32 TerminalState = 0;

    // Output timers of robot and barrier posts: seconds and start time.
    struct TOutPortState {
        qint32 Seconds = 0;
        TDateTime Start = 0;
    };
    std::array<TOutPortState, kOutPorts> OutPortState{};

signals:
    // The frame's state was refreshed; the tile redraws itself.
    void StateShown();
    // The post acknowledged the command at the head of the ring: `ASent` is
    // that command as it was queued (address, code, data). Emitted while the
    // reply is handled: receivers that write elsewhere connect queued.
    void CommandAcknowledged(const QByteArray& ASent);

private:
    bool Queue(const QByteArray& AData, quint8 APriority, bool AIsData = false,
               bool ANoRetry = false);
    bool Refuse(const QString& AReason);
    bool SetNasos(quint8 ACode, int APower, int AType, bool AIsDozatron, bool AIsData,
                  quint8 APriority);
    bool SetSinglePrice(quint8 ACode, int APrice, bool AIsData, quint8 APriority);
    bool CanRepair() const;
    TDateTime Now() const;
    void UpdateConfigRecord(const std::function<void(TDeviceData&)>& AChange);

    // Reply decoders; `AData` points at d0, `ALen` bytes follow it.
    bool RxInfo(const quint8* AData, int ALen);
    void RxStatus(const quint8* AData, int ALen);
    void RxPrices(const quint8* AData, int ALen);
    void RxPumps(const quint8* AData, int ALen);
    void RxBehaviour(const quint8* AData, int ALen);
    void RxAcceptorCounters(const quint8* AData);
    void LogStateChange(qint32 APrevSumma);
    // Sends the balance of the card at the reader to the post: the one shown
    // last while neither the card nor any balance changed, else a fresh one
    // looked up off the main thread.
    void ShowCardBalance();

    TPostDataSink* FSink = nullptr;
    // The balance last looked up, for which card and at which state of the
    // card balances; a lookup on its way.
    quint32 FBalanceCard = 0;
    quint64 FBalanceGeneration = 0;
    qint32 FBalance = 0;
    bool FBalanceKnown = false;
    bool FBalanceLookupPending = false;
};

// Default captions of the programs 0..15.
QString PostProgramDefaultCaption(int AProgram);
// `State` bit of program 0..15 (0 for other codes).
qint32 PostProgramStateBit(int AProgram);
// Tile caption by the reported device type (none for unknown types).
QString PostDeviceTypeCaption(int ADeviceType);
