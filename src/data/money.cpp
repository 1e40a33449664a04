/*
 * Converts stored integer amounts to display text or floating-point values and back. The public
 * functions that depend on the currency each take one TCurrency from a Config snapshot, so a
 * single call never mixes old and new settings. The number of decimals follows from the currency,
 * and the scale from the decimals. Formatting, conversion and the maximum all fall back to zero
 * for an unusable currency.
 */
#include "data/money.h"

#include "data/config.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxDotPos = 4;
// In whole display units; GetMaxSumma multiplies it by the scale. With four decimals that is
// 99990000, which still fits an int32.
constexpr int32_t kMaxWholeSumma = 9999;

// The currency settings of one Config snapshot, read once per call.
struct TCurrency {
    int32_t Valuta = 0;
    QString Code;
    int32_t DotPos = 0;

    static TCurrency Current() {
        const auto cfg = Config.Snapshot();
        return {cfg->Valuta, cfg->ValutaCode, cfg->ValutaDotPos};
    }

    bool HasOwnCode() const { return Valuta == 8 || Valuta == 9; }
    bool Usable() const { return !HasOwnCode() || (DotPos >= 0 && DotPos <= kMaxDotPos); }

    // Decimal places of the stored unit (0 for an unusable currency).
    int Decimals() const {
        if (Valuta == 1 || Valuta == 7) {
            return 1;
        }
        return HasOwnCode() && Usable() ? DotPos : 0;
    }

    int64_t Scale() const {
        int64_t scale = 1;
        // Two decimals give 100. Decimals() stays within kMaxDotPos, so the result is at most
        // 10000.
        for (int i = 0; i < Decimals(); ++i) {
            scale *= 10;
        }
        return scale;
    }

    QString CodeText() const {
        // Indexed directly by Valuta 0 to 7, so the order of the entries must not change.
        static const char* const kCodes[] = {"RUB", "BYN", "KZT", "UZS",
                                             "UZO", "KGS", "AMD", "GEL"};
        if (HasOwnCode()) {
            return Code;
        }
        if (Valuta >= 0 && Valuta < 8) {
            return QString::fromLatin1(kCodes[Valuta]);
        }
        return QStringLiteral("RUB");
    }
};

// Fixed-point text computed on integers, so that no amount is shown
// rounded by floating point.
QString FormatNumber(const TCurrency& currency, int32_t amount) {
    if (!currency.Usable()) {
        amount = 0;
    }
    const int decimals = currency.Decimals();
    const int64_t scale = currency.Scale();
    // Widened to 64 bits first, because the magnitude of the smallest int32 does not fit in an
    // int32.
    const int64_t magnitude = std::abs(static_cast<int64_t>(amount));
    QString text = QString::number(magnitude / scale);
    if (decimals > 0) {
        text += QLocale().decimalPoint();
        // Padded with zeros to the full number of decimals: 1205 with two decimals splits into 12
        // and "05", which would otherwise read as 12.5.
        text += QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QChar('0'));
    }
    // The sign is added last because the whole part can be 0: -5 with one decimal must give
    // "-0.5".
    return amount < 0 ? '-' + text : text;
}

} // namespace

QString GetCurrencyCode() {
    return TCurrency::Current().CodeText();
}

QString FormatMoney(int32_t amount) {
    const TCurrency currency = TCurrency::Current();
    return FormatNumber(currency, amount) + ' ' + currency.CodeText();
}

QString FormatMoneyNumber(int32_t amount) {
    return FormatNumber(TCurrency::Current(), amount);
}

int32_t GetMaxSumma() {
    const TCurrency currency = TCurrency::Current();
    if (!currency.Usable()) {
        return 0;
    }
    return static_cast<int32_t>(kMaxWholeSumma * currency.Scale());
}

double MoneyToValue(int32_t amount) {
    const TCurrency currency = TCurrency::Current();
    if (!currency.Usable()) {
        return 0.0;
    }
    return static_cast<double>(amount) / static_cast<double>(currency.Scale());
}

int32_t ValueToMoney(double value) {
    const TCurrency currency = TCurrency::Current();
    if (!currency.Usable() || std::isnan(value)) {
        return 0;
    }
    // nearbyint rounds ties to even in the default rounding mode.
    const double scaled = std::nearbyint(value * static_cast<double>(currency.Scale()));
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // Both limits are exact as doubles, so after the clamp the cast is in range, even for an
    // infinite value.
    return static_cast<int32_t>(std::clamp(scaled, kMin, kMax));
}

int32_t ReadAmountText(const QString& text, TAmountField field) {
    const TCurrency currency = TCurrency::Current();
    const bool oneDecimal =
        currency.Valuta == 1 || currency.Valuta == 7 ||
        (field == TAmountField::AmountEntry && currency.HasOwnCode() && currency.DotPos == 1);
    bool ok = false;
    if (!oneDecimal) {
        // Takes digits only: "12.5" or a number beyond int32 fails to parse and gives 0.
        const int32_t whole = text.trimmed().toInt(&ok);
        return ok ? whole : 0;
    }
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        return 0;
    }
    const double scaled = std::nearbyint(value * 10.0); // ties to even
    // Too large an entry counts as unreadable and gives 0, whereas ValueToMoney limits it to the
    // nearest int32.
    if (scaled > std::numeric_limits<int32_t>::max() ||
        scaled < std::numeric_limits<int32_t>::min()) {
        return 0;
    }
    return static_cast<int32_t>(scaled);
}
