#pragma once

#include "data/card_number.h"
#include "data/device_data.h"

#include <QtGlobal>
#include <vector>

// The settings that decide the bonus of a card credit.
struct TExchBonusSettings {
    int UseBonusPost = 0;
    int UseIndividualBonusRFID = 0;
    int UseExchBonus = 0;
    std::vector<TBonusPostItem> Tiers;
};

// The card's new balance when `ASumma` from a terminal is credited to a card
// holding `ABalance` with the individual bonus `ACardBonus` (per cent).
// `AAppliedPercent` gets the tier percentage used (0 when none).
qint64 ExchCardNewBalance(const TExchBonusSettings& ASettings, qint32 ASumma, qint32 ABalance,
                          qint32 ACardBonus, int* AAppliedPercent = nullptr);

// `ASumma` × `APercent` / 100 rounded to the nearest integer, halves to even.
qint32 PercentRoundedEven(qint32 ASumma, qint32 APercent);
