#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace devsim {

// Faults a device shows in its replies (broadcast answers included).
struct TFaults {
    bool NoAnswer = false; // stays silent
    bool BadCrc = false;   // the reply's CRC is wrong
    int DelayMs = 0;       // pause before the reply starts
    QList<int> Pieces;     // reply sent in pieces of these sizes (the rest last)
    int PieceGapMs = 0;    // pause between two pieces
    QByteArray Garbage;    // sent instead of the reply when not empty
    int CorruptByte = -1;  // this byte of the reply (modulo its length) is changed
    int Count = -1;        // replies the faults apply to; -1 for all
    bool Active() const { return Count != 0; }
};

// One device on the simulated bus. Kinds derive from it and decide what they
// answer; the simulator frames the answer (address, code, CRC) and applies
// the faults.
class TSimDevice {
public:
    explicit TSimDevice(quint8 AAddr) : FAddr(AAddr) {}
    virtual ~TSimDevice() = default;

    quint8 Addr() const { return FAddr; }

    // The reply data (what follows address and code) to the packet with code
    // `ACode` and data `AData`; none for no reply at all.
    virtual std::optional<QByteArray> Answer(quint8 ACode, const QByteArray& AData) = 0;

    // Request bits of the broadcast answer when the device wants attention;
    // 0 when it does not.
    quint8 AttentionBits() const { return FAttentionCount != 0 ? FAttentionBits : 0; }
    // Wants attention with `ABits` for the next `ACount` calls (-1: always).
    void SetAttention(quint8 ABits, int ACount = 1);
    // Called when the device has answered a broadcast call.
    void AttentionAnswered();

private:
    const quint8 FAddr;
    quint8 FAttentionBits = 0;
    int FAttentionCount = 0;
};

// A device that answers every code with a configured reply: by default the
// acknowledgement "Ok".
class TGenericDevice : public TSimDevice {
public:
    explicit TGenericDevice(quint8 AAddr);

    std::optional<QByteArray> Answer(quint8 ACode, const QByteArray& AData) override;

    void SetReply(quint8 ACode, const QByteArray& AData) { FReplies.insert(ACode, AData); }
    void SetDefaultReply(const QByteArray& AData) { FDefaultReply = AData; }
    // Codes the device does not answer at all.
    void SetSilent(quint8 ACode, bool ASilent = true);

private:
    QHash<quint8, QByteArray> FReplies;
    QByteArray FDefaultReply;
    QList<quint8> FSilent;
};

} // namespace devsim
