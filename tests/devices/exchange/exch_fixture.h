#pragma once

#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/database_fixture.h"
#include "data/money_paid.h"
#include "devices/exchange/exch_database.h"
#include "devices/exchange/frame_ext_device.h"

#include <QByteArray>
#include <QList>
#include <map>
#include <memory>

// A hand-over target whose answers the test scripts. Like the station's
// targets it takes a hand-over by passing the terminal's record over to its
// own in the database (device `DevId`); it books nothing itself.
class TScriptedTarget : public TExchHandOverTarget {
public:
    bool IsOnline() const override { return Online; }
    bool CanCredit(qint32) override { return !Busy; }
    bool TakeHandOver(qint32 ASumma, int AFromDevId) override {
        TMoneyInFlight money;
        money.DevId = DevId;
        money.Oper = moExchangeTransfer;
        money.PayType = ptCash;
        money.Summa = ASumma;
        money.InFlight = true;
        if (Busy || !Block || !Block->PassMoneyInFlightDB(AFromDevId, money)) {
            return false;
        }
        Credits.append(ASumma);
        return true;
    }
    void AddTargetLog(const QString& AText) override { Log.append(AText); }
    QString TargetCaption() const override { return QStringLiteral("Пост"); }
    void ReportCredit(qint32 ASumma) override { Reported.append(ASumma); }

    TDataBlock* Block = nullptr;
    int DevId = 0;
    bool Online = true;
    // Its own money is in flight: it takes nothing now.
    bool Busy = false;
    QList<qint32> Credits;
    QStringList Log;
    QList<qint32> Reported;
};

class TScriptedTargets : public TExchTargetDirectory {
public:
    int PostCount() const override { return 2; }
    int DustCount() const override { return 1; }
    TExchHandOverTarget* Target(int AIndex) override {
        const auto found = Targets.find(AIndex);
        return found == Targets.end() ? nullptr : found->second.get();
    }

    std::map<int, std::unique_ptr<TScriptedTarget>> Targets;
};

// One exchange terminal frame (index 0, address 30) on a real database,
// with scripted hand-over targets, the manual clock and recorded receipts
// and operator messages. Replies are fed straight into the frame.
class ExchFixture : public TDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the frame on line with a known version (no reply needed).
    void Online(int AVersion);
    // A reply (address, code, data; CRC bytes added) decoded by the frame,
    // its tile refreshed and the deferred work run.
    void Reply(quint8 ACode, const QByteArray& AData);
    // A status reply of the frame's version: state code, sum, card, target.
    void Status(quint8 AStateCode, quint32 ASumma, quint8 ACard = 0, quint8 APost = 0,
                quint16 AReceipt = 0);
    // The terminal's money counters with its count of returns.
    void ReturnsCounted(quint32 AReturns);
    // Device, operation, amount, target and flag of the money in flight.
    TSqlRows InFlight();
    // Runs the deferred work and the tile refresh once.
    void Refresh();
    void RunEvents();
    QList<QByteArray> Queued() const;
    QList<int> QueuedCodes() const;
    void ClearQueue();
    void MarkHeadSent();
    // Adds a card; its key.
    int AddCard(quint32 ANumber, int ASumma, int AUseType = 0, int ABonus = 0);
    int CardBalance(int ACardId);
    TSqlRows Payments();
    QStringList LogTexts(int AEventType);

    std::shared_ptr<const TConfigData> FSavedConfig;
    std::unique_ptr<TDataBlock> FBlock;
    TExchDatabase FSink;
    TScriptedTargets FTargets;
    std::unique_ptr<TFrameExtDevice> FFrame;
    struct TReceipt {
        qint32 Summa;
        int PayType;
        QString Item;
    };
    QList<TReceipt> FReceipts;
    QStringList FOperatorMessages;
    QList<TRFIDCard> FDialogCards;
};

// "Ok" appended.
QByteArray WithOk(const QByteArray& AData);
