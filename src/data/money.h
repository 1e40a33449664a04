#pragma once

#include <QString>
#include <cstdint>

// Money helpers of the configured currency (`Valuta`, `ValutaCode`,
// `ValutaDotPos` of Config). Amounts are integers in the currency's stored
// unit: whole units for most currencies, tenths for `Valuta` 1 and 7, and
// 1/10^`ValutaDotPos` for 8 and 9. `ValutaDotPos` outside 0 ... 4 makes
// currencies 8 and 9 unusable: every amount counts as 0.

// Code text of the currency ("RUB", "BYN", ... or `ValutaCode`).
QString GetCurrencyCode();

// The amount in display units with the currency's decimals and the system's
// decimal separator, a blank and the code: 125 with `Valuta` 1 is "12.5 BYN".
QString FormatMoney(int32_t amount);

// The same without the blank and the code.
QString FormatMoneyNumber(int32_t amount);

// Largest amount a post may hold.
int32_t GetMaxSumma();

// The amount in display units.
double MoneyToValue(int32_t amount);

// A value in display units to the stored amount, rounded to the nearest
// integer (ties to even) and limited to the int32 range; NaN gives 0.
int32_t ValueToMoney(double value);

// Where an amount is typed by hand: the cashier window reads one decimal for
// `Valuta` 1 and 7; the amount entry dialog also for 8 and 9 with
// `ValutaDotPos` 1.
enum class TAmountField { Cashier, AmountEntry };

// The typed amount in stored units: in a one-decimal currency a decimal
// number with the system's decimal separator times 10, rounded; otherwise a
// whole number. Empty or unreadable text gives 0.
int32_t ReadAmountText(const QString& text, TAmountField field);
