#pragma once

#include "data/card_admin_records.h"
#include "data/report_records.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <optional>

// The five sums of one device (or of the station) in a report period.
struct TSlotSums {
    qint64 Total = 0;
    qint64 Cash = 0;
    qint64 NonCash = 0;
    qint64 Card = 0;
    qint64 TopUp = 0;
};

// One counted operation of the summary report's lower grid.
struct TReportDetail {
    TDateTime Time = 0;
    int DeviceId = 0;
    QString Operation;
    QString CardNumber;
    qint64 Cash = 0;
    qint64 NonCash = 0;
    qint64 Card = 0;
    qint64 TopUp = 0;
};

// What the summary and annual reports count: the ledger's operator credits
// (1), cash returns (4) and post payments (9) by payment type, and the
// card payments, card refunds and card top-ups of the operation log, whose
// amounts are read back from the log texts in the currency's stored unit.
// A cash return counts against the takings everywhere (it is booked as a
// positive amount handed back).
namespace money_summary {

QList<int> LedgerOperations();
// Event type and phrase of every log entry that counts.
QList<QPair<int, QString>> LogKinds();

// The amount of a log text after `APhrase`, up to the currency code, in
// stored units; 0 when it is not a number.
qint64 LogAmount(const QString& AInfo, const QString& APhrase);
// The card number of a counted log entry: after "RFID-карты №" (event 4) or
// "RFID-карту №" (events 3 and 9), up to " Итого".
QString LogCardNumber(const QString& AInfo, int AEventType);

// The signed amounts a ledger total or row adds, as a detail without time.
TReportDetail LedgerDetail(int AOperation, int APayType, qint64 ASumma);
// The detail of a counted log entry; none for other entries.
std::optional<TReportDetail> LogDetail(const TLogEntry& AEntry);

} // namespace money_summary

// Sums per device and per month of the devices selected.
class TMoneySummary {
public:
    explicit TMoneySummary(const QList<int>& ASelectedLedgerIds);

    void AddLedgerSum(const TLedgerSum& ASum);
    void AddLogEntry(const TLogEntry& AEntry);

    TSlotSums Sums(int ALedgerId) const { return FSums.value(ALedgerId); }
    const TSlotSums& Total() const { return FTotal; }
    // Totals per month (index 0 = January) of one device, or of the station
    // with `ALedgerId` none.
    std::array<qint64, 12> Months(std::optional<int> ALedgerId) const;

private:
    void Add(int ALedgerId, int AMonth, const TReportDetail& ADetail);

    QList<int> FSelected;
    QHash<int, TSlotSums> FSums;
    QHash<int, std::array<qint64, 12>> FMonths;
    TSlotSums FTotal;
    std::array<qint64, 12> FTotalMonths{};
};
