#pragma once

#include "data/clock.h"
#include "data/config.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_data_sink.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <memory>

// Records what a post frame hands to the database.
class TRecordingSink : public TPostDataSink {
public:
    struct TLogEntry {
        int EventType;
        QString Memo;
        int Param1;
        int Param2;
    };
    struct TCounter {
        int CounterId;
        int DevId;
        int Counter;
        bool operator==(const TCounter&) const = default;
    };

    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) override {
        Log.append({AEventType, AMemo, AParam1, AParam2});
        return true;
    }
    void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) override {
        Counters.append({ACounterId, ADevId, ACounter});
    }
    bool FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) override {
        if (ANumber != CardNumber) {
            return false;
        }
        *ABalance = CardBalance;
        return true;
    }
    // Answers at once, as if the database had been quick.
    void RequestRFIDCardBalance(quint32 ANumber, QObject*,
                                std::function<void(bool, qint32)> ADone) override {
        ++BalanceLookups;
        qint32 balance = 0;
        const bool found = FindRFIDCardByNumber(ANumber, &balance);
        ADone(found, balance);
    }
    quint64 CardBalanceGeneration() const override { return BalanceGeneration; }

    QList<TLogEntry> Log;
    int BalanceLookups = 0;
    quint64 BalanceGeneration = 0;
    QList<TCounter> Counters;
    quint32 CardNumber = 0;
    qint32 CardBalance = 0;
};

// One post frame (index 0) with its configuration record, the manual clock
// and a recording database. The station has been running for two minutes
// unless a test says otherwise.
class PostFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the station program for `AMs` more (moves the clock).
    void Advance(qint64 AMs) { FClock.Advance(AMs); }
    // Pretends the station started `AMs` ago.
    void StartedAgo(qint64 AMs);

    // Copies a reply (address, code, data; the CRC is added) into the frame
    // and lets it decode it and refresh its state.
    void Reply(quint8 ACode, const QByteArray& AData);
    // The queued packets (without CRC), head first.
    QList<QByteArray> Queued() const;
    QList<int> QueuedCodes() const;
    void ClearQueue();
    // Marks the head slot as sent, as the link thread does.
    void MarkHeadSent();

    TManualClock FClock{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
    std::shared_ptr<const TConfigData> FSavedConfig;
    TRecordingSink FSink;
    std::unique_ptr<TFrameDevice> FFrame;
};

// "Ok" appended.
QByteArray WithOk(const QByteArray& AData);
