#pragma once

#include "data/config.h"
#include "data/database/database_fixture.h"
#include "devices/exchange/exch_database.h"
#include "devices/exchange/frame_ext_device.h"

#include <QByteArray>
#include <QList>
#include <map>
#include <memory>

// A hand-over target whose sum and answers the test scripts.
class TScriptedTarget : public TExchHandOverTarget {
public:
    bool IsOnline() const override { return Online; }
    qint32 TargetSumma() const override { return Summa; }
    bool CanCredit(qint32) override { return true; }
    bool Credit(qint32 ASumma) override {
        Credits.append(ASumma);
        return true;
    }
    void DropCredit() override { ++Drops; }
    void AddTargetLog(const QString& AText) override { Log.append(AText); }
    QString TargetCaption() const override { return QStringLiteral("Пост"); }
    void ReportCredit(qint32 ASumma) override { Reported.append(ASumma); }

    bool Online = true;
    qint32 Summa = 0;
    QList<qint32> Credits;
    int Drops = 0;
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
    int LedgerDeviceId(int AIndex) const override { return AIndex; }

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
