/*
 * Plays the post's side for a single vacuum frame: it builds replies, puts them into the frame's
 * receive buffer and inspects or edits the transmit ring. Reply is the way in for status, card and
 * acknowledgement alike, and it takes the frame's mutex itself, so the helpers that end in it must
 * not hold that lock. The configuration is replaced for the life of the harness and restored after
 * the frame is gone.
 */
#include "dust_harness.h"

#include "bus/packet.h"

#include <cstring>

TDustHarness::TDustHarness(bool ANewPrice, bool APriceLayout1) {
    FSavedConfig = Config.Snapshot();
    Config.Update([&](TConfigData& c) {
        c = DefaultConfigData();
        c.UseDust = 1;
        c.DustCount = 1;
        c.UseRFID = 1;
        c.DustVersion1 = APriceLayout1 ? 1 : 0;
        TDustDeviceData dust = DefaultDustDeviceData();
        dust.NetAddr = kAddr;
        dust.ConfigIsNewPrice = ANewPrice ? 1 : 0;
        c.DustData = {dust};
    });
    FFrame = std::make_unique<TFrameDustDevice>();
    // Index 0 is the record just written to DustData, so the configuration has to be in place
    // before this.
    FFrame->SetId(0);
}

TDustHarness::~TDustHarness() {
    FFrame.reset();
    Config.Update([this](TConfigData& c) { c = *FSavedConfig; });
}

void TDustHarness::Reply(quint8 ACode, const QByteArray& AData) {
    QByteArray packet;
    packet.append(char(kAddr));
    packet.append(char(ACode));
    packet.append(AData);
    packet = bus::WithCrc(packet);
    {
        std::lock_guard lock(FFrame->Mutex());
        std::memcpy(FFrame->BufferRx, packet.constData(), size_t(packet.size()));
        FFrame->CountRx = int(packet.size());
        FFrame->RxData();
        FFrame->ShowState();
    }
    // The braces above end the lock first, so the queued work starts with the frame's mutex free.
    FFrame->RunPendingWork();
}

// The sum is in bytes 7 and 8 and the bonus in 9 and 10, high byte first: 300 is sent as 01 2C.
// Amounts above 65535 lose their upper bits.
QByteArray TDustHarness::NewStatus(quint8 AMaster, int ASumma, int ABonus, quint8 ACard) {
    QByteArray data(13, char(0));
    data[0] = char(AMaster);
    data[1] = char(AMaster);
    data[7] = char(ASumma >> 8);
    data[8] = char(ASumma);
    data[9] = char(ABonus >> 8);
    data[10] = char(ABonus);
    data[11] = char(ACard);
    return data + "Ok";
}

// Here bytes 7 and 8 hold the paid time and the sum moves to 9 and 10, so the builder must match
// the frame's variant.
QByteArray TDustHarness::OldStatus(quint8 AX, quint8 AMaster, quint8 ASlave, int ASumma,
                                   int ATimePaid, quint8 ACard, quint8 APriceMoney,
                                   quint8 ACreditTime, quint8 APriceAir) {
    QByteArray data(13, char(0));
    data[0] = char(AX);
    data[1] = char(AMaster);
    data[2] = char(ASlave);
    data[3] = char(APriceMoney);
    data[4] = char(ACreditTime);
    data[7] = char(ATimePaid >> 8);
    data[8] = char(ATimePaid);
    data[9] = char(ASumma >> 8);
    data[10] = char(ASumma);
    data[11] = char(ACard);
    data[12] = char(APriceAir);
    return data + "Ok";
}

void TDustHarness::Card(quint32 ANumber) {
    QByteArray data;
    // Sends the highest byte first: 0x00A1B2C3 goes out as 00 A1 B2 C3.
    for (int shift = 24; shift >= 0; shift -= 8) {
        data.append(char((ANumber >> shift) & 0xFF));
    }
    Reply(0x53, data + "Ok");
}

QList<QByteArray> TDustHarness::Queued() const {
    QList<QByteArray> packets;
    std::lock_guard lock(FFrame->Mutex());
    int index = FFrame->StartTx;
    for (int step = 0; step < TFrameTemplate::kTxRingSize; ++step) {
        const TBuf& slot = FFrame->BufferTx[index];
        if (slot.Len != 0) {
            packets.append(QByteArray(reinterpret_cast<const char*>(slot.Buf), slot.Len));
        }
        index = (index + 1) % TFrameTemplate::kTxRingSize;
    }
    return packets;
}

QList<int> TDustHarness::QueuedCodes() const {
    QList<int> codes;
    for (const QByteArray& packet : Queued()) {
        codes.append(quint8(packet[1]));
    }
    return codes;
}

void TDustHarness::ClearQueue() {
    std::lock_guard lock(FFrame->Mutex());
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        FFrame->ClearTxBuf(i);
    }
    FFrame->StartTx = FFrame->EndTx = 0;
}

void TDustHarness::MarkHeadSent() {
    if (PBuf head = FFrame->GetStartTxBuf()) {
        head->State = 1;
    }
}

void TDustHarness::AckHead() {
    PBuf head = FFrame->GetStartTxBuf();
    if (!head) {
        return;
    }
    // The slot is marked as sent before the answer arrives, the state in which the link thread
    // would have left it.
    head->State = 1;
    Reply(head->Buf[1], "Ok");
}

namespace {

// 0x81 puts a credit on the post and 0x80 takes money back from it.
bool IsMoneyCode(quint8 ACode) {
    return ACode == 0x80 || ACode == 0x81;
}

} // namespace

void TDustHarness::AckMoney() {
    {
        std::lock_guard lock(FFrame->Mutex());
        // Drops commands from the head until a money code leads: with 0x50, 0x8B, 0x81 queued the
        // head moves on by two. An empty slot ends the loop, so it also stops when no money
        // command is queued.
        while (FFrame->BufferTx[FFrame->StartTx].Len != 0 &&
               !IsMoneyCode(FFrame->BufferTx[FFrame->StartTx].Buf[1])) {
            FFrame->ClearTxBuf(FFrame->StartTx);
            FFrame->StartTx = (FFrame->StartTx + 1) % TFrameTemplate::kTxRingSize;
        }
    }
    AckHead();
}

void TDustHarness::LoseMoney() {
    std::lock_guard lock(FFrame->Mutex());
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        if (FFrame->BufferTx[i].Len != 0 && IsMoneyCode(FFrame->BufferTx[i].Buf[1])) {
            // Only the slot is emptied; StartTx and EndTx stay, and no reply is fed, so the frame
            // gets no acknowledgement for the amount.
            FFrame->ClearTxBuf(i);
            return;
        }
    }
}
