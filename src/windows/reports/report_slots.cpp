/*
 * Flattens the configured device counts into consecutively numbered report rows, and turns a
 * ledger device number into the device log's short caption.
 */
#include "windows/reports/report_slots.h"

#include "data/config.h"
#include "data/database/ledger_device_id.h"

QList<TReportSlot> ConfiguredReportSlots(const TConfigData& AConfig) {
    QList<TReportSlot> result;
    auto add = [&result](TShiftDeviceKind kind, int index, const QString& caption,
                         const QString& selector) {
        TReportSlot slot;
        // The size before the append plus one, so the first device gets 1 and 0 stays free for the
        // total. With two posts and one exchange terminal, the terminal has Slot 3 but Index 0.
        slot.Slot = static_cast<int>(result.size()) + 1;
        slot.Kind = kind;
        slot.Index = index;
        slot.LedgerId = LedgerDeviceId(kind, index);
        slot.Caption = caption + QString::number(index + 1);
        slot.SelectorCaption = selector + QString::number(index + 1);
        result.append(slot);
    };
    // A negative count gives no rows, and a count above the maximum is cut to it.
    for (int i = 0; i < qBound(0, AConfig.DevicesCount, kMaxDevicesCount); ++i) {
        add(TShiftDeviceKind::Post, i, QStringLiteral("Пост "), QStringLiteral("Пост-"));
    }
    if (AConfig.UseExchange != 0) {
        for (int k = 0; k < qBound(0, AConfig.ExchangeCount, kMaxExchangeCount); ++k) {
            add(TShiftDeviceKind::Exchange, k, QStringLiteral("Размен "), QStringLiteral("Раз-"));
        }
    }
    if (AConfig.UseDust != 0) {
        for (int k = 0; k < qBound(0, AConfig.DustCount, kMaxDustCount); ++k) {
            add(TShiftDeviceKind::Dust, k, QStringLiteral("Пылесос "), QStringLiteral("Пыл-"));
        }
    }
    return result;
}

QString DeviceLogCaption(int ALedgerId) {
    // 100 gives "Р1" and 199 gives "Р100".
    if (ALedgerId >= 100 && ALedgerId <= 199) {
        return QStringLiteral("Р") + QString::number(ALedgerId - 99);
    }
    if (ALedgerId >= 200 && ALedgerId <= 299) {
        return QStringLiteral("П") + QString::number(ALedgerId - 199);
    }
    // A number outside both ranges counts as a post: 0 gives "1".
    return QString::number(ALedgerId + 1);
}
