#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class TFrameDevice;

// One function (program) of a post in the statistics: how long it ran since
// the counters were last reset.
struct TStatisticRow {
    int Function = 0;
    QString Name;
    quint32 Minutes = 0;
    double Percent = 0; // share of all functions' minutes, one decimal
};

// The sixteen rows from the counters the post reported last (seconds), named
// by the post's captions: function 0 is "Пауза", 15 "Уборка поста", a
// function without a caption its number.
QList<TStatisticRow> StatisticRows(const TFrameDevice& APost);

// The statistics of one post without the window: the request that refreshes
// the counters and the reset, whose time is stored as the option
// "LAST_RESET_STAT_" + `Id` once the post has acknowledged it.
class TPostStatistic : public QObject {
    Q_OBJECT

public:
    using TGetOption = std::function<QString(const QString& AName)>;
    using TSetOption = std::function<bool(const QString& AName, const QString& AValue)>;

    TPostStatistic(TGetOption AGet, TSetOption ASet, QObject* AParent = nullptr);

    static QString OptionName(const TFrameDevice& APost);

    // Shows a post: asks it for its counters.
    void Open(TFrameDevice* APost);
    TFrameDevice* Device() const { return FDevice; }

    // "Последний сброс статистики:" and the stored time or "Нет данных".
    QString LastResetText() const;

    // Queues the reset (0x2D); the message to show, empty when the ring had
    // no room (nothing is sent then).
    QString SendReset();

signals:
    // The post acknowledged the reset and its time is stored.
    void ResetStored(TFrameDevice* APost);

private:
    void OnCommandAcknowledged(TFrameDevice* APost, const QByteArray& ASent);

    TGetOption FGetOption;
    TSetOption FSetOption;
    TFrameDevice* FDevice = nullptr;
    QList<TFrameDevice*> FWaitingReset;
    QList<TFrameDevice*> FConnected;
};
