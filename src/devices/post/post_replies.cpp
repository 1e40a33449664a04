// Decoding of the replies of a wash post.
#include "bus/packet.h"
#include "data/config.h"
#include "data/dos_date_time.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_data_sink.h"

#include <QDateTime>
#include <cstring>

namespace {

constexpr qint64 kAdditionWarning = 6000;
// A card read as 0 this soon after a real reading keeps that reading's time.
constexpr double kCardZeroKeepMs = 6000;

using bus::Long;
using bus::Word;

// Code of the program that ended, as the remote service counts them.
int ServerProgramCode(qint32 AState) {
    // The whole table is walked and a later match replaces an earlier one, so with several program
    // bits set the last row wins. A state with just the bit of program 3 gives 13, and a state
    // with none of these bits gives 0.
    static const struct {
        int Program;
        int Code;
    } kCodes[] = {{0, 21}, {1, 5}, {2, 4}, {3, 13}, {4, 2}, {5, 6}, {6, 7}, {7, 14}, {8, 10}};
    int code = 0;
    for (const auto& item : kCodes) {
        if (AState & PostProgramStateBit(item.Program)) {
            code = item.Code;
        }
    }
    return code;
}

// The currency number the post keeps for the configured currency.
int ValutaNumber(int AValuta) {
    // The result is compared with the single byte the post reports, so it has to fit one: 8
    // becomes 200, 9 becomes 222, and other values keep their low byte, so 300 would become 44.
    if (AValuta < 1) {
        return 0;
    }
    if (AValuta == 8) {
        return 200;
    }
    if (AValuta == 9) {
        return 222;
    }
    return AValuta & 0xFF;
}

// Codes that RxData answers in its default branch, where the reply is just "Ok" at the start of
// the data. A code that is neither here nor a case of its own leaves ok false, so its command is
// not taken as acknowledged. A reply that carries data needs its own case.
bool IsAcknowledgedCommand(quint8 ACode) {
    switch (ACode) {
    case 0x2B:
    case 0x2D: // statistics reset
    case 0x2E:
    case 0x2F:
    case 0x30:
    case 0x31:
    case 0x33:
    case 0x41:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x51:
    case 0x52:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x6E:
    case 0x80:
    case 0x81:
    case 0x84:
    case 0x8B:
    case 0x8E:
    case 0x99:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0xC4:
    case 0xD6: // new bus address
    case 0xDB:
    case 0xE9:
    case 0xF4:
    case 0xF6:
    case 0xFF:
        return true;
    default:
        return (ACode >= 0x5D && ACode <= 0x60) || (ACode >= 0x70 && ACode <= 0x7F) ||
               (ACode >= 0xA0 && ACode <= 0xBF) || (ACode >= 0xD0 && ACode <= 0xD3) ||
               (ACode >= 0xED && ACode <= 0xF0);
    }
}

} // namespace

// Decodes one received frame under the frame lock: the code picks the expected layout, ok records
// whether the frame matched it, and at the end the command at the head of the send queue is
// acknowledged if it has the same code. Hooks called from here run with the lock held and must
// return quickly.
void TFrameDevice::RxData() {
    std::lock_guard lock(Mutex());
    // Four bytes is a frame without data: two in front and the two of the CRC. The upper bound
    // keeps the reads and the terminal copy inside the buffer.
    if (CountRx < 4 || CountRx > kRxBufferSize) {
        return;
    }
    const quint8 code = BufferRx[1];
    const quint8* d = BufferRx + 2;
    // Data bytes in front of the CRC; "Ok" must lie inside them.
    const int len = CountRx - 4;
    // Finding "Ok" at a fixed place also proves the length of the data in front of it. okAt(16)
    // needs at least 18 data bytes, a frame of 22, so the branch may read d[0] to d[15] without
    // another check.
    const auto okAt = [&](int APos) {
        return APos >= 0 && APos + 1 < len && d[APos] == 0x4F && d[APos + 1] == 0x6B;
    };
    const TDateTime now = Now();
    bool ok = false;

    switch (code) {
    case 0x21:
        ok = RxInfo(d, len);
        break;
    case 0x22:
        // The assignment inside the condition is intended here and in the cases below: ok is
        // needed again after the switch.
        if ((ok = okAt(16))) {
            DevDebugInfo = {d[0],        d[1],        d[2],        d[3],
                            Word(d + 4), Word(d + 6), Long(d + 8), Long(d + 12)};
        }
        break;
    case 0x26:
        if ((ok = okAt(9))) {
            MDBPOSMux = d[4];
            MDBPOSDot = d[5];
            IsMDBPOSActive = d[8] != 1;
            // Bit 1 stands for this reply and bit 2 for the 0x27 one, so a value of 3 means both
            // sets of parameters have arrived.
            MDBParamsRx |= 1;
        }
        break;
    case 0x27:
        if ((ok = okAt(29))) {
            MDBKupurMux = Word(d + 3);
            MDBKupurDot = d[5];
            IsMDBKupurActive = d[28] != 1;
            MDBParamsRx |= 2;
        }
        break;
    case 0x29:
        if ((ok = okAt(25))) {
            SerialVersionString = QString::fromLatin1(reinterpret_cast<const char*>(d), 14);
            // Rebuilt from its prefix on each reply, because the loop appends the nine bytes 16 to
            // 24 as hex.
            SerialNumberString = "sn: ";
            for (int i = 16; i <= 24; ++i) {
                SerialNumberString += bus::Hex2(d[i]);
            }
            IsRxSerialNumber = true;
        }
        break;
    case 0x2C:
        if ((ok = okAt(64))) {
            // "Ok" at 64 leaves room for sixteen 32-bit values, so DevStatistic must not grow
            // beyond 16 entries.
            for (size_t i = 0; i < DevStatistic.size(); ++i) {
                DevStatistic[i] = Long(d + 4 * i);
            }
        }
        break;
    case 0x32:
        if ((ok = okAt(16))) {
            std::memcpy(DevInverterPower.data(), d, DevInverterPower.size());
            DevInverterAddress = d[15];
        }
        break;
    case 0x34:
        if ((ok = okAt(1))) {
            DevInverterType = d[0];
        }
        break;
    case 0x4A:
        if ((ok = okAt(1))) {
            DevBroadcastCommandCode = d[0];
            IsBroadcastRequested = true;
            TimeBroadcastTime = now;
            AddToLog("DevBroadcastCommandCode: " + bus::Hex2(d[0]));
        }
        break;
    case 0x4C:
        if ((ok = okAt(17))) {
            std::memcpy(Ports.data(), d, 17);
        }
        break;
    case 0x4D:
        if ((ok = okAt(5))) {
            DevMDBKupurType = d[0];
            DevMDBKupurRazmenCount = d[1];
            DevMDBKupurCount = Word(d + 2);
            DevMDBSetup = d[4];
        }
        break;
    case 0x50: {
        // The position follows the frame length: "Ok" at 11 means 11 data bytes, 2 for "Ok" and 4
        // around them, 17 in all, while a 16-byte frame has it at 10. RxStatus gets the position
        // too, so that it does not read "Ok" as data.
        const int okPos = Config->DevVersion == 0 ? 13 : (CountRx >= 17 ? 11 : 10);
        if ((ok = okAt(okPos))) {
            RxStatus(d, okPos);
        }
        break;
    }
    case 0x53:
        if ((ok = okAt(4))) {
            // The card number is the low 24 bits: 0x01ABCDEF becomes 0xABCDEF.
            CardNumber = Long(d) & 0xFFFFFF;
            AddToLog("53 card: " + QString::number(CardNumber) + " [9000]");
            if (CardNumber != 0) {
                CardLabelNumber = CardNumber;
                TimeShowRFIDCard = now;
                TimeRx53 = now;
            } else if ((now - TimeRx53) * date_time::kMsPerDay < kCardZeroKeepMs) {
                // The reader lost the card for a moment.
                AddToLog("53 card: " + QString::number(CardNumber) + " [9001]");
            } else {
                // More than kCardZeroKeepMs after the last real reading the card counts as gone
                // and its time is cleared.
                TimeRx53 = 0;
                AddToLog("53 card: " + QString::number(CardNumber) + " [9002]");
            }
            // The flag makes one reading be noted without acting on it. Otherwise step 2 asks for
            // a fresh status, and RxStatus starts ProduceRFIDCard when that arrives, so the card
            // is handled against the current balance.
            if (IsInitRFIDCard) {
                IsInitRFIDCard = false;
                AddToLog("53 card: " + QString::number(CardNumber) + " [9003]");
            } else {
                StepBroadcastRx = 2;
                SendCommand(0x50, 1);
                AddToLog("53 card: " + QString::number(CardNumber) + " [9004]");
            }
        }
        break;
    case 0x61:
        if ((ok = okAt(8))) {
            // Refreshes the first seven bytes of Ports; the rest keep what the 0x4C reply stored.
            std::memcpy(Ports.data(), d, 7);
        }
        break;
    case 0x62: {
        const int version = DevVersion.load();
        // Before version 53 the 18 prices take one byte each. From 53 the first 14 take two, 28 +
        // 4 = 32, and with all of them at two bytes the "Ok" is at 36. A version of 67 or above
        // may still answer in the 32-byte form, so the longer one is used when its "Ok" is really
        // there.
        int okPos = version < 53 ? 18 : 32;
        if (version >= 67 && okAt(36)) {
            okPos = 36;
        }
        if ((ok = okAt(okPos))) {
            RxPrices(d, okPos);
        }
        break;
    }
    case 0x63:
        // A board of version 5 reports five pumps with two bytes each, the others three.
        if ((ok = okAt(DevBoardVersion.load() == 5 ? 10 : 6))) {
            RxPumps(d, len);
        }
        break;
    case 0x64:
        // Three lengths are accepted, and RxBehaviour tells from CountRx which optional fields are
        // present.
        if ((ok = okAt(12) || okAt(16) || okAt(18))) {
            RxBehaviour(d, len);
        }
        break;
    case 0x65:
        if ((ok = okAt(2))) {
            DevClimatTemperOn = d[0];
            DevClimatTemperOff = d[1];
            // The settings are cut to a byte before comparing. A setting that does not fit would
            // otherwise differ at each reply and be sent again and again.
            if ((DevClimatTemperOn != quint8(DeviceConfig.ConfigClimatTemperOn) ||
                 DevClimatTemperOff != quint8(DeviceConfig.ConfigClimatTemperOff)) &&
                CanRepair()) {
                SendClimatConfig();
            }
        }
        break;
    case 0x82:
        if ((ok = okAt(4))) {
            SummaNoneCleared = Long(d);
            TimeUpdateSummaNoneCleared = now;
        }
        break;
    case 0x83: {
        const bool withFlow = DevVersion.load() >= 61;
        if ((ok = okAt(withFlow ? 6 : 4))) {
            SummaCleared = Long(d);
            TimeUpdateSummaCleared = now;
            // 0xFFFF stands for "no flow reading" on versions whose reply ends after the amount.
            DevFlowLiters = withFlow ? Word(d + 4) : 0xFFFF;
        }
        break;
    }
    case 0x85:
        if ((ok = okAt(38))) {
            TimeUpdateCounter = now;
            // The order is that of the fields in the reply, four bytes each, so rows must not be
            // moved or inserted. Nine of them fill 36 bytes, the water counter takes the next two,
            // and "Ok" follows at 38.
            quint32* const counters[] = {
                &CounterSummaNoneCleared,    &CounterSummaCleared, &CounterSummaMoney,
                &CounterSummaTickets,        &CounterSummaPaper,   &CounterSummaComputer,
                &CounterSummaComputerReturn, &CounterSummaRFID,    &CounterSummaRFIDReturn};
            for (size_t i = 0; i < std::size(counters); ++i) {
                *counters[i] = Long(d + 4 * i);
            }
            CounterSummaWater = Word(d + 36);
            ++CounterReplies;
        }
        break;
    case 0x86:
        if ((ok = okAt(4))) {
            DevMotoHours = Long(d);
            IsMotoRequested = true;
        }
        break;
    case 0x87:
        if ((ok = okAt(6))) {
            WaterCounter = Long(d);
            // Temperatures are signed bytes: 0xFB is -5.
            WaterTemper = qint8(d[4]);
            AirTemper = qint8(d[5]);
        }
        break;
    case 0x8A:
        if ((ok = okAt(10))) {
            RxAcceptorCounters(d);
        }
        break;
    case 0x8C:
        if ((ok = okAt(4))) {
            DevBonusRFID = d[0];
            DevBonusTicket = d[1];
            DevBonusPaper = d[2];
            DevBonusMoney = d[3];
            // The post keeps one byte per percentage.
            if ((DevBonusRFID != quint8(ConfigBonusRFID) ||
                 DevBonusTicket != quint8(ConfigBonusTicket) ||
                 DevBonusPaper != quint8(ConfigBonusPaper) ||
                 DevBonusMoney != quint8(ConfigBonusMoney)) &&
                CanRepair()) {
                SendDeviceBonus();
            }
        }
        break;
    case 0x9B:
        if ((ok = okAt(1))) {
            DevBtnLightMode = d[0];
        }
        break;
    case 0x9D:
        if ((ok = okAt(1))) {
            DevTimeLightOff = d[0];
        }
        break;
    case 0x9F:
        if ((ok = okAt(1))) {
            DevBtnLightSpeed = d[0];
        }
        break;
    case 0xC1:
        if ((ok = okAt(8))) {
            DevCarCount = Long(d);
            DevCarAllCount = Long(d + 4);
            IsDevCarRequested = true;
        }
        break;
    case 0xE6:
        // A six-byte frame is the bare "Ok" to a receipt command, while the longer one carries
        // number and amount and goes to CheckReply. There ok is set before the hook is tested, so
        // the reply is accepted even when no hook is installed.
        if (CountRx == 6 && okAt(0)) {
            ok = true;
        } else if ((ok = okAt(3)) && Hooks.CheckReply) {
            Hooks.CheckReply(d, 3);
        }
        break;
    default:
        if (code >= 0x21 && IsAcknowledgedCommand(code) && (ok = okAt(0))) {
            if (code == 0x80) {
                // The balance is cleared at once, without waiting for the next status.
                Summa = 0;
            } else if (code == 0x2B) {
                StepBroadcastRx = 10;
            }
        }
        break;
    }

    // The terminal gets the raw frame whether or not it could be decoded. State 1 waits for a
    // frame and 2 marks it as taken, so later frames do not overwrite it.
    if (TerminalState == 1) {
        AddToLog("Terminal. ");
        std::memcpy(BufferTerminal, BufferRx, size_t(CountRx));
        CountTerminal = CountRx;
        TerminalState = 2;
    }
    AddToLog("Run Rx " + bus::Hex2(code));
    TimeLastCmdAnsw = now;
    // Worked out before AcceptAnswer, which may change the queue. The entry must be filled, be in
    // state 1 and carry the code of this reply; a late answer to another command does not
    // acknowledge it.
    const bool acceptHead = ok && BufferTx[StartTx].Len != 0 && BufferTx[StartTx].State == 1 &&
                            BufferTx[StartTx].Buf[1] == code;
    QByteArray acknowledged;
    if (acceptHead) {
        AddToLog("ClearTxBuf " + QString::number(StartTx));
        // A copy is kept for the signal below, because the queue entry may be reused after
        // AcceptAnswer. The hook runs before that call and can still read the entry itself.
        acknowledged =
            QByteArray(reinterpret_cast<const char*>(BufferTx[StartTx].Buf), BufferTx[StartTx].Len);
        if (Hooks.CommandAcknowledged) {
            Hooks.CommandAcknowledged(BufferTx[StartTx].Buf, BufferTx[StartTx].Len);
        }
    }
    AcceptAnswer(code, ok);
    if (acceptHead) {
        // The frame lock is still held here, so slots connected directly run under it.
        emit CommandAcknowledged(acknowledged);
    }
}

// Reads the post's identity. Firmware and board version stored here decide how later status,
// price, pump and cleared-sum replies are laid out, so those depend on this reply having come
// first.
bool TFrameDevice::RxInfo(const quint8* AData, int ALen) {
    if (CountRx == 4) {
        // The shortest answer comes from the first firmware.
        DevVersion = 1;
        IsRxVersion = true;
        return true;
    }
    // The "Ok" is checked at 31, behind the version byte at 30, so all the fixed offsets below lie
    // inside the data.
    if (!(ALen > 32 && AData[31] == 0x4F && AData[32] == 0x6B)) {
        return false;
    }
    const quint8* d = AData;
    const auto config = Config.Snapshot();
    DevMDB = d[0];
    DevValuta = d[1];
    // The comparison uses the post's numbering and the command takes the configured value: a
    // setting of 8 matches a reported 200.
    if (DevValuta != ValutaNumber(config->Valuta)) {
        SendValuta(config->Valuta, config->ValutaCode, 1);
    }
    DevMDBSumma = Word(d + 2);
    DevMDBPulseOff = d[4];
    DevMDBSelectSumma = d[5];
    DevScreenType = d[6];
    DevTimeType = d[7];
    DevSlaveSpeed = d[8];
    DevInvertorSpeed = d[9];
    DevValutaDotPos = d[10];
    VersionVedomiy = d[11];
    DevMDBSummaDec = Word(d + 13);
    DevMDBMulti1 = d[15];
    DevMDBMulti2 = d[16];
    DevBoardVersion = d[17];
    Logs().WriteLinkLog("BOARD VERSION: " + QString::number(d[17]));
    DevMeasU = Word(d + 21);
    DevLightBoxTimeOff = d[23];
    DevLightBoxTimeOn = d[24];
    DevDontUseBroadcastPriority = d[26];
    DevDeviceType = d[29];
    // Decides how RxStatus reads bytes 3 to 6 of the status.
    DevIsRobot = (DevDeviceType >= 4 && DevDeviceType <= 6) ? 1 : 0;
    DevVersion = d[30];
    // Tested before IsRxVersion is set, so the command goes out on the first full information
    // reply and not on the following ones while the flag stays set.
    if (!IsRxVersion && DevVersion.load() >= 53) {
        SendVersion(0x78, 0);
    }
    IsRxVersion = true;
    if (DevVersion.load() >= 100 &&
        DevDontUseBroadcastPriority != quint8(config->DontUseBroadcastPriority)) {
        SendDontUsePriority(quint8(config->DontUseBroadcastPriority));
    }
    return true;
}

// Takes over one status frame and starts what follows from it. The order matters: old values are
// saved first, then state, balance and flags are decoded, and the hooks come after that because
// they read the updated fields.
void TFrameDevice::RxStatus(const quint8* d, int AOkPos) {
    const TDateTime now = Now();
    const auto config = Config.Snapshot();
    TimeLastReqAnsw = now;
    ++StatusReplies;
    const quint8 prevTestMode = DevTestMode;
    const qint32 prevSumma = Summa;
    // Bytes from the "Ok" on are not data.
    const auto at = [&](int APos) -> quint8 { return APos < AOkPos ? d[APos] : 0; };

    StateCodeMaster = d[0];
    StateCodeSlave = d[1];
    if (StateCodeMaster != StateCodeSlave) {
        if (TimeChangeMasterSlaveState == 0) {
            // Keeps the moment the two codes began to differ; further differing replies do not
            // move it, and agreement resets it.
            TimeChangeMasterSlaveState = now;
        }
    } else {
        TimeChangeMasterSlaveState = 0;
    }
    // The state is rebuilt from nothing for each status, so the error flag added further down
    // cannot pile up from one reply to the next.
    State = kStateOnline | PostProgramStateBit(StateCodeSlave);
    if (StateCodeSlave == 255) {
        State |= kStateCode255;
    }
    // A zero here makes the station request the information reply again.
    if (d[2] == 0) {
        SendCommand(0x21, 0);
    }
    if (DevIsRobot == 1) {
        DevIsRobotBusy = d[3];
        DevReqMode = d[4];
        DevHighPress = d[5];
        if (d[6] == 1) {
            IsNeedShowRFIDCard = true;
        }
    } else {
        DevWaterRashod = d[3];
        DeviceInitResult = d[4];
        DevPayment = d[5];
        // The byte holds three flags: a value of 5 means engine on, winter mode off and water
        // running.
        EngineState = (d[6] & 0x1) != 0;
        DevWinterMode = (d[6] & 0x2) != 0;
        WaterRunning = (d[6] & 0x4) != 0;
    }

    int pos = 0;
    // Before version 76 the balance is a 16-bit word at 7, followed by a bonus word in the long
    // frame, so the flag byte is at 11 or 9. From 76 the balance takes four bytes, which puts the
    // flag byte at 11, and no bonus is reported.
    if (DevVersion.load() < 76) {
        Summa = Word(d + 7);
        if (config->DevVersion == 0 && CountRx > 18) {
            SummaBonus = Word(d + 9);
            pos = 11;
        } else {
            SummaBonus = 0;
            pos = 9;
        }
    } else {
        // The station's amounts are 32-bit signed; a larger report is kept at the limit.
        Summa = qint32(qMin<quint32>(Long(d + 7), 0x7FFFFFFF));
        SummaBonus = 0;
        pos = 11;
    }
    SummaDevice = Summa;
    // Done on the change to zero and not on each empty status; otherwise a card read while the
    // post is empty would be forgotten before it could be used.
    if (Summa == 0 && prevSumma != 0) {
        CardBonusSumma = 0;
        SummaBonusCardAdd = 0;
        SummaBonusCardAddAll = 0;
        CardNumber = 0;
        SourceCardNumber = 0;
        IsWaitingReturn = false;
        LastPriceUsed = 0;
        LastProgramUsed = 0;
    }

    RFIDCardState = at(pos);
    if ((RFIDCardState & 0x01) && config->UseRFID == 1) {
        // Step 0 means no card is being handled. The number is requested here, and the steps set
        // by the 0x53 reply keep later statuses from requesting it again.
        if (StepBroadcastRx == 0) {
            CardNumber = 0;
            SendCommand(0x53, 1);
        }
    } else {
        IsInitRFIDCard = false;
    }
    if (DeviceConfig.ConfigUseInverter > 0) {
        // The two top bits of the flag byte are taken as the inverter's error when one is
        // configured.
        InverterError = RFIDCardState & 0xC0;
    }
    if (RFIDCardState & 0x02) {
        NewCheckProduce();
    } else {
        // With no receipt waiting the count starts over, so the next one is treated as a first
        // request.
        IsCheckSet = 0;
    }
    if (RFIDCardState & 0x20) {
        State += kStateError;
        ErrorCode |= 0x200;
    } else {
        ErrorCode &= quint16(~0x200);
    }
    // Frames under 17 bytes have no test-mode byte, so mode 2 is derived from the test bit of the
    // state.
    if (CountRx < 17) {
        DevTestMode = (State & kStateTest) ? 2 : 0;
    } else {
        DevTestMode = at(pos + 1);
    }
    if (DevTestMode != prevTestMode && Hooks.LogTestMode) {
        Hooks.LogTestMode(DevTestMode);
    }

    // A falling balance alone logs nothing; a change of state or added money does.
    if (State != LastState || Summa > prevSumma) {
        LogStateChange(prevSumma);
    }
    // A running payment is confirmed by the balance reaching the expected sum exactly.
    if (Summa == SummaNeedAfterTransaction && TransactionState == 1 && Hooks.UpdateTransaction) {
        Hooks.UpdateTransaction(2);
    }
    if (DeviceConfig.DeviceType == 2 && Summa > 0 && DevReqMode >= 1 && DevReqMode <= 4 &&
        Hooks.RobotOrder) {
        Hooks.RobotOrder();
    }
    // Updated after LogStateChange, which reports the previous program from this field.
    StateCodeSlaveLast = StateCodeSlave;
    if ((State & kStateTest) && !IsTest) {
        IsTest = true;
        // The start time is set when the test begins; further test statuses leave it alone.
        TimeTestStart = now;
    }
    // Step 2 was set by the 0x53 reply. The hook comes at the end of the status so that it sees
    // the new balance, and step 3 keeps the next status from starting it again.
    if (StepBroadcastRx == 2) {
        if (Hooks.ProduceRFIDCard) {
            Hooks.ProduceRFIDCard(true);
        }
        StepBroadcastRx = 3;
    } else if (StepBroadcastRx == 5) {
        SendClearSummaFlag();
        StepBroadcastRx = 6;
    }
}

void TFrameDevice::LogStateChange(qint32 APrevSumma) {
    const TDateTime now = Now();
    // The subtraction is done in 64 bits so that it cannot overflow. A rise from 0 to 6000 warns,
    // to 5999 does not.
    if (qint64(Summa) - APrevSumma >= kAdditionWarning) {
        Logs().MakeWarningLinkLog("VERY MANY ADDITION!!!");
    }
    if (FSink) {
        FSink->AddLogDB(11,
                        "Состояние: " + GetStateStr(State) + " (было: " + GetStateStr(LastState) +
                            ") " + " Сумма: " + FormatMoney(Summa) +
                            " (было: " + FormatMoney(APrevSumma) + ")",
                        Id, DevPayment);
    }
    bool serverIdOk = false;
    const qint32 serverId = DeviceConfig.ConfigServerId.trimmed().toInt(&serverIdOk);
    // LastState is 0 until a first status has been logged, so no event is sent for a program the
    // station did not see. A mere rise of the balance changes no state and sends none either.
    if (State != LastState && LastState != 0 && Config->SendDataToServer >= 1 && serverIdOk &&
        Hooks.QueueServerEvent) {
        TPostServerEvent event;
        event.postId = serverId;
        event.operation = 2;
        event.functionId = StateCodeSlaveLast;
        event.data1 = 1;
        // The event describes the state that has just ended, so its code comes from LastState and
        // its time runs from TimeLastState to now.
        event.data2 = ServerProgramCode(LastState);
        event.globalId = DosDateTime(date_time::ToQDateTime(now));
        event.timeOn = TimeLastState;
        event.timeOff = now;
        Hooks.QueueServerEvent(event);
    }
    // These come last because the log text and the event above still need the old values.
    LastState = State;
    TimeLastState = now;
    SummaLastState = Summa;
}

void TFrameDevice::RxPrices(const quint8* d, int AOkPos) {
    const int version = DevVersion.load();
    const bool wide = version >= 53;
    const bool wideTail = AOkPos == 36;
    int pos = 0;
    for (int i = 0; i < kPriceCount; ++i) {
        // The width changes at index 14. In the 32-byte form price 13 is the word at byte 26, and
        // price 14 is the single byte at 28.
        const bool word = i < 14 ? wide : wideTail;
        DevPrices[size_t(i)] = word ? Word(d + pos) : d[pos];
        pos += word ? 2 : 1;
    }
    const TDeviceData& c = DeviceConfig;
    // Listed in the order of the reply, because the comparison goes by index.
    const quint16 wanted[kPriceCount] = {
        c.ConfigPriceColdWater, c.ConfigPriceHotWater, c.ConfigPricePenaPress, c.ConfigPricePena,
        c.ConfigPriceVosk,      c.ConfigPriceOsmos,    c.ConfigPriceAir,       c.ConfigPriceDust,
        c.ConfigPriceState9,    c.ConfigPriceState10,  c.ConfigPriceState11,   c.ConfigPriceState12,
        c.ConfigPriceState13,   c.ConfigPriceState14,  c.ConfigPriceTime,      c.ConfigPriceTicket,
        c.ConfigPricePaper,     c.ConfigPriceMoney};
    // A one-byte field holds the low byte of the price: compare what it can hold.
    const auto differs = [&](int i) {
        const bool word = i < 14 ? wide : wideTail;
        // With a one-byte field a configured 300 is compared as 44, the most the post can report
        // back.
        const quint16 want = word ? wanted[i] : quint16(wanted[i] & 0xFF);
        return DevPrices[size_t(i)] != want;
    };
    bool equal = true;
    for (int i = 0; i < kPriceCount; ++i) {
        equal = equal && !differs(i);
    }
    if (equal) {
        ErrorCode &= quint16(~0x100);
        return;
    }
    // The error bit is set before asking CanRepair, so a difference stays visible even when
    // nothing may be sent.
    ErrorCode |= 0x100;
    AddToLog("Цены не равны!!!!!");
    if (!CanRepair()) {
        return;
    }
    SetPrices();
    // Below version 67 the last four prices are also sent by commands of their own, each just when
    // it differs.
    if (version < 67) {
        if (differs(14)) {
            SetTimePrice(c.ConfigPriceTime, false, 0);
        }
        if (differs(15)) {
            SetTicketPrice(c.ConfigPriceTicket, false, 0);
        }
        if (differs(16)) {
            SetPaperPrice(c.ConfigPricePaper, false, 0);
        }
        if (differs(17)) {
            SetMoneyPrice(c.ConfigPriceMoney, false, 0);
        }
    }
}

// Stores the reported pump powers and types, then compares the first three pumps with the
// settings. Pumps 4 and 5 exist in the reply of board version 5 and are stored without being
// compared.
void TFrameDevice::RxPumps(const quint8* d, int) {
    DevPowerPena = d[0];
    DevTypePena = d[1];
    DevPowerVosk = d[2];
    DevTypeVosk = d[3];
    DevPowerNasos3 = d[4];
    DevTypeNasos3 = d[5];
    if (DevBoardVersion.load() == 5) {
        DevPowerNasos4 = d[6];
        DevTypeNasos4 = d[7];
        DevPowerNasos5 = d[8];
        DevTypeNasos5 = d[9];
    }
    const TDeviceData c = DeviceConfig;
    // A dosing pump is sent (and reported) with power 99.
    const auto power = [](quint8 APower, quint8 ADozatron) {
        // With a dosing pump configured the expected power is 99 whatever the power setting says.
        // Comparing the plain setting would report a difference after each successful repair.
        return ADozatron > 0 ? quint8(99) : APower;
    };
    const bool differs = DevPowerPena != power(c.ConfigPowerPena, c.ConfigDozatronPena) ||
                         DevTypePena != c.ConfigTypePena ||
                         DevPowerVosk != power(c.ConfigPowerVosk, c.ConfigDozatronVosk) ||
                         DevTypeVosk != c.ConfigTypeVosk ||
                         DevPowerNasos3 != power(c.ConfigPowerNasos3, c.ConfigDozatronNasos3) ||
                         DevTypeNasos3 != c.ConfigTypeNasos3;
    // One difference is enough to send all three pumps again.
    if (differs && CanRepair()) {
        SetConfigNasosPena(c.ConfigPowerPena, c.ConfigTypePena, c.ConfigDozatronPena > 0, false, 0);
        SetConfigNasosVosk(c.ConfigPowerVosk, c.ConfigTypeVosk, c.ConfigDozatronVosk > 0, false, 0);
        SetConfigNasos3(c.ConfigPowerNasos3, c.ConfigTypeNasos3, c.ConfigDozatronNasos3 > 0, false,
                        0);
    }
}

void TFrameDevice::RxBehaviour(const quint8* d, int) {
    DevDisplayType = d[0];
    DevDisplayClock = d[1];
    DevDisplayTemper = d[2];
    DevResetPressTime = d[3];
    DevRazgon = d[4];
    DevTormoz = d[5];
    DevWaitCredit = d[6];
    DevCreditNotWorked = d[7];
    DevPaperpriem = d[8];
    DevTicketpriem = d[9];
    DevMoneypriem = d[10];
    DevReturnBalance = d[11];
    // With 12 data bytes the frame has 18 bytes, with the two times 22, and with the display bytes
    // 24. Fields missing from a shorter frame keep their earlier values.
    const bool withTimes = CountRx > 18;
    const bool withDisplay = CountRx > 22;
    if (withTimes) {
        DevFreePauseTime = Word(d + 12);
        DevFreeCreditTime = Word(d + 14);
    }
    if (withDisplay) {
        DevDisplayControl = d[16];
        DevDisplayBright = d[17];
    }
    // The reported values are already stored at this point, so they are current even when repairs
    // are not allowed.
    if (!CanRepair()) {
        return;
    }
    const TDeviceData& c = DeviceConfig;
    // Display control and brightness have their own command and are compared just when this reply
    // contained them; stale values could otherwise trigger it.
    if (withDisplay && (DevDisplayControl != c.ConfigDisplayControl ||
                        DevDisplayBright != c.ConfigDisplayBright)) {
        SendDeviceDisplayControl();
    }
    if (DevDisplayType != c.ConfigDisplayType || DevDisplayClock != c.ConfigDisplayClock ||
        DevDisplayTemper != c.ConfigDisplayTemper || DevRazgon != c.ConfigRazgon ||
        DevTormoz != c.ConfigTormoz || DevCreditNotWorked != c.ConfigCreditNotWorked ||
        DevPaperpriem != c.ConfigPaperpriem || DevTicketpriem != c.ConfigTicketpriem ||
        DevMoneypriem != c.ConfigMoneypriem || DevReturnBalance != c.ConfigReturnBalance) {
        SendDeviceConfig();
    }
}

// Takes over five 16-bit counters, which start again from 0 after 65535, and passes them to the
// data sink if there is one.
void TFrameDevice::RxAcceptorCounters(const quint8* d) {
    DevMoneyCounter = Word(d);
    DevTicketCounter = Word(d + 2);
    DevPaperCounter = Word(d + 4);
    DevCreditCounter = Word(d + 6);
    DevReturnCounter = Word(d + 8);
    if (FSink) {
        // The position decides the number under which the sink gets a counter: money is -1,
        // tickets -2, paper -3, credit -4 and returns -5. Reordering the list would mix up the
        // counters.
        const quint16 counters[] = {DevMoneyCounter, DevTicketCounter, DevPaperCounter,
                                    DevCreditCounter, DevReturnCounter};
        for (int i = 0; i < int(std::size(counters)); ++i) {
            FSink->UpdateDeviceCounter(-(i + 1), Id, counters[i]);
        }
    }
    TimeUpdateCounters = Now();
    // Raised after the new values are in place, so a changed count means the counters above belong
    // to a newer reply.
    ++AcceptorCounterReplies;
}
