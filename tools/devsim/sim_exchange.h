#pragma once

#include "sim_device.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <array>

namespace devsim {

// An exchange terminal: takes money, dispenses tokens and coins from its
// hoppers, reads cards, moves its sum onto a card and asks for a hand-over
// of its sum to a post, with the reply layouts of its firmware version
// (below 76 a 16-bit sum and one-byte prices, from 76 on 32 bits and two).
class TSimExchange : public TSimDevice {
public:
    static constexpr quint8 kReady = 255;

    TSimExchange(quint8 AAddr, int AVersion);

    std::optional<QByteArray> Answer(quint8 ACode, const QByteArray& AData) override;

    int Version;
    bool Silent = false;

    // Live state.
    quint8 StateCode = kReady;
    qint64 Summa = 0;
    std::array<quint8, 3> HoperLow{};
    quint16 ReceiptWord = 0;
    bool CardPresent = false;
    quint32 CardNumber = 0;
    quint8 PostRequest = 0;
    // Counters of the seven-counter reply; hopper 1 tokens, hopper 2 coins.
    std::array<quint16, 7> Counters{};
    // Prices: hoppers 1..3, ticket, paper, money.
    std::array<quint16, 6> Prices{};
    std::array<quint8, 10> Settings{};
    quint16 ShownBalance = 0;
    qint64 MovedToCards = 0;
    // The terminal's own record of the station's cash commands: what amount
    // commands really added (a repeat counts once) and what return commands
    // really took off (paid out, or handed over to a post).
    qint64 TakenTotal = 0;
    int Credits = 0;
    qint64 ReturnedTotal = 0;
    // Does not carry out the card move (0x8C) while set (acknowledges it).
    bool IgnoreCardMove = false;
    // Carries out the next command with this code but its acknowledgement
    // is lost.
    quint8 LoseAckOf = 0;

    // Scripted events.
    void InsertMoney(qint64 AAmount) { Summa += AAmount; }
    void PresentCard(quint32 ANumber);
    // The customer asks for a hand-over to target number `ATarget` (1-based).
    void RequestPost(quint8 ATarget) { PostRequest = quint8(0x80 | ATarget); }

    QMap<quint8, QByteArray> Received;
    QList<quint8> Commands;

private:
    QByteArray Status() const;
    void Apply(quint8 ACode, const QByteArray& AData);
    void Dispense(int AHoper, quint16 APrice, quint8 ACode);

    // Sequence byte of the last amount taken: a repeated amount command is
    // taken once.
    int FLastControl = -1;
};

} // namespace devsim
