// Decoding of the replies of a vacuum post.
#include "bus/packet.h"
#include "data/config.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/vacuum/dust_time.h"
#include "devices/vacuum/frame_dust_device.h"

namespace {

// The bytes are ASCII "O" and "k". Their position differs per reply, so RxData looks for the pair
// at the offset that belongs to the command code.
constexpr quint8 kOk0 = 0x4F;
constexpr quint8 kOk1 = 0x6B;

using bus::Long;
using bus::Word;

// Both ends count: with 0x54 and 0x60 as bounds, 0x54 and 0x60 pass and 0x61 does not.
bool InRange(quint8 ACode, quint8 AFirst, quint8 ALast) {
    return ACode >= AFirst && ACode <= ALast;
}

// Commands the post acknowledges with "Ok" in the first two data bytes.
bool IsAcknowledgedCommand(quint8 ACode) {
    // RxData asks this only for codes without a case of their own. A new command answered by a
    // plain "Ok" has to be listed here, or RxData drops its reply before the link log,
    // TimeLastCmdAnsw and AcceptAnswer see it.
    return ACode == 0x41 || ACode == 0x51 || ACode == 0x52 || InRange(ACode, 0x54, 0x60) ||
           InRange(ACode, 0x70, 0x78) || ACode == 0x7A || ACode == 0x7B || ACode == 0x7E ||
           ACode == 0x80 || ACode == 0x81 || ACode == 0x84 || ACode == 0x8B ||
           InRange(ACode, 0x90, 0x92) || InRange(ACode, 0xA0, 0xAE) || InRange(ACode, 0xB0, 0xBE) ||
           InRange(ACode, 0xD0, 0xD3) || ACode == 0xDB;
}

} // namespace

// Takes one reply from BufferRx under the device mutex. The code byte picks the decoder, and a
// decoder runs only when "Ok" stands right behind the data it reads, which doubles as its length
// check. Replies other than status are then compared with the command at the head of the send
// queue to confirm money, and AcceptAnswer comes last. The Rx methods below count on being called
// from here, with the lock held and the length proven.
void TFrameDustDevice::RxData() {
    std::lock_guard lock(Mutex());
    // Two leading bytes and two CRC bytes make 4 the shortest reply. The upper bound keeps the
    // reads below inside the buffer.
    if (CountRx < 4 || CountRx > kRxBufferSize) {
        return;
    }
    const quint8 code = BufferRx[1];
    const quint8* d = BufferRx + 2;
    // Data bytes in front of the CRC; "Ok" must lie inside them.
    const int len = CountRx - 4;
    // Both bytes must lie before the CRC. With CountRx 10, len is 6 and okAt(4) looks at d[4] and
    // d[5]; with CountRx 9, len is 5 and the same call fails without reading.
    const auto okAt = [&](int APos) {
        return APos >= 0 && APos + 1 < len && d[APos] == kOk0 && d[APos + 1] == kOk1;
    };
    const TDateTime now = Now();
    bool ok = false;

    switch (code) {
    case 0x21:
        // A reply without any data stands for version 1; the longer form carries the version in
        // the byte just before "Ok".
        if (CountRx == 4) {
            DevVersion = 1;
        } else if ((ok = okAt(31))) {
            DevVersion = d[30];
        }
        break;
    case 0x4A:
        if ((ok = okAt(1))) {
            DevBroadcastCommandCode = d[0];
            // Stops GetNextRequest from asking for 0x4A again.
            IsBroadcastRequested = true;
        }
        break;
    case 0x50:
        // Stamped before the "Ok" test, so a status reply with wrong data still counts as an
        // answer in time.
        TimeLastReqAnsw = now;
        // "Ok" at 13 proves that bytes 0 to 12 are there, which covers the highest index either
        // status decoder reads.
        if ((ok = okAt(13))) {
            if (IsNewPrice()) {
                RxStatusNewPrice(d, len);
            } else {
                RxStatusOldPrice(d, len);
            }
        }
        break;
    case 0x53:
        if ((ok = okAt(4))) {
            RxCard(d);
        }
        break;
    case 0x62:
        if ((ok = okAt(12))) {
            RxPrices(d);
        }
        break;
    case 0x64:
        // Three firmware forms: "Ok" behind 12, 16 or 18 setting bytes; the
        // position tells which settings are there.
        for (const int at : {18, 16, 12}) {
            // The longest form has to be tried first. In an 18-byte form, bytes 12 and 13 are a
            // setting that may itself hold 0x4F 0x6B; trying 12 first would take it for the short
            // form and leave the later settings unread.
            if (okAt(at)) {
                ok = true;
                RxSettings(d, at);
                break;
            }
        }
        break;
    case 0x82:
        if ((ok = okAt(4))) {
            SummaNoneCleared = Long(d);
            TimeUpdateSummaNoneCleared = now;
        }
        break;
    case 0x83:
        if ((ok = okAt(4))) {
            SummaCleared = Long(d);
            TimeUpdateSummaCleared = now;
        }
        break;
    default:
        if (!IsAcknowledgedCommand(code)) {
            // Leaves the method altogether, so an unlisted code reaches neither the money check
            // nor AcceptAnswer.
            return;
        }
        ok = okAt(0);
        Logs().WriteLinkLog(ok ? "AnswerOk " : "Answer Wrong ");
        if (ok && code == 0x80) {
            // A plain 0x80 pays the whole sum out; one with an amount takes
            // only that amount to a card, and the next status reply tells
            // what is left.
            const TBuf& head = BufferTx[StartTx];
            // QueueReturn builds both forms: address and code alone are 2 bytes, while the form
            // with an amount adds three more. Hence a length above 2 marks a partial return.
            const bool withAmount = head.Len > 2 && head.State == 1 && head.Buf[1] == 0x80;
            if (!withAmount) {
                // What the post paid out, as far as its last status tells.
                FSummaAtPayOut = std::max(0, Summa - SummaBonus);
                // Must follow the line that saves FSummaAtPayOut. With Summa 150 and SummaBonus
                // 40, 110 is remembered before the sum goes to zero.
                Summa = 0;
            }
        }
        break;
    }

    // Status replies skip this part, since they answer the periodic request and not a queued
    // command.
    if (code != 0x50) {
        Logs().WriteLinkLog("Dust Run Rx " + bus::Hex2(code));
        TimeLastCmdAnsw = now;
        const TBuf& head = BufferTx[StartTx];
        if (!ok) {
            Logs().WriteLinkLog("no AnswerOk ");
        } else if (head.Buf[1] != code) {
            // Buf[0] is the address and Buf[1] the command code, so a late reply to some other
            // command cannot confirm the money of the one at the head.
            Logs().WriteLinkLog("no pTxBuf.Buf[1] = bCmd ");
        } else if (head.State != 1 || head.Len == 0) {
            Logs().WriteLinkLog("no pTxBuf.State = txSend ");
        } else {
            Logs().WriteLinkLog("ClearTxBuf " + QString::number(StartTx));
            // `head` refers to the queue slot itself and is no copy, so it is used before
            // AcceptAnswer gets its turn with the reply.
            MoneyAcknowledged(head);
        }
    }
    AcceptAnswer(code, ok);
}

void TFrameDustDevice::RxCard(const quint8* AData) {
    // Only the low 24 bits are the card number: 0x12ABCDEF becomes 0xABCDEF. Zero means there is
    // no number to show, and the shown card stays as it was.
    CardNumber = Long(AData) & 0xFFFFFF;
    if (CardNumber != 0) {
        CardText = "RFID: " + CardNumberText(CardNumber);
        CardShown = true;
        TimeShowRFIDCard = Now();
    }
    // The flag is used up by the first card reply, or cleared by a status reply that asks for no
    // card. So a card found at the start is shown but not processed, while one presented later is.
    if (IsInitRFIDCard) {
        // A card that lay on the reader when the station started.
        IsInitRFIDCard = false;
        return;
    }
    Defer([this] { ProduceRFIDCard(true); });
}

void TFrameDustDevice::RxStatusOldPrice(const quint8* AData, int /*ALen*/) {
    FunctionCode = AData[0];
    StateCodeMaster = AData[1];
    StateCodeSlave = AData[2];
    DevPriceMoney = AData[3];
    DevCreditTime = AData[4];
    TimePaid = Word(AData + 7);
    const qint32 prevState = State;
    const qint32 prevSumma = Summa;
    Summa = Word(AData + 9);
    RFIDCardState = AData[11];
    DevPriceAir = AData[12];

    const quint8 x = FunctionCode;
    State = kStateOnline;
    // The first match wins. Slave code 1 together with master code 1 gives dust, not air, and a
    // combination that fits no branch stays plain online.
    if (StateCodeSlave == 0 && StateCodeMaster == 0 && x == 0) {
        State |= kStatePause;
    } else if (StateCodeSlave == 1 || x == 6 || x == 9) {
        State |= kStateDust;
    } else if (StateCodeMaster == 1 || x == 7) {
        State |= kStateAir;
    } else if (x == 5) {
        State |= kStateMode3;
    }
    if (Summa == 0) {
        CardBonusSumma = 0;
    }
    if ((RFIDCardState & 1) != 0 && Config->UseRFID != 0) {
        // No corrections while a card is being read.
        SendCommand(0x53, 1);
    } else {
        IsInitRFIDCard = false;
        // While this is set, Refuse keeps its message out of the log. RepairRefused has to end the
        // pass, or later refusals of ordinary commands would go unlogged too.
        FRepairing = true;
        bool sent = true;
        if (DevPriceMoney != ConfigPriceMoney) {
            // The setter stands left of `&&` so that it runs even after an earlier one was
            // refused; the other way round, one bad value would hold back the remaining
            // corrections.
            sent = SetMoneyPrice(ConfigPriceMoney) && sent;
        }
        if (DevCreditTime != ConfigCreditTime) {
            sent = SetCreditTime(ConfigCreditTime) && sent;
        }
        if (DevPriceAir != ConfigPriceAir) {
            sent = SetAirTime(ConfigPriceAir) && sent;
        }
        RepairRefused(sent);
    }
    // A sum that merely falls in an unchanged state writes no event here, whereas the new-price
    // decoder logs a change in either direction.
    if (State != prevState || Summa > prevSumma) {
        LogEvent(11, "Состояние: " + GetStateStr(State) + " (было: " + GetStateStr(prevState) +
                         ") " + " Сумма: " + FormatMoney(Summa) +
                         " (было: " + FormatMoney(prevSumma) + ")");
    }
    ++FStatusReplies;
}

void TFrameDustDevice::RxStatusNewPrice(const quint8* AData, int ALen) {
    Logs().WriteLinkLog("DUST data correct");
    StateCodeMaster = AData[0];
    StateCodeSlave = AData[1];
    DeviceInitResult = AData[4];
    // Byte 6 is a set of flags: bit 0 is the engine, bit 2 the water. A value of 5 sets both.
    EngineState = AData[6] & 1;
    WaterRunning = (AData[6] & 4) != 0 ? 1 : 0;
    if (StateCodeMaster != StateCodeSlave) {
        // Keeps the moment the two codes first differed. Repeated replies with a mismatch leave it
        // alone, and zero means that the codes agree.
        if (TimeChangeMasterSlaveState == 0) {
            TimeChangeMasterSlaveState = Now();
        }
    } else {
        TimeChangeMasterSlaveState = 0;
    }
    const qint32 prevState = State;
    const qint32 prevSumma = Summa;
    Summa = Word(AData + 7);
    // `ALen` counts the data bytes: more than 18 bytes in all is more than 14.
    if (Config->DevVersion == 0 && ALen + 4 > 18) {
        // The bonus word fills bytes 9 and 10 and so moves the card state to byte 11; without the
        // bonus the card state is in byte 9.
        SummaBonus = Word(AData + 9);
        RFIDCardState = AData[11];
    } else {
        SummaBonus = 0;
        RFIDCardState = AData[9];
    }
    State = kStateOnline;
    // Only the master code decides the state here. A code not listed leaves the post plain online.
    switch (StateCodeMaster) {
    case 0:
        State |= kStatePause;
        break;
    case 5:
        State |= kStateMode3;
        break;
    case 6:
    case 9:
        State |= kStateDust;
        break;
    case 7:
        State |= kStateAir;
        break;
    case 8:
        State |= kStateTest;
        break;
    case 255:
        State |= kStateReady;
        break;
    default:
        break;
    }
    if (Summa == 0) {
        CardBonusSumma = 0;
    }
    if (RFIDCardState == 1 && Config->UseRFID != 0) {
        SendCommand(0x53, 1);
    } else {
        IsInitRFIDCard = false;
    }
    // The start time is taken once, at the first status in test; further replies do not move it
    // while IsTest stays set.
    if ((State & kStateTest) != 0 && !IsTest) {
        IsTest = true;
        TimeTestStart = Now();
    }
    if (State != prevState || Summa != prevSumma) {
        LogEvent(11, "Состояние: " + GetStateStr(State) + " [" +
                         QStringLiteral("%1").arg(quint32(State), 8, 16, QChar('0')).toUpper() +
                         "] " + " (было: " + GetStateStr(prevState) + ") " + " Сумма: " +
                         FormatMoney(Summa) + " (было: " + FormatMoney(prevSumma) + ")");
    }
    ++FStatusReplies;
}

void TFrameDustDevice::RepairRefused(bool ASent) {
    // A correction that cannot go out (a value beyond its command) is logged
    // once per reason, not at every reply.
    FRepairing = false;
    // A pass without refusals forgets the last reason, so the same trouble is logged anew if it
    // returns later.
    if (ASent) {
        FLastRepairRefusal.clear();
    } else if (LastError != FLastRepairRefusal) {
        FLastRepairRefusal = LastError;
        AddToLog(LastError);
    }
}

void TFrameDustDevice::RxPrices(const quint8* AData) {
    bool sent = true;
    if (Config->DustVersion1 != 0) {
        DevPriceMode3New = AData[5];
        DevPriceAirNew = AData[6];
        DevPriceTicket = AData[8];
        DevPricePaper = AData[9];
        DevPriceMoney = AData[10];
        DevPriceDustNew = AData[11];
        // The values read are kept in any case, but a post without new prices is not corrected
        // from this reply.
        if (!IsNewPrice()) {
            return;
        }
        const bool differ =
            DevPriceAirNew != ConfigPriceAirNew || DevPriceDustNew != ConfigPriceDustNew ||
            DevPriceMoney != ConfigPriceMoney || DevPricePaper != ConfigPricePaper ||
            DevPriceTicket != ConfigPriceTicket || DevPriceMode3New != ConfigPriceMode3New;
        if (!differ) {
            return;
        }
        Logs().WriteLinkLog("Цены не равны!!!!!");
        FRepairing = true;
        if (DevPriceAirNew != ConfigPriceAirNew) {
            sent = SetAirPrice(ConfigPriceAirNew) && sent;
        }
        if (DevPriceDustNew != ConfigPriceDustNew) {
            sent = SetDustPrice(ConfigPriceDustNew) && sent;
        }
        if (DevPriceMoney != ConfigPriceMoney) {
            sent = SetMoneyPostPrice(ConfigPriceMoney) && sent;
        }
        if (DevPricePaper != ConfigPricePaper) {
            sent = SetPaperPostPrice(ConfigPricePaper) && sent;
        }
        if (DevPriceTicket != ConfigPriceTicket) {
            sent = SetTicketPostPrice(ConfigPriceTicket) && sent;
        }
        if (DevPriceMode3New != ConfigPriceMode3New) {
            sent = SetMode3Price(ConfigPriceMode3New) && sent;
        }
        RepairRefused(sent);
        return;
    }
    bool differ = false;
    for (int i = 1; i <= 7; ++i) {
        // The reply counts from 0 and the states from 1: byte 0 is state 1, byte 6 is state 7.
        // Element 0 of the array is not touched.
        DevPriceState[size_t(i)] = AData[i - 1];
        differ = differ || DevPriceState[size_t(i)] != ConfigPriceState[size_t(i)];
    }
    DevPriceTicket = AData[8];
    DevPricePaper = AData[9];
    DevPriceMoney = AData[10];
    differ = differ || DevPriceTicket != ConfigPriceTicket || DevPricePaper != ConfigPricePaper ||
             DevPriceMoney != ConfigPriceMoney;
    if (!differ) {
        return;
    }
    Logs().WriteLinkLog("Цены не равны!!!!!");
    FRepairing = true;
    for (int i = 1; i <= 7; ++i) {
        if (DevPriceState[size_t(i)] != ConfigPriceState[size_t(i)]) {
            // Sends the stored ConfigPriceState[i], so only the index is passed.
            sent = SetPrice(i) && sent;
        }
    }
    if (DevPricePaper != ConfigPricePaper) {
        sent = SetPaperPostPrice(ConfigPricePaper) && sent;
    }
    if (DevPriceTicket != ConfigPriceTicket) {
        sent = SetTicketPostPrice(ConfigPriceTicket) && sent;
    }
    if (DevPriceMoney != ConfigPriceMoney) {
        sent = SetMoneyPostPrice(ConfigPriceMoney) && sent;
    }
    RepairRefused(sent);
}

// The offsets match what SendDeviceConfig sends. AOkAt is also the number of setting bytes
// present; fields beyond it are not read and keep their former values.
void TFrameDustDevice::RxSettings(const quint8* AData, int AOkAt) {
    DevDisplayType = AData[0];
    DevDisplayClock = AData[1];
    DevDisplayTemper = AData[2];
    DevWaitCredit = AData[6];
    DevPaperpriem = AData[8];
    DevTicketpriem = AData[9];
    DevMoneypriem = AData[10];
    DevReturnBalance = AData[11];
    if (AOkAt >= 16) {
        DevFreePauseTime = Word(AData + 12);
        DevFreeCreditTime = Word(AData + 14);
    }
    if (AOkAt >= 18) {
        DevDisplayControl = AData[16];
        DevDisplayBright = AData[17];
    }
}
