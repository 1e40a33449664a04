#pragma once

#include "data/database/shift_device_id.h"

#include <QList>
#include <QString>

struct TConfigData;

// A device row of the summary and annual reports. Slot 0 is the station
// total; the devices follow in the order wash posts, exchange terminals,
// vacuum posts, numbered on from 1 (so any number of each kind has a row).
struct TReportSlot {
    int Slot = 0;
    TShiftDeviceKind Kind = TShiftDeviceKind::Post;
    int Index = 0;
    // Ledger and log device number.
    int LedgerId = 0;
    // "Пост 1", "Размен 1", "Пылесос 1".
    QString Caption;
    // The device selector's entry: "Пост-1", "Раз-1", "Пыл-1".
    QString SelectorCaption;
};

// The configured devices: the wash posts, the exchange terminals when they
// are in use, the vacuum posts when they are in use.
QList<TReportSlot> ConfiguredReportSlots(const TConfigData& AConfig);

// "1" for a wash post, "Р1" for an exchange terminal, "П1" for a vacuum
// post, from a ledger device number (the device log's caption).
QString DeviceLogCaption(int ALedgerId);
