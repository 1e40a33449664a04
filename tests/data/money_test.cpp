/*
 * Checks how integer money amounts turn into text and numbers, and how numbers and typed text turn
 * back into amounts. The money functions take no currency argument: a test writes the currency
 * settings to the shared Config first, and the default QLocale supplies the decimal separator.
 * Both are process-wide, so the fixture saves the config and sets the C locale before a test, then
 * puts back the config and the system locale.
 */
#include "data/config.h"
#include "data/money.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

class MoneyTest : public testing::Test {
protected:
    void SetUp() override {
        // The restore in TearDown relies on this snapshot keeping the old values while the tests
        // call Update.
        FSaved = Config.Snapshot();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        QLocale::setDefault(QLocale::system());
    }

    // The code and decimal position take effect only for currencies 8 and 9. Currency 10 with
    // "ABC" and position 2 still formats as whole RUB.
    static void SetCurrency(int valuta, const QString& code, int dotPos) {
        Config.Update([&](TConfigData& c) {
            c.Valuta = valuta;
            c.ValutaCode = code;
            c.ValutaDotPos = dotPos;
        });
    }

    std::shared_ptr<const TConfigData> FSaved;
};

struct TCurrencyCase {
    int Valuta;
    const char* Code;
    int DotPos;
    const char* CodeText;
    // Counted in the smallest unit that the currency's decimals allow: 12345 with two decimals
    // means 123.45.
    int32_t Amount;
    const char* Formatted; // FormatMoney(Amount)
    double Value;          // MoneyToValue(Amount)
    int32_t MaxSumma;
};

TEST_F(MoneyTest, EveryCurrency) {
    // The maximum is 9999 whole units scaled by the decimals: 99990 with one, 999900 with two,
    // 99990000 with four. For currencies 8 and 9 a position of -1 or 5 is out of range and makes
    // the text number, the value and the maximum 0. Currency numbers 10 and -1 fall back to RUB
    // without decimals.
    const std::vector<TCurrencyCase> cases = {
        {0, "", 0, "RUB", 125, "125 RUB", 125.0, 9999},
        {0, "", 3, "RUB", -40, "-40 RUB", -40.0, 9999}, // the decimal position is for 8 and 9
        {1, "", 0, "BYN", 125, "12.5 BYN", 12.5, 99990},
        {1, "", 0, "BYN", -5, "-0.5 BYN", -0.5, 99990},
        {2, "", 0, "KZT", 7, "7 KZT", 7.0, 9999},
        {3, "", 0, "UZS", 7, "7 UZS", 7.0, 9999},
        {4, "", 0, "UZO", 7, "7 UZO", 7.0, 9999},
        {5, "", 0, "KGS", 7, "7 KGS", 7.0, 9999},
        {6, "", 0, "AMD", 7, "7 AMD", 7.0, 9999},
        {7, "", 0, "GEL", 1230, "123.0 GEL", 123.0, 99990},
        {8, "USD", 2, "USD", 12345, "123.45 USD", 123.45, 999900},
        {8, "USD", 2, "USD", 5, "0.05 USD", 0.05, 999900},
        {9, "EUR", 0, "EUR", 12345, "12345 EUR", 12345.0, 9999},
        {9, "EUR", 4, "EUR", 12345, "1.2345 EUR", 1.2345, 99990000},
        {8, "XXX", -1, "XXX", 12345, "0 XXX", 0.0, 0},
        {9, "XXX", 5, "XXX", 12345, "0 XXX", 0.0, 0},
        {10, "ABC", 2, "RUB", 125, "125 RUB", 125.0, 9999},
        {-1, "", 0, "RUB", 125, "125 RUB", 125.0, 9999},
    };
    for (const TCurrencyCase& t : cases) {
        SetCurrency(t.Valuta, t.Code, t.DotPos);
        SCOPED_TRACE(testing::Message()
                     << "Valuta " << t.Valuta << " dot " << t.DotPos << " amount " << t.Amount);
        EXPECT_EQ(GetCurrencyCode().toStdString(), t.CodeText);
        EXPECT_EQ(FormatMoney(t.Amount).toStdString(), t.Formatted);
        // The expected text is the number, a space and the code, so the part before the first
        // space is what FormatMoneyNumber must return.
        const std::string number =
            std::string(t.Formatted).substr(0, std::string(t.Formatted).find(' '));
        EXPECT_EQ(FormatMoneyNumber(t.Amount).toStdString(), number);
        EXPECT_DOUBLE_EQ(MoneyToValue(t.Amount), t.Value);
        EXPECT_EQ(GetMaxSumma(), t.MaxSumma);
    }
}

TEST_F(MoneyTest, ValueToMoneyRoundsTiesToEven) {
    struct TCase {
        int Valuta;
        int DotPos;
        double Value;
        int32_t Amount;
    };
    // The value is scaled by the decimals first and rounded afterwards: 1.25 with one decimal
    // becomes 12.5 and then 12, while 1.75 becomes 17.5 and then 18. Results beyond int32_t stop
    // at its limits, and NaN or an out-of-range decimal position gives 0.
    const std::vector<TCase> cases = {
        {0, 0, 2.5, 2},
        {0, 0, 3.5, 4},
        {0, 0, -2.5, -2},
        {0, 0, 2.4999, 2},
        {0, 0, 2.5001, 3},
        {1, 0, 1.25, 12},
        {1, 0, 1.75, 18},
        {1, 0, 12.5, 125},
        {7, 0, 0.05, 0},
        {8, 2, 0.125, 12},
        {8, 2, 0.375, 38},
        {9, 4, 0.5, 5000},
        {9, 0, 7.5, 8},
        {8, -1, 12.0, 0},
        {9, 5, 12.0, 0},
        {0, 0, 1e12, std::numeric_limits<int32_t>::max()},
        {0, 0, -1e12, std::numeric_limits<int32_t>::min()},
        {0, 0, std::nan(""), 0},
    };
    for (const TCase& t : cases) {
        SetCurrency(t.Valuta, "CUR", t.DotPos);
        EXPECT_EQ(ValueToMoney(t.Value), t.Amount)
            << "Valuta " << t.Valuta << " dot " << t.DotPos << " value " << t.Value;
    }
}

TEST_F(MoneyTest, UsesTheDecimalSeparatorOfTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetCurrency(1, "", 0);
    EXPECT_EQ(FormatMoney(125).toStdString(), "12,5 BYN");
    SetCurrency(8, "PLN", 2);
    // Only the separator comes from the locale; thousands are not grouped, so the result is
    // -1234,56 and not -1.234,56.
    EXPECT_EQ(FormatMoneyNumber(-123456).toStdString(), "-1234,56");
}

} // namespace

namespace {

TEST_F(MoneyTest, ReadsTypedAmounts) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    struct TCase {
        int Valuta;
        int DotPos;
        TAmountField Field;
        const char* Text;
        int32_t Expected;
    };
    // Scaling depends on both currency and field. With currency 8 and one decimal, AmountEntry
    // reads "2,5" as 25, while Cashier takes "25" as an amount already in smallest units. Text
    // that is empty, not a number, fractional for a currency without decimals, or too large gives
    // 0; unlike ValueToMoney, nothing is clamped to the limit.
    const TCase cases[] = {
        {1, 0, TAmountField::Cashier, "12,5", 125},
        {7, 0, TAmountField::AmountEntry, "3", 30},
        {1, 0, TAmountField::Cashier, "0,25", 2}, // ties go to the even number
        {1, 0, TAmountField::Cashier, "0,35", 4},
        {0, 0, TAmountField::Cashier, "12,5", 0},
        {0, 0, TAmountField::AmountEntry, "500", 500},
        {0, 0, TAmountField::AmountEntry, "", 0},
        {0, 0, TAmountField::AmountEntry, "abc", 0},
        {0, 0, TAmountField::AmountEntry, "99999999999", 0},
        {8, 1, TAmountField::AmountEntry, "2,5", 25},
        {8, 1, TAmountField::Cashier, "25", 25},
        {9, 2, TAmountField::AmountEntry, "250", 250},
        {1, 0, TAmountField::Cashier, "1e12", 0},
    };
    for (const auto& c : cases) {
        SetCurrency(c.Valuta, "XYZ", c.DotPos);
        EXPECT_EQ(ReadAmountText(c.Text, c.Field), c.Expected) << c.Valuta << " " << c.Text;
    }
}

} // namespace
