/*
 * Computes the bonus sums for cards used at an exchange terminal: the balance after a credit, and
 * a percentage of a sum rounded half to even. For a credit, the card's own bonus goes before the
 * tier table, and just one percentage is applied.
 */
#include "devices/exchange/exch_bonus.h"

#include <QString>

namespace {

// The division drops fractions: 333 at 10 per cent adds 33, so a base of 1000 becomes 1366.
qint64 WithPercent(qint64 ASumma, qint64 ABase, int APercent) {
    return ASumma * APercent / 100 + ASumma + ABase;
}

} // namespace

qint64 ExchCardNewBalance(const TExchBonusSettings& ASettings, qint32 ASumma, qint32 ABalance,
                          qint32 ACardBonus, int* AAppliedPercent) {
    int percent = 0;
    if (ASettings.UseBonusPost == 0 && ASettings.UseIndividualBonusRFID >= 1 && ACardBonus >= 1) {
        percent = ACardBonus;
    } else if (ASettings.UseExchBonus >= 1 && !ASettings.Tiers.empty()) {
        const TBonusPostItem* match = nullptr;
        for (const TBonusPostItem& tier : ASettings.Tiers) {
            if (tier.SummaMin <= ASumma && ASumma <= tier.SummaMax) {
                match = &tier;
                break;
            }
        }
        if (match) {
            // The first tier that fits decides, even when its BonusType is not 0 and so gives no
            // percentage.
            percent = match->BonusType == 0 ? match->BonusValue : 0;
        } else {
            // Amounts beyond the table take the last tier once they reach
            // its lower bound.
            const TBonusPostItem& last = ASettings.Tiers.back();
            if (last.SummaMin <= ASumma && last.BonusType == 0) {
                percent = last.BonusValue;
            }
        }
    }
    if (AAppliedPercent) {
        *AAppliedPercent = percent;
    }
    return WithPercent(ASumma, ABalance, percent);
}

qint32 PercentRoundedEven(qint32 ASumma, qint32 APercent) {
    const qint64 product = qint64(ASumma) * APercent;
    qint64 quotient = product / 100;
    const qint64 rest = product % 100;
    // 5 per cent of 50 is 2.5 and stays at the even 2; 5 per cent of 70 is 3.5 and goes up to 4.
    if (rest > 50 || (rest == 50 && (quotient % 2) != 0)) {
        ++quotient;
    } else if (rest < -50 || (rest == -50 && (quotient % 2) != 0)) {
        --quotient;
    }
    return qint32(quotient);
}
