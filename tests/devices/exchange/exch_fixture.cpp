/*
 * Drives one terminal frame without a serial line. Replies are built byte by byte, copied into the
 * frame's receive buffer and decoded at once, and the effects are then read back from the transmit
 * ring, the database tables and the lists filled by the hooks. Frame fields and ring slots are
 * touched under the frame's mutex, while deferred work runs after it is released. Tests normally
 * call Online first, because the length of a status reply follows the version set there.
 */
#include "exch_fixture.h"

#include "bus/crc.h"

#include <QCoreApplication>
#include <cstring>

QByteArray WithOk(const QByteArray& AData) {
    return AData + QByteArray("Ok");
}

void ExchFixture::SetUp() {
    TDatabaseTest::SetUp();
    FSavedConfig = Config.Snapshot();
    // Address 30 is 0x1E, the first byte of each packet the tests expect. The prices 20 and 10 are
    // the defaults that single tests override.
    Config.Update([](TConfigData& c) {
        c.ExchData.assign(1, DefaultExchDeviceData());
        c.ExchData[0].NetAddr = 30;
        c.ExchData[0].ConfigPriceTicket = 20;
        c.ExchData[0].ConfigPriceMoney = 10;
        c.DeviceData.assign(2, DefaultDeviceData());
        c.UseRFID = 1;
        c.UseFR = 1;
        c.PrintCheckFromExch = 1;
        c.TovarNameFR.clear();
        c.SetPasswordMoney = 0;
        c.UseExchBonus = 0;
        c.UseIndividualBonusRFID = 0;
        c.Valuta = 0;
        c.DelaySummaToPost = 4;
    });
    FBlock = MakeDataBlock();
    FBlock->DataModuleCreate();
    ASSERT_TRUE(FBlock->IsConnected());
    FSink.SetDataBlock(FBlock.get());
    FFrame = std::make_unique<TFrameExtDevice>();
    FFrame->SetId(0);
    FFrame->SetDataSink(&FSink);
    FFrame->SetTargets(&FTargets);
    FFrame->Hooks.DoCheck = [this](qint32 ASumma, int APayType, const QString& AItem) {
        FReceipts.append({ASumma, APayType, AItem});
    };
    FFrame->Hooks.OperatorMessage = [this](const QString& AText) {
        FOperatorMessages.append(AText);
    };
    FFrame->Hooks.ShowCardDialog = [this](TFrameExtDevice&, const TRFIDCard& ACard, bool) {
        FDialogCards.append(ACard);
    };
    // The indexes match the directory's two posts (0 and 1) and one vacuum post, which starts at
    // 20. Its database device is 200, so index and device id differ there.
    for (const int index : {0, 1, 20}) {
        auto target = std::make_unique<TScriptedTarget>();
        target->Block = FBlock.get();
        target->DevId = index == 20 ? 200 : index;
        FTargets.Targets[index] = std::move(target);
    }
}

// The frame goes first because it holds pointers to the sink and the targets, and the sink lets go
// of the block before the block is destroyed. The saved configuration is put back for the next
// test.
void ExchFixture::TearDown() {
    FFrame.reset();
    FSink.SetDataBlock(nullptr);
    FBlock.reset();
    Config.Update([this](TConfigData& c) { c = *FSavedConfig; });
    TDatabaseTest::TearDown();
}

void ExchFixture::Online(int AVersion) {
    FFrame->DevVersion = AVersion;
    FFrame->IsRxVersion = true;
    FFrame->State = TFrameExtDevice::kStateOnline | TFrameExtDevice::kStateReady;
    FFrame->OldState = FFrame->State;
}

// Several passes let work run that was itself queued by an earlier pass.
void ExchFixture::RunEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

void ExchFixture::Reply(quint8 ACode, const QByteArray& AData) {
    QByteArray packet;
    packet.append(char(FFrame->NetAddr));
    packet.append(char(ACode));
    packet.append(AData);
    // Two zero bytes fill the place of the CRC. CountRx includes them, so the data length seen by
    // the decoder is CountRx less four.
    packet.append(2, '\0');
    {
        std::lock_guard lock(FFrame->Mutex());
        std::memcpy(FFrame->BufferRx, packet.constData(), size_t(packet.size()));
        FFrame->CountRx = int(packet.size());
        FFrame->RxData();
        FFrame->ShowState();
    }
    // Runs outside the lock, so deferred handlers are free to take the frame's mutex.
    RunEvents();
}

void ExchFixture::Status(quint8 AStateCode, quint32 ASumma, quint8 ACard, quint8 APost,
                         quint16 AReceipt) {
    // From version 76 on, the upper half of the sum follows at 13 and 14 and "Ok" moves to 15. For
    // example 131372 = 0x0002012C gives 01 2C at 7 and 8, and 00 02 at 13 and 14. The short form
    // carries just the low 16 bits.
    QByteArray d(FFrame->DevVersion.load() >= 76 ? 17 : 15, '\0');
    d[0] = char(AStateCode);
    d[4] = char(AReceipt >> 8);
    d[5] = char(AReceipt);
    d[7] = char(ASumma >> 8);
    d[8] = char(ASumma);
    d[11] = char(ACard);
    d[12] = char(APost);
    if (d.size() == 17) {
        d[13] = char(ASumma >> 24);
        d[14] = char(ASumma >> 16);
        d[15] = 'O';
        d[16] = 'k';
    } else {
        d[13] = 'O';
        d[14] = 'k';
    }
    Reply(0x50, d);
}

void ExchFixture::ReturnsCounted(quint32 AReturns) {
    QByteArray counters(38, '\0');
    for (int i = 0; i < 4; ++i) {
        // Highest byte first: 1000 = 0x03E8 puts 03 at 26 and E8 at 27.
        counters[24 + i] = char(AReturns >> (24 - 8 * i));
    }
    Reply(0x85, WithOk(counters));
}

TSqlRows ExchFixture::InFlight() {
    return Sql()
        .Select("SELECT DEVICE_ID, OPERATION, SUMMA, TARGET_ID, IN_FLIGHT FROM MONEY_IN_FLIGHT "
                "ORDER BY DEVICE_ID")
        .value_or(TSqlRows{});
}

void ExchFixture::Refresh() {
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->ShowState();
    }
    RunEvents();
}

QList<QByteArray> ExchFixture::Queued() const {
    std::lock_guard lock(FFrame->Mutex());
    QList<QByteArray> packets;
    int index = FFrame->StartTx;
    // Visits each slot once from the head on and skips empty ones, so the result is in sending
    // order even when the ring has gaps or wraps.
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        const TBuf& slot = FFrame->BufferTx[index];
        if (slot.Len != 0) {
            packets.append(QByteArray(reinterpret_cast<const char*>(slot.Buf), slot.Len));
        }
        index = (index + 1) % TFrameTemplate::kTxRingSize;
    }
    return packets;
}

QList<int> ExchFixture::QueuedCodes() const {
    QList<int> codes;
    for (const QByteArray& packet : Queued()) {
        // The cast keeps codes above 0x7F positive: 0x8A stays 138 where a plain char may be
        // negative.
        codes.append(quint8(packet[1]));
    }
    return codes;
}

void ExchFixture::ClearQueue() {
    std::lock_guard lock(FFrame->Mutex());
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        FFrame->ClearTxBuf(i);
    }
    FFrame->StartTx = FFrame->EndTx = 0;
}

// A sent head is what a following reply can answer. The assertion leaves just this helper on an
// empty ring; the calling test goes on.
void ExchFixture::MarkHeadSent() {
    std::lock_guard lock(FFrame->Mutex());
    PBuf head = FFrame->GetStartTxBuf();
    ASSERT_NE(head, nullptr);
    head->State = 1;
}

int ExchFixture::AddCard(quint32 ANumber, int ASumma, int AUseType, int ABonus) {
    TRFIDCard card;
    card.Number = ANumber;
    card.Summa = ASumma;
    card.IsActive = 1;
    card.UseType = AUseType;
    card.Bonus = ABonus;
    const int id = FBlock->AddRFIDCardDB(card, QString::number(ANumber));
    EXPECT_NE(id, 0);
    if (ASumma != 0) {
        // The balance is written in a second step because it needs the key of the new row.
        EXPECT_EQ(FBlock->UpdateRFIDCardMoneyDB(id, ASumma, 0, false), 1);
    }
    return id;
}

int ExchFixture::CardBalance(int ACardId) {
    return Value("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {ACardId}).toInt();
}

TSqlRows ExchFixture::Payments() {
    return Sql()
        .Select("SELECT SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, CARD_ID FROM PAYMENTS ORDER BY ID")
        .value_or(TSqlRows{});
}

QStringList ExchFixture::LogTexts(int AEventType) {
    QStringList texts;
    for (const TSqlRow& row :
         Sql()
             .Select("SELECT INFO FROM LOGS WHERE EVENT_TYPE = ? ORDER BY ID", {AEventType})
             .value_or(TSqlRows{})) {
        texts.append(row[0].toString());
    }
    return texts;
}
