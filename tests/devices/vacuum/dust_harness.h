#pragma once

#include "data/clock.h"
#include "data/config.h"
#include "devices/vacuum/frame_dust_device.h"

#include <QByteArray>
#include <QList>
#include <memory>

// One vacuum post frame (index 0, address 40) on the configuration of a
// test: replies are fed to it as the receive handler does, and its queue is
// read back. The caller installs the clock.
class TDustHarness {
public:
    static constexpr quint8 kAddr = 40;

    // Replaces the configuration with one vacuum post of that variant.
    explicit TDustHarness(bool ANewPrice, bool APriceLayout1 = false);
    ~TDustHarness();

    TFrameDustDevice& Frame() { return *FFrame; }

    // Copies a reply (address, code, data; the CRC is added) into the frame,
    // lets it decode it and refresh its state, then runs the work it queued.
    void Reply(quint8 ACode, const QByteArray& AData);
    // A status reply of the frame's variant with "Ok" at 13.
    static QByteArray NewStatus(quint8 AMaster, int ASumma, int ABonus = 0, quint8 ACard = 0);
    static QByteArray OldStatus(quint8 AX, quint8 AMaster, quint8 ASlave, int ASumma,
                                int ATimePaid = 0, quint8 ACard = 0, quint8 APriceMoney = 0,
                                quint8 ACreditTime = 0, quint8 APriceAir = 0);
    // The card reply 0x53 with that number.
    void Card(quint32 ANumber);

    // The queued packets (without CRC), head first, and their codes.
    QList<QByteArray> Queued() const;
    QList<int> QueuedCodes() const;
    void ClearQueue();
    // Marks the head slot as sent, as the link thread does.
    void MarkHeadSent();
    // Answers the head command with "Ok" as the post would.
    void AckHead();
    // The post acknowledges the first money command (0x80, 0x81) in the
    // ring; the commands queued before it are dropped.
    void AckMoney();
    // The link thread gives the first money command up unanswered.
    void LoseMoney();

private:
    std::shared_ptr<const TConfigData> FSavedConfig;
    std::unique_ptr<TFrameDustDevice> FFrame;
};
