/*
 * Each sender of the post device is called with known values, and the packet it leaves in the
 * queue is compared byte by byte. A packet starts with the address 5 and the command code,
 * followed by the data; the checksum is not part of the compared bytes. Senders return false and
 * queue nothing when a value, index or length does not fit, though some still store the value in
 * the configuration. The firmware version selects the format, so it is set before sending.
 */
#include "post_test_support.h"

#include <functional>

namespace {

// One call and its expected packet. Send gets the device as an argument, so the same table row
// works with whatever device the fixture holds.
struct TSenderCase {
    const char* Name;
    int DevVersion;
    std::function<bool(TFrameDevice&)> Send;
    const char* Hex; // the queued packet without CRC
};

} // namespace

class PostSenders : public PostFixture {};

TEST_F(PostSenders, QueueTheExactBytes) {
    // The high and low bytes of each price differ, so a swapped, cut or misplaced byte shows up in
    // the packet.
    Config.Update([](TConfigData& c) {
        TDeviceData& d = c.DeviceData[0];
        d.ConfigPriceColdWater = 0x0102;
        d.ConfigPriceHotWater = 0x0304;
        d.ConfigPriceState14 = 0x0A0B;
        d.ConfigPriceTime = 0x0C0D;
        d.ConfigPriceMoney = 0x0E0F;
        d.ConfigInverterType = 4;
        d.ConfigInverterAddress = 7;
    });
    // Below version 53 a price is cut to its low byte, 0x0102 to 02; from 53 on it is a word, and
    // from 67 on four more words follow, among them the time and money prices. Card sums grow from
    // two to four bytes at version 76. A currency code shorter than three letters is filled with
    // zero, and captions go out in Windows-1251 after a leading space. The pay block mask 5
    // becomes one byte for each bit: 01 00 01.
    const std::vector<TSenderCase> cases = {
        {"prices below 53", 52, [](TFrameDevice& f) { return f.SetPrices(); },
         "0556020400000000000000000000000b"},
        {"prices 53", 53, [](TFrameDevice& f) { return f.SetPrices(); },
         "055601020304000000000000000000000000000000000000000000000a0b"},
        {"prices 66", 66, [](TFrameDevice& f) { return f.SetPrices(); },
         "055601020304000000000000000000000000000000000000000000000a0b"},
        {"prices 67", 67, [](TFrameDevice& f) { return f.SetPrices(); },
         "055601020304000000000000000000000000000000000000000000000a0b0c0d000000000e0f"},
        {"card sum 16 bits", 75, [](TFrameDevice& f) { return f.SendRFIDCardSumma(60000, 0, 0); },
         "058bea6001"},
        {"card sum 32 bits", 76, [](TFrameDevice& f) { return f.SendRFIDCardSumma(70000, 0, 0); },
         "058b0001117001"},
        {"valuta 8", 80, [](TFrameDevice& f) { return f.SendValuta(8, "BYN", 1); },
         "05dbdbc842594e"},
        {"valuta 9 short code", 80, [](TFrameDevice& f) { return f.SendValuta(9, "AB", 1); },
         "05dbdbde414200"},
        {"valuta 0", 80, [](TFrameDevice& f) { return f.SendValuta(0, "RUB", 1); },
         "05dbdb00000000"},
        {"valuta 3 sends no code", 80, [](TFrameDevice& f) { return f.SendValuta(3, "XYZ", 1); },
         "05dbdb03000000"},
        {"port bit", 80, [](TFrameDevice& f) { return f.SetPortBit(0x1234, 3, false, 0); },
         "05a33412"},
        {"cyrillic caption", 80,
         [](TFrameDevice& f) { return f.SetCaptionText("Пена 1", 4, true, 0); },
         "05b420cfe5ede02031"},
        {"reset goes to address + 100", 80, [](TFrameDevice& f) { return f.SendCommandReset(); },
         "6988699 9"},
        {"return", 80, [](TFrameDevice& f) { return f.SendReturnSumma(300, 0); }, "0580012c01"},
        {"cashless payment", 80, [](TFrameDevice& f) { return f.SendBeznalPaymentCommand(258); },
         "051a050102"},
        {"robot program", 80, [](TFrameDevice& f) { return f.SendRobotProgram(2); }, "051a7205"},
        {"pay block mask", 80, [](TFrameDevice& f) { return f.SendPayBlockCommand(0x5); },
         "051a03010001"},
        {"null sum", 80, [](TFrameDevice& f) { return f.SendSummaNull(9); }, "0581000009"},
        {"new address", 80, [](TFrameDevice& f) { return f.SendNewAddr(7, 0); }, "05d6d607"},
        {"slave speed", 80, [](TFrameDevice& f) { return f.SendSlaveSpeed(3, 0); }, "05f7f703"},
        {"measured voltage", 80, [](TFrameDevice& f) { return f.SendMeasU(2305, 0); }, "054f0901"},
        {"foam pump as dosing pump", 80,
         [](TFrameDevice& f) { return f.SetConfigNasosPena(40, 2, true, false, 0); }, "05546302"},
    };
    for (const TSenderCase& item : cases) {
        SCOPED_TRACE(item.Name);
        ClearQueue();
        FFrame->DevVersion = item.DevVersion;
        FFrame->LoadDeviceConfig();
        ASSERT_TRUE(item.Send(*FFrame));
        // Exactly one packet is required before the first is read, which also shows that a sender
        // does not queue extra commands.
        ASSERT_EQ(Queued().size(), 1);
        EXPECT_EQ(Queued()[0].toHex(), QByteArray(item.Hex).replace(" ", ""));
    }
}

TEST_F(PostSenders, InverterConfigSendsThreeCommandsAndTypeFourAsThree) {
    Config.Update([](TConfigData& c) {
        c.DeviceData[0].ConfigInverterType = 4;
        c.DeviceData[0].ConfigInverterAddress = 7;
        c.DeviceData[0].ConfigInverterPower15 = 99;
    });
    FFrame->LoadDeviceConfig();
    FFrame->SendInverterConfig();
    const QList<QByteArray> packets = Queued();
    ASSERT_EQ(packets.size(), 3);
    EXPECT_EQ(packets[0].toHex(), "053007");
    // Address, code and 15 power bytes make 17, so ConfigInverterPower15 is the last byte, at
    // index 16.
    EXPECT_EQ(packets[1].size(), 17);
    EXPECT_EQ(quint8(packets[1][16]), 99);
    // The configured type 4 is sent as 3, while the stored setting is not what the post receives.
    EXPECT_EQ(packets[2].toHex(), "053303");
}

TEST_F(PostSenders, AmountsAWordCannotCarryAreRefusedAndNothingIsQueued) {
    // Version 75 is the last with a 16-bit card sum, so 70000 has to be refused here although
    // version 76 accepts it.
    FFrame->DevVersion = 75;
    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        {"credit", [&] { return FFrame->SendSumma(70000, true, false, 1); }},
        {"negative credit", [&] { return FFrame->SendSumma(-1, true, false, 1); }},
        {"return", [&] { return FFrame->SendReturnSumma(65536, 0); }},
        {"cashless", [&] { return FFrame->SendBeznalPaymentCommand(100000); }},
        {"card sum to an old post", [&] { return FFrame->SendRFIDCardSumma(70000, 0, 0); }},
    };
    for (const auto& [name, send] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(send());
        EXPECT_FALSE(FFrame->LastError.isEmpty());
        EXPECT_TRUE(Queued().isEmpty());
    }
    // The refused credits must not leave an amount waiting for payment.
    EXPECT_EQ(FFrame->SummaNeedPayment, 0);
    // The largest amount that fits still goes out whole.
    EXPECT_TRUE(FFrame->SendSumma(65535, false, false, 1));
    // The amount follows the address and the code, at bytes 2 and 3.
    EXPECT_EQ(Queued().value(0).mid(2, 2).toHex(), "ffff");
}

TEST_F(PostSenders, OutsideIndexesAndLengthsAreRefused) {
    // The array is longer than the largest length tried, so the calls stay inside it whatever the
    // sender does with the length.
    const quint8 raw[300] = {5, 0x50};
    EXPECT_FALSE(FFrame->SendCommandString(raw, 1, 0, false));
    EXPECT_FALSE(FFrame->SendCommandString(raw, 256, 0, false));
    EXPECT_FALSE(FFrame->SendCommandString(nullptr, 4, 0, false));
    // Ports and captions have indexes 0 to 15, and a port mask must fit 16 bits. Outputs are
    // numbered from 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE(FFrame->SetPortBit(1, 16, false, 0));
    EXPECT_FALSE(FFrame->SetPortBit(1, -1, false, 0));
    EXPECT_FALSE(FFrame->SetPortBit(0x10000, 2, false, 0));
    EXPECT_FALSE(FFrame->SetCaptionText("x", 16, false, 0));
    EXPECT_FALSE(FFrame->SendStateNewSetup(16, 0));
    EXPECT_FALSE(FFrame->SendRobotBonus(0, 0));
    EXPECT_FALSE(FFrame->SendRobotBonus(4, 0));
    EXPECT_FALSE(FFrame->SendRobotProgram(5));
    EXPECT_FALSE(FFrame->SendOutCommand(6, 10));
    EXPECT_TRUE(Queued().isEmpty());
    // A refused caption index must not touch the stored captions either.
    EXPECT_EQ(Config->DeviceData[0].Captions[0], "");

    // 255 is the largest length accepted. The last two arguments end up in the slot as NoCRC and
    // NoRetry.
    ASSERT_TRUE(FFrame->SendCommandString(raw, 255, 1, true));
    const TBuf& slot = FFrame->BufferTx[FFrame->StartTx];
    EXPECT_EQ(slot.Len, 255);
    EXPECT_EQ(slot.NoCRC, 1);
    EXPECT_TRUE(slot.NoRetry);
}

TEST_F(PostSenders, LongTextsAreStoredButNotSent) {
    const QString caption(199, QChar('a')); // 200 with its leading space
    EXPECT_FALSE(FFrame->SetCaptionText(caption, 2, true, 0));
    EXPECT_EQ(Config->DeviceData[0].Captions[2], caption);
    // 198 letters and the leading space make 199 bytes, the longest caption that is sent; one
    // letter more is stored only.
    EXPECT_TRUE(FFrame->SetCaptionText(caption.left(198), 2, true, 0));
    EXPECT_FALSE(FFrame->SetAdText(QString(200, 'b'), true, 0));
    EXPECT_EQ(FFrame->DeviceConfig.ConfigAdText, QString(200, 'b'));
    EXPECT_EQ(QueuedCodes(), QList<int>({0xB2}));
}

TEST_F(PostSenders, SinglePricesOnlyBelowVersion67) {
    FFrame->DevVersion = 66;
    EXPECT_TRUE(FFrame->SetTimePrice(12, false, 0));
    EXPECT_TRUE(FFrame->BufferTx[FFrame->StartTx].IsData); // always marked as data
    FFrame->DevVersion = 67;
    // From version 67 the price list carries the time and money prices itself, so the single
    // command is refused. The new price is still stored and can go out with the list.
    EXPECT_FALSE(FFrame->SetMoneyPrice(30, false, 0));
    EXPECT_EQ(QueuedCodes(), QList<int>({0x5D}));
    EXPECT_EQ(Config->DeviceData[0].ConfigPriceMoney, 30);
}

TEST_F(PostSenders, ControlNumberRunsFromTwoTo127) {
    // The number goes 126, 127 and then back to 2, so 0 and 1 are skipped. The packet holds its
    // low six bits: 126 gives 62 and 127 gives 63. The first flag of SendSumma sets bit 7 of that
    // byte and the second sets bit 6.
    FFrame->ControlNumber = 126;
    FFrame->SendSumma(10, true, true, 1);
    FFrame->SendSumma(10, false, false, 1);
    FFrame->SendSumma(10, false, true, 1);
    const QList<QByteArray> packets = Queued();
    ASSERT_EQ(packets.size(), 3);
    EXPECT_EQ(quint8(packets[0][4]), 0x80 | 0x40 | (126 & 0x3F));
    EXPECT_EQ(quint8(packets[1][4]), 127 & 0x3F);
    EXPECT_EQ(quint8(packets[2][4]), 0x40 | 2);
    // ControlNumberLast is the number used in the last packet, ControlNumber the one for the next.
    EXPECT_EQ(FFrame->ControlNumberLast, 2);
    EXPECT_EQ(FFrame->ControlNumber, 3);
}

TEST_F(PostSenders, OutputTimersSendTheSecondsLeft) {
    FFrame->SendOutCommand(2, 10);
    // Each command carries all six outputs, so a running timer is sent again with what is left: 10
    // seconds less 4 gives 6, the byte 0x86. Bit 7 marks an output that is on.
    Advance(4000);
    FFrame->SendOutCommand(0, 3);
    // After 7.5 seconds output 2 has 2.5 left, which goes out as 3. Output 0 was given 3 seconds
    // and has passed them.
    Advance(3500);
    FFrame->SendOutCommand(5, 1);
    const QList<QByteArray> packets = Queued();
    ASSERT_EQ(packets.size(), 3);
    EXPECT_EQ(packets[0].toHex(), "051a0100008a00000001");
    EXPECT_EQ(packets[1].toHex(), "051a0183008600000001");
    // Output 0 has run out and is reset; output 2 has 3 whole seconds left.
    EXPECT_EQ(packets[2].toHex(), "051a0100008300008101");
}

TEST_F(PostSenders, AlarmAndTestMode) {
    FFrame->SetAlarm();
    // SetAlarm has no argument and works as a switch, so the second call ends the alarm and
    // IsAlarm is false at the end.
    FFrame->SetAlarm();
    FFrame->SetTestMode(true);
    EXPECT_TRUE(FFrame->IsTest);
    FFrame->SetTestMode(false);
    EXPECT_EQ(QueuedCodes(), QList<int>({0x7A, 0x7B, 0x78, 0x7F, 0xFF}));
    EXPECT_FALSE(FFrame->IsAlarm);
}
