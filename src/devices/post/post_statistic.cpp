/*
 * Turns a post's per-function second counters into rows of minutes and shares, and handles
 * refreshing and resetting those counters. A reset takes two steps: SendReset marks the post as
 * waiting, and the acknowledgement handler that Open connected stores the time. Open must
 * therefore come before SendReset, which does nothing without a current post.
 */
#include "devices/post/post_statistic.h"

#include "data/clock.h"
#include "devices/post/dev_setup.h"
#include "devices/post/frame_device.h"

#include <cmath>

namespace {

constexpr int kResetCode = 0x2D;

QString FunctionName(const TFrameDevice& APost, int AFunction) {
    if (AFunction == 0) {
        return QStringLiteral("Пауза");
    }
    if (AFunction == kPostProgramCount - 1) {
        return QStringLiteral("Уборка поста");
    }
    const QString caption = APost.DeviceConfig.Captions[size_t(AFunction)].trimmed();
    return caption.isEmpty() ? QString::number(AFunction) : caption;
}

} // namespace

QList<TStatisticRow> StatisticRows(const TFrameDevice& APost) {
    QList<TStatisticRow> rows;
    quint64 total = 0;
    for (int f = 0; f < kPostProgramCount; ++f) {
        TStatisticRow row;
        row.Function = f;
        row.Name = FunctionName(APost, f);
        // Whole minutes only: 119 seconds gives 1. The total adds these cut values, so shares
        // match the minutes shown.
        row.Minutes = APost.DevStatistic[size_t(f)] / 60;
        total += row.Minutes;
        rows.append(row);
    }
    for (TStatisticRow& row : rows) {
        // With 1 minute of 3, 333.33 rounds to 333 and gives 33.3; three such rows add up to 99.9,
        // not 100. A zero total skips the division.
        row.Percent = total == 0 ? 0 : std::round(row.Minutes * 1000.0 / double(total)) / 10.0;
    }
    return rows;
}

TPostStatistic::TPostStatistic(TGetOption AGet, TSetOption ASet, QObject* AParent)
    : QObject(AParent), FGetOption(std::move(AGet)), FSetOption(std::move(ASet)) {}

QString TPostStatistic::OptionName(const TFrameDevice& APost) {
    return "LAST_RESET_STAT_" + QString::number(APost.Id);
}

void TPostStatistic::Open(TFrameDevice* APost) {
    // Reopening a post must not connect it twice, or its handler would run twice per
    // acknowledgement.
    if (APost && !FConnected.contains(APost)) {
        // Queued: the option is written after the reply handler returned.
        connect(
            APost, &TFrameDevice::CommandAcknowledged, this,
            [this, APost](const QByteArray& ASent) { OnCommandAcknowledged(APost, ASent); },
            Qt::QueuedConnection);
        FConnected.append(APost);
    }
    FDevice = APost;
    if (FDevice && FreeTxRoom(*FDevice) > 0) {
        FDevice->SendStatReq(0);
    }
}

QString TPostStatistic::LastResetText() const {
    const QString stored = FDevice && FGetOption ? FGetOption(OptionName(*FDevice)) : QString();
    return "Последний сброс статистики:\r\n" + (stored.isEmpty() ? "Нет данных" : stored);
}

QString TPostStatistic::SendReset() {
    if (!FDevice || FreeTxRoom(*FDevice) < 1 || !FDevice->SendCommandStatisticReset()) {
        return {};
    }
    // Waiting is tracked per post, so an acknowledgement still counts after another post is
    // opened.
    if (!FWaitingReset.contains(FDevice)) {
        FWaitingReset.append(FDevice);
    }
    return QStringLiteral("Команда на сброс статистики отправлена");
}

void TPostStatistic::OnCommandAcknowledged(TFrameDevice* APost, const QByteArray& ASent) {
    if (ASent.size() < 2 || quint8(ASent[1]) != kResetCode || !FWaitingReset.contains(APost)) {
        return;
    }
    // Cleared before storing, so a failed store is not retried and emits no signal.
    FWaitingReset.removeAll(APost);
    const QString when =
        date_time::ToQDateTime(CurrentClock().NowValue()).toString("dd.MM.yyyy hh:mm:ss");
    if (FSetOption && FSetOption(OptionName(*APost), when)) {
        emit ResetStored(APost);
    }
}
