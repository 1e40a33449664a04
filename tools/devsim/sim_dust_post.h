#pragma once

#include "sim_device.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <array>

namespace devsim {

// A vacuum cleaner (or steam generator) post: keeps its function, money,
// card reader and settings, and answers the station's requests and
// commands in either protocol variant (new-price or old-price) and either
// layout of its price reply.
class TSimDustPost : public TSimDevice {
public:
    // Function codes of the new-price variant.
    static constexpr quint8 kPause = 0;
    static constexpr quint8 kMode3 = 5;
    static constexpr quint8 kDust = 6;
    static constexpr quint8 kAir = 7;
    static constexpr quint8 kTest = 8;

    TSimDustPost(quint8 AAddr, bool ANewPrice, bool APriceLayout1);

    std::optional<QByteArray> Answer(quint8 ACode, const QByteArray& AData) override;

    // Protocol.
    bool NewPrice;
    bool PriceLayout1; // "dust_version_1": the per-minute price layout
    quint8 Version = 12;
    bool Silent = false;
    bool WithoutOk = false;

    // Live state.
    quint8 Function = kPause; // master and slave code (new-price), X (old-price)
    qint64 Summa = 0;
    quint16 SummaBonus = 0;
    quint16 TimePaid = 0;
    bool CardPresent = false;
    quint32 CardNumber = 0;
    quint16 ShownBalance = 0;
    quint32 SummaCleared = 0;
    quint32 SummaNoneCleared = 0;
    quint8 BroadcastCode = 0xAE;
    bool Alarm = false;

    // Settings the post holds (changed by the station's commands).
    quint8 PriceMoney = 0;
    quint8 PricePaper = 0;
    quint8 PriceTicket = 0;
    quint8 PriceDust = 0;
    quint8 PriceAir = 0; // per minute (new-price), seconds (old-price 0x92)
    quint8 PriceMode3 = 0;
    quint8 CreditTime = 0;
    std::array<quint8, 8> StatePrices{}; // 1..7
    std::array<quint8, 18> Settings{};
    std::array<quint8, 16> PortBits{};
    QMap<int, QByteArray> Captions;
    QByteArray AdText;
    quint8 Valuta = 0;

    // Scripted events.
    // Coins into the acceptor: on the post's sum and in its resettable
    // counter of collected money.
    void InsertMoney(qint64 AAmount) {
        Summa += AAmount;
        SummaCleared += quint32(AAmount);
    }
    void Run(quint8 AFunction) { Function = AFunction; }
    void PresentCard(quint32 ANumber);
    void RemoveCard() { CardPresent = false; }
    // One second of use: a running function spends `APerSecond`; the post
    // pauses when the money is gone.
    void Spend(qint64 APerSecond);

    // The data of the last command with each code, as the station sent it.
    QMap<quint8, QByteArray> Received;
    QList<quint8> Commands;

    // The post's own record of the money the station's commands moved: what
    // it took from amount commands (an amount is taken once per control
    // number: a repeat after a lost answer is not credited again), how many
    // amounts it took, the cash it paid out and what it moved to cards.
    qint64 TakenTotal = 0;
    int Credits = 0;
    qint64 ReturnedCash = 0;
    qint64 ReturnedToCard = 0;

private:
    QByteArray Status() const;
    QByteArray PricesReply() const;
    void Apply(quint8 ACode, const QByteArray& AData);

    int FLastControl = -1;
};

} // namespace devsim
