#pragma once

#include "sim_device.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <array>

namespace devsim {

// A wash post controller: keeps its own state (program, amount, card and
// receipt flags, settings) and answers every request and command of a post
// with the layout of its firmware version and board version.
class TSimWashPost : public TSimDevice {
public:
    static constexpr int kPriceCount = 18;

    TSimWashPost(quint8 AAddr, int AVersion, int ABoardVersion = 0);

    std::optional<QByteArray> Answer(quint8 ACode, const QByteArray& AData) override;

    // Firmware.
    int Version;
    int BoardVersion;
    // The station reads the long status reply (its "dev_version" is 0): "Ok"
    // at data byte 13. Otherwise the short one, with "Ok" at 10 or, with
    // `StatusTestByte`, at 11.
    bool LongStatus = true;
    bool StatusTestByte = false;
    // Data bytes of the behaviour reply before its "Ok": 12, 16 or 18.
    int BehaviourForm = 18;
    // From version 67: the four last prices as single bytes ("Ok" at 32).
    bool ShortPriceTail = false;
    // Answers nothing at all while set.
    bool Silent = false;
    // Answers without the "Ok" while set.
    bool WithoutOk = false;

    // Live state.
    quint8 Program = 0;     // slave code
    int MasterCode = -1;    // -1: the same as the program
    quint8 Identified = 1;  // 0 asks the station to read the information
    quint8 WaterRashod = 0; // d3
    quint8 InitResult = 0;  // d4
    quint8 Payment = 0;     // d5
    quint8 SensorBits = 0;  // d6
    qint64 Summa = 0;
    quint16 SummaBonus = 0;
    bool CardPresent = false;
    bool ReceiptAsked = false;
    bool ErrorFlag = false;
    quint8 TestModeByte = 0;
    quint32 CardNumber = 0;

    // Settings the post holds (changed by the station's commands).
    std::array<quint16, kPriceCount> Prices{};
    std::array<quint8, 10> Pumps{}; // power/type pairs: foam, wax, pumps 3, 4, 5
    std::array<quint8, 18> Behaviour{};
    std::array<quint8, 2> Climate{};
    std::array<quint8, 4> Bonus{};
    quint8 Valuta = 0;
    quint8 DeviceType = 0;
    quint8 DontUsePriority = 0;
    quint8 BroadcastCode = 0xAE;
    quint32 SummaCleared = 0;
    quint32 SummaNoneCleared = 0;
    quint32 MotoHours = 0;
    // Seconds each function 0 ... 15 has run since the last reset (0x2D).
    std::array<quint32, 16> Statistic{};
    // Button light mode (0x9A / 0x9B), light-off time (0x9C / 0x9D), button
    // light speed (0x9E / 0x9F).
    quint8 BtnLightMode = 0;
    quint8 TimeLightOff = 0;
    quint8 BtnLightSpeed = 0;

    // Money the station moves (sim_wash_post_money.cpp).
    // A customer already spends this much of each credit before the next status.
    qint64 SpendOnCredit = 0;
    // Credits taken (amount commands with a new control number).
    int Credits = 0;
    // Credits are acknowledged but reach the amount only when released.
    bool HoldCredits = false;
    qint64 HeldCredit = 0;
    // A customer puts this much in just before the next return command is
    // carried out (after the station's last look at the post).
    qint64 InsertBeforeReturn = 0;
    void ReleaseCredits() {
        Summa += HeldCredit;
        HeldCredit = 0;
    }
    // The post's own record of the money the station moved: what amount
    // commands really added (a repeat counts once), what return commands
    // really took off (to a card, or handed out as cash), and the receipts
    // the station acknowledged.
    qint64 TakenTotal = 0;
    qint64 ReturnedToCard = 0;
    qint64 ReturnedCash = 0;
    int Returns = 0;
    qint64 ReceiptsAcked = 0;
    // Codes the post does not answer at all.
    QList<quint8> Unanswered;
    // Codes the post carries out but whose answers are lost.
    QList<quint8> AnswersLost;
    // Receipts of money paid at the post, oldest first; the status asks the
    // station to fetch them.
    void AddReceipt(quint16 ASumma);
    QList<quint16> Receipts;
    quint8 ReceiptNumber = 0;
    // Requests and acknowledgements of receipts that get lost on the line.
    int LostReceiptRequests = 0;
    int LostReceiptAcks = 0;
    // A robot or barrier post (device type 4..6) reports the program the
    // customer chose where other posts report their init result.
    void ChooseRobotProgram(quint8 AProgram) { InitResult = AProgram; }

    // Scripted events.
    // Cash into the acceptor: on the post's sum and in its resettable
    // counter of collected money.
    void InsertMoney(qint64 AAmount) {
        Summa += AAmount;
        SummaCleared += quint32(AAmount);
    }
    void RunProgram(quint8 AProgram) { Program = AProgram; }
    // A card at the reader, announced through the broadcast answer.
    void PresentCard(quint32 ANumber);

    // The data of the last command with each code, as the station sent it.
    QMap<quint8, QByteArray> Received;
    QList<quint8> Commands;

private:
    QByteArray Status() const;
    QByteArray Info() const;
    QByteArray PricesReply() const;
    void Apply(quint8 ACode, const QByteArray& AData);
    void TakeAmount(const QByteArray& AData);
    void ReturnAmount(const QByteArray& AData);
    std::optional<QByteArray> ReceiptAnswer(const QByteArray& AData);
    int FLastControl = -1;
    bool FReceiptReported = false;
};

} // namespace devsim
