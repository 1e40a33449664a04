// Decoding of the exchange terminal's replies.
#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/shift_device_id.h"
#include "data/money.h"
#include "devices/exchange/exch_bonus.h"
#include "devices/exchange/frame_ext_device.h"

namespace {

using bus::Long;
using bus::Word;

// Codes whose reply needs nothing but the "Ok" marker right after the code. RxData consults this
// in its default branch, so a code with its own case there never reaches this test, and a code in
// neither place stays unrecognised.
bool IsAcknowledgement(quint8 ACode) {
    const auto in = [ACode](int AFirst, int ALast) { return ACode >= AFirst && ACode <= ALast; };
    return ACode == 0x2E || ACode == 0x2F || ACode == 0x41 || ACode == 0x51 || ACode == 0x52 ||
           in(0x54, 0x60) || in(0x70, 0x78) || ACode == 0x7A || ACode == 0x7B || ACode == 0x7E ||
           ACode == 0x80 || ACode == 0x81 || ACode == 0x84 || ACode == 0x8B || ACode == 0x8C ||
           ACode == 0x90 || in(0xD0, 0xD3) || ACode == 0xDB || ACode == 0xDD;
}

} // namespace

// Takes one received frame from BufferRx, stores its fields in the device members, and starts
// whatever follows from them: price or settings correction, card handling, counter bookkeeping. A
// reply counts as recognised when "Ok" stands at the position its layout demands. Recognised
// replies are matched with the request at the head of the transmit queue and passed to
// AcceptAnswer. Follow-up work for other parts of the program goes through Defer.
void TFrameExtDevice::RxData() {
    // Four bytes is the smallest frame: one leading byte, the code and the CRC. This check also
    // keeps len below from going negative.
    if (CountRx < 4 || CountRx > kRxBufferSize) {
        return;
    }
    const quint8 code = BufferRx[1];
    const quint8* d = BufferRx + 2;
    // Data bytes between the code and the CRC.
    const int len = CountRx - 4;
    // The length is tested first, so the marker is never looked for past the data. For example
    // okAt(31) needs 33 data bytes, which means CountRx of at least 37.
    const auto okAt = [&](int APos) { return APos + 2 <= len && CheckPacketCodeOk(d, APos); };
    const TDateTime now = Now();
    // Read once, so the layout choices below use a single value for the whole reply, even when
    // case 0x21 stores a new version.
    const int version = DevVersion.load();
    bool recognised = false;

    switch (code) {
    case 0x21:
        if (CountRx == 4) {
            // The oldest firmware answers without data.
            DevVersion = 1;
            // From here on the 0x50 case picks its layout by DevVersion instead of trying both
            // positions.
            IsRxVersion = true;
        } else if ((recognised = okAt(31))) {
            DevMDB = d[0];
            DevValuta = d[1];
            DevMDBSumma = Word(d + 2);
            DevMDBPulseOff = d[4];
            DevMDBSelectSumma = d[5];
            DevScreenType = d[6];
            DevTimeType = d[7];
            DevVersion = d[30];
            IsRxVersion = true;
            SendVersion(d[30]);
        }
        break;
    case 0x26:
        if ((recognised = okAt(9))) {
            MDBPOSMux = d[4];
            MDBPOSDot = d[5];
            IsMDBPOSActive = d[8] != 1;
            // Bit 0 marks that the 0x26 parameters have arrived and bit 1 the 0x27 ones, so
            // MDBParamsRx has both low bits set once both replies were decoded.
            MDBParamsRx |= 1;
        }
        break;
    case 0x27:
        if ((recognised = okAt(29))) {
            MDBKupurMux = Word(d + 3);
            MDBKupurDot = d[5];
            IsMDBKupurActive = d[28] != 1;
            MDBParamsRx |= 2;
        }
        break;
    case 0x4A:
        if ((recognised = okAt(1))) {
            DevBroadcastCommandCode = d[0];
            IsBroadcastRequested = true;
        }
        break;
    case 0x4D:
        if ((recognised = okAt(5))) {
            DevMDBKupurType = d[0];
            DevMDBKupurRazmenCount = d[1];
            DevMDBKupurCount = Word(d + 2);
            DevMDBSetup = d[4];
        }
        break;
    case 0x50: {
        // Status polls keep their own timestamp. Replies with other codes update TimeLastCmdAnsw
        // after the switch. Both are set whether or not the frame turns out to be recognised.
        TimeLastReqAnsw = now;
        // Until the version is known the reply's own length tells where its
        // "Ok" stands: a terminal from version 76 on sends two more bytes.
        int okPos = -1;
        // With a known version just one position is accepted: version 75 needs the marker at 13,
        // version 76 at 15. A frame that fails there is dropped, not retried with the other
        // layout. With an unknown version the long layout is tried first, because its bytes 13 and
        // 14 hold the high half of the sum and could look like a marker by chance.
        if (IsRxVersion) {
            okPos = version >= 76 ? 15 : 13;
            if (!okAt(okPos)) {
                okPos = -1;
            }
        } else if (okAt(15)) {
            okPos = 15;
        } else if (okAt(13)) {
            okPos = 13;
        }
        if (okPos >= 0) {
            recognised = RxStatus(d, len, okPos);
        }
        break;
    }
    case 0x53:
        if ((recognised = okAt(4))) {
            const quint32 n = Long(d);
            // The card number is the low 24 bits: 0x01ABCDEF gives 0xABCDEF. The log line below
            // shows the full 32-bit value.
            CardNumber = n & 0xFFFFFF;
            AddToLog(QStringLiteral("CardNumber ") +
                     QStringLiteral("%1").arg(n, 4, 16, QChar('0')).toUpper());
            if (CardNumber != 0) {
                View.CardText = QStringLiteral("RFID: ") +
                                FormatCardNumber(CardNumber, DeviceConfig.ConfigSpecRFID == 1);
                View.CardVisible = true;
                TimeShowRFIDCard = now;
            }
            // While IsInitRFIDCard is set, the first card reply is shown but not passed to
            // ProduceRFIDCard. The flag is used up here, or dropped by RxStatus when it has no
            // card to request.
            if (IsInitRFIDCard) {
                IsInitRFIDCard = false;
            } else {
                Defer([this] { ProduceRFIDCard(true); });
            }
        }
        break;
    case 0x61:
        if ((recognised = okAt(8))) {
            // Seven bytes are copied although the marker stands at 8, so byte 7 is not used.
            std::copy(d, d + 7, Ports.begin());
        }
        break;
    case 0x62:
        if ((recognised = okAt(6))) {
            DevPriceMoney1Hoper = d[0];
            DevPriceMoney2Hoper = d[1];
            DevPriceMoney3Hoper = d[2];
            DevPriceTicket = d[3];
            DevPricePaper = d[4];
            DevPriceMoney = d[5];
            CheckPrices();
        }
        break;
    case 0x63:
        // The version decides the layout: from 76 on, six two-byte prices with the marker at 12,
        // before that a mixed layout with the marker at 9. Since each branch tests the version
        // first, a frame that fails its own layout is never read by the other.
        if (version >= 76 && (recognised = okAt(12))) {
            DevPriceMoney1Hoper = Word(d);
            DevPriceMoney2Hoper = Word(d + 2);
            DevPriceMoney3Hoper = Word(d + 4);
            DevPriceTicket = Word(d + 6);
            DevPricePaper = Word(d + 8);
            DevPriceMoney = Word(d + 10);
            CheckPrices();
        } else if (version < 76 && (recognised = okAt(9))) {
            DevPriceMoney1Hoper = d[0];
            DevPriceMoney2Hoper = d[2];
            DevPriceMoney3Hoper = Word(d + 4);
            DevPriceTicket = d[6];
            DevPricePaper = d[7];
            DevPriceMoney = d[8];
            CheckPrices();
        }
        break;
    case 0x64:
        if ((recognised = okAt(10))) {
            DevDisplayType = d[0];
            DevDisplayClock = d[1];
            DevDisplayTemper = d[2];
            DevPaperpriem = d[3];
            DevTicketpriem = d[4];
            DevMoneypriem = d[5];
            DevCreditTime = Word(d + 6);
            DevDisplayControl = d[8];
            DevDisplayBright = d[9];
            CheckSettings();
        }
        break;
    case 0x82:
        if ((recognised = okAt(4))) {
            SummaNoneCleared = Long(d);
            TimeUpdateSummaNoneCleared = now;
        }
        break;
    case 0x83:
        if ((recognised = okAt(4))) {
            SummaCleared = Long(d);
            TimeUpdateSummaCleared = now;
        }
        break;
    case 0x85:
        if ((recognised = okAt(38))) {
            TimeUpdateCounter = now;
            quint32* const counters[] = {
                &CounterSummaNoneCleared,    &CounterSummaCleared, &CounterSummaMoney,
                &CounterSummaTickets,        &CounterSummaPaper,   &CounterSummaComputer,
                &CounterSummaComputerReturn, &CounterSummaRFID,    &CounterSummaRFIDReturn};
            // Nine four-byte values fill bytes 0 to 35 in the order of the table above. Bytes 36
            // and 37 before the marker are not read.
            for (int i = 0; i < 9; ++i) {
                *counters[i] = Long(d + 4 * i);
            }
            ++CounterReplies;
        }
        break;
    case 0x86:
        if ((recognised = okAt(4))) {
            // The cast makes this count signed, so 0xFFFFFFFF is stored as -1.
            CountCardNoneCleared = qint32(Long(d));
            TimeUpdateCountCardNoneCleared = now;
        }
        break;
    case 0x87:
        if ((recognised = okAt(2))) {
            CountCardCleared = Word(d);
            TimeUpdateCountCardCleared = now;
        }
        break;
    case 0x8A:
        if ((recognised = okAt(14))) {
            quint16* const counters[] = {&DevMoneyCounter,  &DevTicketCounter, &DevPaperCounter,
                                         &DevCreditCounter, &DevReturnCounter, &DevHoper1Counter,
                                         &DevHoper2Counter};
            QList<int> values;
            for (int i = 0; i < 7; ++i) {
                *counters[i] = Word(d + 2 * i);
                values.append(*counters[i]);
            }
            ++AcceptorCounterReplies;
            const int postCount = int(Config->DeviceData.size());
            const int devId = ShiftDeviceId(TShiftDeviceKind::Exchange, Id, postCount);
            // The values and the device id are captured by copy, so the deferred call reports this
            // reply even if a newer one has changed the members meanwhile. FSink is tested when
            // the call runs, not here.
            Defer([this, values, devId] {
                if (!FSink) {
                    return;
                }
                for (int i = 0; i < values.size(); ++i) {
                    // Counters are reported under negative numbers in table order: DevMoneyCounter
                    // as -1 down to DevHoper2Counter as -7. Reordering the table would change what
                    // each number means.
                    FSink->UpdateDeviceCounter(-(i + 1), devId, values[i]);
                }
            });
            TimeUpdateCounters = now;
            // Must come after the loop above, because it takes differences from the hopper
            // counters just stored.
            HoperBookkeeping();
        }
        break;
    default:
        if (IsAcknowledgement(code) && (recognised = okAt(0))) {
            if (code == 0x84) {
                DevHoper2Counter = 0;
            } else if (code == 0x8C) {
                // The sum is zeroed at once instead of waiting for the next status. RxStatus then
                // compares with zero, so a credit arriving afterwards is seen as a rise even if it
                // equals the old sum.
                Summa = 0;
                // The same acknowledgement can confirm a credit in two ways: through the running
                // transaction, or, if that is no longer in the card credit state, through a
                // pending late credit. The transaction takes precedence, so one reply never
                // confirms both.
                if (TransactionState == kTransCardCredit) {
                    FCreditAcked = true;
                    Defer([this] { UpdateTransaction(12); });
                } else if (FLateCredit.Active) {
                    Defer([this] { CardCreditConfirmed(); });
                }
            }
        }
        break;
    }

    if (code != 0x50) {
        AddToLog(LogTime() + QStringLiteral("Ext Run Rx ") + bus::Hex2(code));
        TimeLastCmdAnsw = now;
        const TBuf& head = BufferTx[StartTx];
        if (recognised && head.Len != 0 && head.State == 1 && head.Buf[1] == code) {
            AddToLog(LogTime() + QStringLiteral("ClearTxBuf ") + QString::number(StartTx));
        }
    }
    if (recognised) {
        const TBuf& head = BufferTx[StartTx];
        // The code is byte 1 in requests as well as in replies. The head entry matches if it is
        // filled, has State 1 and carries the same code. CashAcknowledged needs the request's
        // bytes, so it is called before AcceptAnswer is told of the reply.
        if (head.Len != 0 && head.State == 1 && head.Buf[1] == code) {
            CashAcknowledged(head.Buf, head.Len);
        }
        AcceptAnswer(code, true);
    }
}

// Decodes a status reply whose marker RxData has already found at AOkPos, so bytes 0 to 12 are
// present, and 13 and 14 too when AOkPos is 15. It always returns true.
bool TFrameExtDevice::RxStatus(const quint8* d, int ALen, int AOkPos) {
    Q_UNUSED(ALen);
    ++StatusReplies;
    StateCodeMaster = d[0];
    MoneyInHoper1 = d[1];
    MoneyInHoper2 = d[2];
    MoneyInHoper3 = d[3];
    LastState = State;
    qint32 bit = 0;
    switch (StateCodeMaster) {
    case 0:
        bit = kStateRFID;
        break;
    case 1:
        bit = kStateTokens;
        break;
    case 2:
        bit = kStateCoins;
        break;
    case 4:
        bit = kStateNoTokens;
        break;
    case 5:
        bit = kStateNoCoins;
        break;
    case 6:
        bit = kStateCardOut;
        break;
    case 7:
        bit = kStateNoCards;
        break;
    case 255:
        bit = kStateReady;
        break;
    default:
        break;
    }
    // State is rebuilt from scratch for each reply. A master code without a case, such as 3,
    // leaves just the online bit.
    State = kStateOnline | bit;
    // Codes 0 to 2 are the operations in progress. The last one is remembered after the terminal
    // moves on to another state, and HoperBookkeeping uses it to tell which hopper has just
    // finished.
    if (StateCodeMaster <= 2) {
        LastOperation = bit;
    }

    // Receipt request word: printed once per new non-zero word.
    const quint16 word = Word(d + 4);
    // Repeats of the same word are ignored, so polling does not print twice. A zero word re-arms
    // the check: after it, the same amount prints again.
    if (word != SummaPrintCheck) {
        if (word != 0) {
            const auto config = Config.Snapshot();
            if (config->UseFR >= 1 && config->PrintCheckFromExch >= 1) {
                const qint32 amount = word & 0x7FFF;
                // The top bit selects the payment type and the low 15 bits are the amount: 0x8064
                // gives 100 with type 4, 0x0064 gives 100 with type 1.
                const int payType = (word & 0x8000) ? 4 : 1;
                const QString item = ItemName();
                Defer([this, amount, payType, item] {
                    if (Hooks.DoCheck) {
                        Hooks.DoCheck(amount, payType, item);
                    }
                });
            }
            // Sent for a new non-zero word even when receipt printing is switched off in the
            // configuration.
            SendCheckReset();
        }
        SummaPrintCheck = word;
    }

    const quint32 previous = Summa;
    Summa = Word(d + 7);
    // The long layout carries the high half of the sum before its "Ok".
    if (AOkPos == 15) {
        // The widening cast comes before the shift so the high half is not lost. A low word of
        // 0x86A0 and a high word of 1 give 0x186A0, which is 100000.
        Summa |= quint32(Word(d + 13)) << 16;
    }
    // Compared in 64 bits because Summa is unsigned and MaxSumma signed. The stored maximum is
    // capped at 0x7FFFFFFF, so it cannot turn negative.
    if (qint64(Summa) > MaxSumma) {
        MaxSumma = qint32(qMin<quint32>(Summa, 0x7FFFFFFF));
    }
    if (Summa == 0) {
        CardBonusSumma = 0;
    }
    AddToLog(QStringLiteral("MaxSumma: ") + QString::number(MaxSumma));

    RFIDCardState = d[11];
    if (RFIDCardState == 1 && Config->UseRFID != 0) {
        // The answer arrives as a separate 0x53 reply and is handled in RxData.
        SendCommand(0x53, 0);
    } else {
        IsInitRFIDCard = false;
    }

    // Runs on a change of the button byte or the sum, so a button reported before any money
    // arrives still takes effect once the sum becomes non-zero.
    if (d[12] != BtnToPost || Summa != previous) {
        BtnToPost = d[12];
        if (BtnToPost != 0 && Summa > 0) {
            // The low seven bits are the target post: 0x83 selects post 3. The top bit still
            // counts in the change test above.
            const int target = BtnToPost & 0x7F;
            AddToLog(QStringLiteral("Exch to Post: ") + QString::number(StateSendToPost) +
                     "::" + QString::number(Summa) + ">>" + QString::number(target));
            // A new request is taken only when no transfer is under way, so the target and sum of
            // a running one are not overwritten. The fields are filled before the state is set to
            // 1.
            if (StateSendToPost == 0) {
                IdForPost = target;
                SummaForPost = qint32(qMin<quint32>(Summa, 0x7FFFFFFF));
                StateSendToPost = 1;
            }
        }
    }

    // A falling sum alone is not logged; a state change or a rise is. The text and LogId are fixed
    // now, so the deferred entry describes this reply.
    if (State != LastState || Summa > previous) {
        const QString memo = QStringLiteral("Состояние: ") + GetStateStr(State) +
                             QStringLiteral(" (было: ") + GetStateStr(LastState) +
                             QStringLiteral(") ") + QStringLiteral(" Сумма: ") +
                             FormatMoney(qint32(Summa)) + QStringLiteral(" (было: ") +
                             FormatMoney(qint32(previous)) + QStringLiteral(")");
        const int logId = LogId;
        Defer([this, memo, logId] { AddLog(11, memo, logId, 0); });
    }
    return true;
}

// Compares the prices last reported by the terminal with the configured ones and sends a set
// command for each that differs. The reported values are not changed here, so a later price reply
// that still differs triggers the commands again.
void TFrameExtDevice::CheckPrices() {
    const TExchDeviceData& c = DeviceConfig;
    if (DevPriceMoney1Hoper == c.ConfigPriceMoney1Hoper &&
        DevPriceMoney2Hoper == c.ConfigPriceMoney2Hoper &&
        DevPriceMoney3Hoper == c.ConfigPriceMoney3Hoper && DevPriceTicket == c.ConfigPriceTicket &&
        DevPricePaper == c.ConfigPricePaper && DevPriceMoney == c.ConfigPriceMoney) {
        return;
    }
    AddToLog(QStringLiteral("Цены не равны!!!!!"));
    if (DevPriceMoney1Hoper != c.ConfigPriceMoney1Hoper) {
        SetHoperPrice(c.ConfigPriceMoney1Hoper, 1);
    }
    if (DevPriceMoney2Hoper != c.ConfigPriceMoney2Hoper) {
        SetHoperPrice(c.ConfigPriceMoney2Hoper, 2);
    }
    if (DevPriceMoney3Hoper != c.ConfigPriceMoney3Hoper) {
        SetHoperPrice(c.ConfigPriceMoney3Hoper, 3);
    }
    if (DevPriceTicket != c.ConfigPriceTicket) {
        SetTicketPrice(c.ConfigPriceTicket);
    }
    if (DevPricePaper != c.ConfigPricePaper) {
        SetPaperPrice(c.ConfigPricePaper);
    }
    if (DevPriceMoney != c.ConfigPriceMoney) {
        SetMoneyPrice(c.ConfigPriceMoney);
    }
}

// Settings are sent in two groups: any difference in the first seven fields resends the device
// configuration, while display control and brightness have their own command. One reply can
// trigger both.
void TFrameExtDevice::CheckSettings() {
    const TExchDeviceData& c = DeviceConfig;
    if (DevDisplayType != c.ConfigDisplayType || DevDisplayClock != c.ConfigDisplayClock ||
        DevDisplayTemper != c.ConfigDisplayTemper || DevPaperpriem != c.ConfigPaperpriem ||
        DevTicketpriem != c.ConfigTicketpriem || DevMoneypriem != c.ConfigMoneypriem ||
        DevCreditTime != c.ConfigCreditTime) {
        SendDeviceConfig();
    }
    if (DevDisplayControl != c.ConfigDisplayControl || DevDisplayBright != c.ConfigDisplayBright) {
        SendDeviceDisplayControl();
    }
}

// Works out how much each hopper paid out in the last operation, as the difference between its
// counter and a baseline saved while idle. Called after a counter reply, it relies on
// LastOperation, State and Summa left by earlier status replies.
void TFrameExtDevice::HoperBookkeeping() {
    const qint32 busy = kStateTokens | kStateCoins | kStateRFID;
    // The counters are 16 bits and wrap: the difference is taken modulo 65536.
    if (LastOperation == kStateTokens && (State & busy) == 0) {
        // The cast to 16 bits handles the wrap: a baseline of 65530 and a counter of 4 give 10.
        // The baseline stays put, so a repeated counter reply gives the total since the same
        // start, not a partial count.
        CountLastHoper1 = quint16(DevHoper1Counter - LastDevTicketCounter);
        IsGetCounters = true;
    } else if (LastOperation == kStateCoins && (State & busy) == 0) {
        CountLastHoper2 = quint16(DevHoper2Counter - LastDevMoneyCounter);
        IsGetCounters = true;
    } else if (Summa == 0 && (State & kIdleBits) != 0) {
        // Baselines move only with a zero sum and an idle terminal, when neither branch above
        // applies. Moving them during a payout would lose the part already counted.
        LastDevTicketCounter = DevHoper1Counter;
        LastDevMoneyCounter = DevHoper2Counter;
        IsGetCounters = false;
    }
    AddToLog(QStringLiteral("DevHoper1Counter: ") + QString::number(DevHoper1Counter) +
             QStringLiteral(" LastDevTicketCounter: ") + QString::number(LastDevTicketCounter) +
             QStringLiteral(" CountLastHoper1: ") + QString::number(CountLastHoper1) +
             QStringLiteral(" DevHoper2Counter: ") + QString::number(DevHoper2Counter) +
             QStringLiteral(" LastDevMoneyCounter: ") + QString::number(LastDevMoneyCounter) +
             QStringLiteral(" CountLastHoper2: ") + QString::number(CountLastHoper2));
    AddToLog(IsGetCounters ? QStringLiteral("IsGetCounters=TRUE")
                           : QStringLiteral("IsGetCounters=false"));
}
