/*
 * Turns raw device counters into an HTML table of what was taken since the previous report, and
 * into a JSON snapshot of those counters. MakeReport runs one builder over the three device kinds;
 * each run appends its rows to the shared Lines and returns its part of the snapshot.
 * ParseReportSnapshot reads a stored snapshot back as the base for the next differences, so the
 * member names, ids and time format must match on both sides.
 */
#include "services/email_report.h"

#include "services/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

constexpr double kFreshSeconds = 100;
constexpr quint16 kNotReported = 0xFFFF;

// A time of 0 means the value was never read. A reading exactly 100 seconds old is already too
// old.
bool IsFresh(TDateTime AUpdated, TDateTime ANow) {
    return AUpdated != 0 && (ANow - AUpdated) * date_time::kSecondsPerDay < kFreshSeconds;
}

QString Cell(const QString& AText) {
    return QStringLiteral("<td>") + AText + QStringLiteral("</td>");
}

QString Cell(qint64 AValue) {
    return Cell(QString::number(AValue));
}

// The growth of a 32-bit money counter. A cleared counter below its
// previous value was cleared (by the device's own setup or a collection
// not seen): what it holds was taken since. A counter that is never cleared
// can only have wrapped.
qint64 MoneyGrowth(qint64 ACurrent, qint64 APrevious, bool AClearable) {
    if (ACurrent >= APrevious) {
        return ACurrent - APrevious;
    }
    // With 5000 before and 300 now, a clearable counter has taken 300 since it was cleared.
    if (AClearable) {
        return ACurrent;
    }
    // The cast takes the difference modulo 2^32: from 4294967290 to 10 the growth is 16.
    return qint64(quint32(ACurrent - APrevious));
}

// The growth of a 16-bit piece counter, which wraps at 65536.
qint64 PieceGrowth(quint16 ACurrent, qint64 APrevious) {
    // Computed modulo 65536: from 65530 to 5 the growth is 11.
    return qint64(quint16(ACurrent - quint16(APrevious)));
}

// A missing or non-numeric member gives 0. The limit keeps the value inside the range where a
// double holds whole numbers exactly, and avoids converting one that does not fit into 64 bits,
// which is undefined.
qint64 Member(const QJsonObject& AObject, const char* AName) {
    const double value = AObject.value(QLatin1String(AName)).toDouble();
    return std::isfinite(value) && std::abs(value) < 9e15 ? qint64(value) : 0;
}

void ReadItems(const QJsonArray& AArray, QList<TLastReportItem>& AItems) {
    for (const QJsonValue& value : AArray) {
        const QJsonObject element = value.toObject();
        // Ids count from 1 and items are placed by id, not by their order in the array. An element
        // without a usable id, or for a device no longer present, is skipped; of two with the same
        // id the later wins.
        const qint64 index = Member(element, "id") - 1;
        if (index < 0 || index >= AItems.size()) {
            continue;
        }
        TLastReportItem& item = AItems[index];
        item.clearedSumma = Member(element, "cleared");
        item.nonclearedSumma = Member(element, "noncleared");
        item.moneySumma = Member(element, "money");
        item.ticketSumma = Member(element, "ticket");
        item.paperSumma = Member(element, "paper");
    }
}

class TReportBuilder {
public:
    TReportBuilder(bool ACollectionSince, TDateTime ANow)
        : FCollectionSince(ACollectionSince), FNow(ANow) {}

    // Adds one table row for each device and returns the kind's snapshot array. Each row has six
    // cells whatever could be read, so the columns stay aligned.
    QString Kind(const QString& APrefix, const QList<TReportDeviceReading>& ADevices,
                 const QList<TLastReportItem>& APrevious, bool AWithCounters) {
        QStringList snapshot;
        for (qsizetype i = 0; i < ADevices.size(); ++i) {
            const TReportDeviceReading& device = ADevices[i];
            // A device beyond the previous list starts from zeros, so its first row shows the
            // counters' full values.
            const TLastReportItem previous =
                i < APrevious.size() ? APrevious[i] : TLastReportItem{};
            // Starts as the previous values and is overwritten only by readings that are shown. A
            // device silent for one report therefore keeps its old base.
            TLastReportItem stored = previous;
            Lines << QStringLiteral("<tr>") << Cell(APrefix + QString::number(i + 1));
            if (IsFresh(device.TimeUpdateSummaCleared, FNow)) {
                Lines << Cell(FCollectionSince
                                  ? device.SummaCleared
                                  : MoneyGrowth(device.SummaCleared, previous.clearedSumma, true));
                stored.clearedSumma = device.SummaCleared;
            } else {
                Lines << Cell(QStringLiteral("---"));
            }
            if (IsFresh(device.TimeUpdateSummaNoneCleared, FNow)) {
                // The collection flag plays no part here, because a collection does not reset this
                // counter; the growth since the previous report still holds.
                Lines << Cell(
                    MoneyGrowth(device.SummaNoneCleared, previous.nonclearedSumma, false));
                stored.nonclearedSumma = device.SummaNoneCleared;
            } else {
                Lines << Cell(QStringLiteral("---"));
            }
            if (AWithCounters && device.HasCounters && IsFresh(device.TimeUpdateCounters, FNow)) {
                Counter(device.DevMoneyCounter, previous.moneySumma, device.ConfigPriceMoney,
                        stored.moneySumma);
                Counter(device.DevTicketCounter, previous.ticketSumma, device.ConfigPriceTicket,
                        stored.ticketSumma);
                Counter(device.DevPaperCounter, previous.paperSumma, device.ConfigPricePaper,
                        stored.paperSumma);
            } else {
                Lines << Cell(QStringLiteral("-")) << Cell(QStringLiteral("-"))
                      << Cell(QStringLiteral("-"));
            }
            Lines << QStringLiteral("</tr>");

            TJsonObjectText element;
            element.Number("id", i + 1)
                .Number("cleared", stored.clearedSumma)
                .Number("noncleared", stored.nonclearedSumma);
            if (AWithCounters) {
                element.Number("money", stored.moneySumma)
                    .Number("ticket", stored.ticketSumma)
                    .Number("paper", stored.paperSumma);
            }
            snapshot << element.Text();
        }
        return QLatin1Char('[') + snapshot.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    QStringList Lines;

private:
    // Shows the pieces taken times their price but stores the raw count, which the next difference
    // needs. At a price of 10, going from 65530 to 5 shows 110 and stores 5. After a collection
    // the count itself is used. An unreported counter leaves the stored value alone.
    void Counter(quint16 ACounter, qint64 APrevious, int APrice, qint64& AStored) {
        if (ACounter == kNotReported) {
            Lines << Cell(QStringLiteral("-"));
            return;
        }
        const qint64 pieces = FCollectionSince ? ACounter : PieceGrowth(ACounter, APrevious);
        Lines << Cell(qint64(APrice) * pieces);
        AStored = ACounter;
    }

    const bool FCollectionSince;
    const TDateTime FNow;
};

} // namespace

TReportSnapshot ParseReportSnapshot(const QString& AText, qsizetype ADevCount, qsizetype AExchCount,
                                    qsizetype ADustCount) {
    TReportSnapshot snapshot;
    // The lists get their size before the text is parsed, so a snapshot that cannot be read still
    // has one zeroed item for each device.
    snapshot.Dev.resize(ADevCount);
    snapshot.Exch.resize(AExchCount);
    snapshot.Dust.resize(ADustCount);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(AText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return snapshot;
    }
    const QJsonObject root = document.object();
    ReadItems(root.value(QStringLiteral("dev")).toArray(), snapshot.Dev);
    ReadItems(root.value(QStringLiteral("exch")).toArray(), snapshot.Exch);
    ReadItems(root.value(QStringLiteral("dust")).toArray(), snapshot.Dust);
    const QDateTime time = QDateTime::fromString(root.value(QStringLiteral("time")).toString(),
                                                 QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    snapshot.Time = time.isValid() ? date_time::FromQDateTime(time) : 0;
    return snapshot;
}

TEmailReport MakeReport(const TReportReadings& AReadings, const TReportSnapshot& APrevious,
                        bool ACollectionSince, TDateTime ANow) {
    TReportBuilder builder(ACollectionSince, ANow);
    // A reference to the builder's own list, so the rows added by Kind land between the heading
    // and the closing tag written here.
    QStringList& lines = builder.Lines;
    if (ACollectionSince) {
        lines << QStringLiteral(
            "<div style=\"color: red;\">После предыдущего отчета была проведена инкассация! Все "
            "данные ниже (кроме необнуляемых счетчиков) указаны после инкассации!</div>");
    }
    lines << QStringLiteral("<table>") << QStringLiteral("<tr>")
          << QStringLiteral("<th>Уст-во</th>") << QStringLiteral("<th>Обнул. счетчик</th>")
          << QStringLiteral("<th>Необнул. счетчик</th>") << QStringLiteral("<th>Монет</th>")
          << QStringLiteral("<th>Жетон</th>") << QStringLiteral("<th>Купюр</th>")
          << QStringLiteral("</tr>");
    // The order of these three calls is the order of the rows in the table. Dust devices are built
    // without piece counters, so their last three cells show "-" and their snapshot omits those
    // members.
    const QString dev = builder.Kind(QString(), AReadings.Dev, APrevious.Dev, true);
    const QString exch = builder.Kind(QStringLiteral("Р"), AReadings.Exch, APrevious.Exch, true);
    const QString dust = builder.Kind(QStringLiteral("П"), AReadings.Dust, APrevious.Dust, false);
    const QDateTime now = date_time::ToQDateTime(ANow);
    lines << QStringLiteral("</table>")
          << QStringLiteral("<p>Время создания отчета: ") +
                 now.toString(QStringLiteral("hh:mm dd.MM.yy")) + QStringLiteral("</p>");

    const QString snapshot =
        TJsonObjectText()
            .Raw("dev", dev)
            .Raw("exch", exch)
            .Raw("dust", dust)
            .String("time", now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
            .Text();
    return {lines, snapshot};
}
