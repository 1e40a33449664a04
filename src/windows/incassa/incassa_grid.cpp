/*
 * Turns the counters held by the device frames into one snapshot: grid rows, amounts per device,
 * station sums and a JSON record of the shift. BuildIncassaSnapshot visits posts, exchange
 * terminals and dust devices in turn, locks each frame and lets PostRow, ExchangeRow or DustRow
 * read it. Small helpers write a reading to the grid cell, the record and, where the column has
 * one, the total together, so that the three agree. A TRefresh passed to every row carries the
 * common time, the totals and the snapshot being filled. The age of each reply decides whether its
 * value is used or replaced by a mark. The finished rows can also be written out as
 * semicolon-separated text.
 */
#include "windows/incassa/incassa_grid.h"

#include "data/config.h"
#include "data/money.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"

#include <QtGlobal>
#include <mutex>

namespace {

// The grid tells two cases apart: "---" for a reply too old to use and "-" for a value that does
// not exist or was not reported. The record uses "-1" for both.
const QString kStale = QStringLiteral("---");
const QString kNone = QStringLiteral("-");
const QString kStaleMember = QStringLiteral("-1");

// Members of one object of the shift record, in the order they are added.
using TMembers = QList<QPair<QString, QString>>;

// Escapes quotes, backslashes and control characters, and passes everything else through, Cyrillic
// included.
QString JsonString(const QString& AText) {
    QString out = QStringLiteral("\"");
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
            break;
        }
    }
    return out + QLatin1Char('"');
}

// Every value is written as a string, numbers included, as in {"id":"1","net_addr":"5"}. Members
// keep the order they were added in, and an empty list gives {}.
QString JsonObject(const TMembers& AMembers) {
    QStringList parts;
    for (const auto& [name, value] : AMembers) {
        parts.append(JsonString(name) + QLatin1Char(':') + JsonString(value));
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Takes objects that are already JSON text and must not be quoted again. An empty list gives [].
QString JsonArray(const QStringList& AObjects) {
    return QLatin1Char('[') + AObjects.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString Num(qint64 AValue) {
    return QString::number(AValue);
}

// Money texts of amounts that may exceed 32 bits in a sum of counters: the
// formatting helpers take the stored unit as int32.
QString Money(qint64 AValue) {
    // Only the text passes through 32 bits; the record and the totals keep the full 64-bit value.
    return FormatMoney(ClampToInt32(AValue));
}
// Used for the left half of a "paid/returned" cell, where Money supplies the right half.
QString MoneyNumber(qint64 AValue) {
    return FormatMoneyNumber(ClampToInt32(AValue));
}

// Times are counted in days, so a difference of 0.0005 is 43.2 s and gives 43. For a time of 0 the
// result is the whole of ANow in seconds, a very large number.
qint64 AgeSec(TDateTime AWhen, TDateTime ANow) {
    return qRound64((ANow - AWhen) * date_time::kSecondsPerDay);
}

// Column totals and the other sums of one refresh.
struct TTotals {
    // Indexed by the grid column and zero at the start. Money, litres and cars share the array,
    // and TotalRow decides by column how each is formatted.
    std::array<qint64, kIncassaColumnCount> Columns{};
};

// Builds one row and its record object.
class TRowBuilder {
public:
    // Marks every cell at once, so that cells no reading is written to still have a source. Their
    // text stays as the row type sets it up.
    TRowBuilder(TIncassaRowKind AKind, TIncassaCellSource ASource = TIncassaCellSource::Device) {
        FRow.Kind = AKind;
        for (TIncassaCell& cell : FRow.Cells) {
            cell.Source = ASource;
        }
    }

    // Replaces the whole cell, its source included. A station figure must therefore name its
    // source on every call, or the cell is marked as a device reading.
    void Cell(int AColumn, const QString& AText,
              TIncassaCellSource ASource = TIncassaCellSource::Device) {
        FRow.Cells[size_t(AColumn)] = {AText, false, ASource};
    }
    void StaleCell(int AColumn, TIncassaCellSource ASource = TIncassaCellSource::Device) {
        FRow.Cells[size_t(AColumn)] = {kStale, true, ASource};
    }
    // Members are appended without a check for the name, so adding one twice would put it into the
    // object twice.
    void Member(const QString& AName, const QString& AValue) { FMembers.append({AName, AValue}); }
    // Writes the plain number in the stored unit, not the formatted money text the cell shows.
    void Member(const QString& AName, qint64 AValue) { Member(AName, Num(AValue)); }

    TIncassaRow Row() const { return FRow; }
    QString Object() const { return JsonObject(FMembers); }

private:
    TIncassaRow FRow;
    TMembers FMembers;
};

// A counter of the older protocols: 0xFFFF when the device did not report
// it.
bool Valid16(quint16 AValue) {
    // The largest count that can be told from "not reported" is therefore 65534.
    return AValue != 0xFFFF;
}
// A counter of the newer exchange terminals: all bits set when not reported.
bool Valid32(quint32 AValue) {
    return AValue != 0xFFFFFFFFu;
}

// What all rows of one refresh share. The pointers refer to locals and arguments of
// BuildIncassaSnapshot and are valid only during that call. Using one Now for all rows judges
// every reply against the same moment.
struct TRefresh {
    TDateTime Now = 0;
    const TIncassaSumsSource* Sums = nullptr;
    int PostCount = 0;
    TIncassaSnapshot* Snapshot = nullptr;
    TTotals Totals;
    TDateTime EarliestReset = 0;

    // The source may be an empty function, which gives default sums, but the pointer to it must be
    // set.
    TIncassaStationSums StationSums(int ADevId) const {
        return *Sums ? (*Sums)(ADevId) : TIncassaStationSums{};
    }
    // Keeps the earliest reset seen, ignoring 0, which stands for none on record. The times 0,
    // 45010.5 and 45003.25 leave 45003.25.
    void NoteReset(TDateTime AReset) {
        if (AReset > 0 && (EarliestReset <= 0 || AReset < EarliestReset)) {
            EarliestReset = AReset;
        }
    }
    // A money value of a counter column: shown, totalled.
    void AddColumn(int AColumn, qint64 AValue) { Totals.Columns[size_t(AColumn)] += AValue; }
};

// The first two cells and members every row has; the common readings.
void BeginRow(TRowBuilder& ARow, TIncassaDevice& ADevice, int ANetAddr, const QString& AMark) {
    // People count devices from 1 and Index from 0, hence the added one. The mark goes only into
    // the grid: a terminal at address 5 shows "5 Р", while its net_addr is "5".
    ARow.Cell(icNumber, Num(ADevice.Index + 1));
    ARow.Cell(icNetAddr, Num(ANetAddr) + AMark);
    ARow.Member(QStringLiteral("id"), ADevice.Index + 1);
    ARow.Member(QStringLiteral("net_addr"), ANetAddr);
}

// Column 2 and 3 from the cleared and non-cleared sum replies.
void SumCells(TRowBuilder& ARow, const TIncassaDevice& ADevice) {
    // The two replies are judged separately, so one can be shown while the other is stale. Neither
    // is added to a column total; the collected sum is gathered by AddToCleared.
    if (ADevice.ClearedFresh) {
        ARow.Cell(icCleared, Money(ADevice.SummaCleared));
        ARow.Member(QStringLiteral("SummaCleared"), ADevice.SummaCleared);
    } else {
        ARow.StaleCell(icCleared);
        ARow.Member(QStringLiteral("SummaCleared"), kStaleMember);
    }
    if (ADevice.NoneClearedFresh) {
        ARow.Cell(icNoneCleared, Money(ADevice.SummaNoneCleared));
        ARow.Member(QStringLiteral("SummaNoneCleared"), ADevice.SummaNoneCleared);
    } else {
        ARow.StaleCell(icNoneCleared);
        ARow.Member(QStringLiteral("SummaNoneCleared"), kStaleMember);
    }
}

void ReadCommonSums(TIncassaDevice& ADevice, qint64 ACleared, TDateTime AClearedTime,
                    qint64 ANoneCleared, TDateTime ANoneClearedTime, TDateTime ANow) {
    // The sums are stored even when they are stale. Code that uses them has to look at the
    // matching Fresh flag first, as DeviceNote does when it prints the age instead.
    ADevice.SummaCleared = ACleared;
    ADevice.ClearedFresh = IsIncassaFresh(AClearedTime, ANow);
    ADevice.ClearedAgeSec = AgeSec(AClearedTime, ANow);
    ADevice.SummaNoneCleared = ANoneCleared;
    ADevice.NoneClearedFresh = IsIncassaFresh(ANoneClearedTime, ANow);
    ADevice.NoneClearedAgeSec = AgeSec(ANoneClearedTime, ANow);
}

// An old-protocol counter times its price (money), or "-" / "-1" when the
// device did not report it, or "---" when stale.
void PricedCounter(TRowBuilder& ARow, TRefresh& ARefresh, int AColumn, const QString& AName,
                   quint16 ACounter, quint16 APrice, bool AFresh, qint64* AValue) {
    *AValue = 0;
    // Staleness is tested first, since an old reply says nothing about the present value. On this
    // path and the next the result stays 0, so callers can add it to their sums without a test.
    if (!AFresh) {
        ARow.StaleCell(AColumn);
        ARow.Member(AName, kStaleMember);
    } else if (!Valid16(ACounter)) {
        ARow.Cell(AColumn, kNone);
        ARow.Member(AName, kStaleMember);
    } else {
        *AValue = qint64(ACounter) * APrice;
        // The counter is widened before multiplying, because 65534 pieces at a price of 65535 make
        // 4294770690, more than an int holds. In the usual case 12 pieces at 500 give 6000 for the
        // cell, the record and the total alike.
        ARow.Cell(AColumn, Money(*AValue));
        ARow.Member(AName, *AValue);
        ARefresh.AddColumn(AColumn, *AValue);
    }
}

// A raw old-protocol count (credit and return counters).
void RawCounter(TRowBuilder& ARow, TRefresh& ARefresh, int AColumn, const QString& AName,
                quint16 ACounter, bool AFresh) {
    // A negative column means that the reading has no cell: it goes into the record only and is
    // not totalled. The return counters are passed this way.
    if (!AFresh) {
        if (AColumn >= 0) {
            ARow.StaleCell(AColumn);
        }
        ARow.Member(AName, kStaleMember);
    } else if (!Valid16(ACounter)) {
        if (AColumn >= 0) {
            ARow.Cell(AColumn, kNone);
        }
        ARow.Member(AName, kStaleMember);
    } else {
        if (AColumn >= 0) {
            // No price is applied: the count itself is taken as an amount in the stored unit.
            ARow.Cell(AColumn, Money(ACounter));
            ARefresh.AddColumn(AColumn, ACounter);
        }
        ARow.Member(AName, qint64(ACounter));
    }
}

// A money counter of the newer protocols.
void MoneyCounter(TRowBuilder& ARow, TRefresh& ARefresh, int AColumn, const QString& AName,
                  qint64 AValue, bool AFresh, bool AValid = true) {
    // AValid is worked out by the caller. Exchange terminals pass the result of Valid32, while
    // posts rely on the default and have every fresh value accepted.
    if (!AFresh) {
        ARow.StaleCell(AColumn);
        ARow.Member(AName, kStaleMember);
    } else if (!AValid) {
        ARow.Cell(AColumn, kNone);
        ARow.Member(AName, kStaleMember);
    } else {
        ARow.Cell(AColumn, Money(AValue));
        ARow.Member(AName, AValue);
        ARefresh.AddColumn(AColumn, AValue);
    }
}

// A plain count (litres, cars).
void PlainCount(TRowBuilder& ARow, TRefresh& ARefresh, int AColumn, const QString& AName,
                qint64 AValue, bool AFresh, const QString& ASuffix = {}) {
    // The suffix is for the grid only: 12 litres show as "12л" and are recorded as "12".
    if (!AFresh) {
        ARow.StaleCell(AColumn);
        ARow.Member(AName, kStaleMember);
    } else {
        ARow.Cell(AColumn, Num(AValue) + ASuffix);
        ARow.Member(AName, AValue);
        ARefresh.AddColumn(AColumn, AValue);
    }
}

// CollectedSumma must be exactly what was added to the station's sum here. If the device later
// fails to clear, TIncassa takes that amount back out of the closed shift.
void AddToCleared(TIncassaDevice& ADevice, TRefresh& ARefresh, qint64 ACleared, bool ACounts) {
    if (ACounts) {
        ADevice.CollectedSumma = ACleared;
        ARefresh.Snapshot->SummaCleared += ACleared;
    }
}

// Fills the grid row, the device entry and the shared sums in one pass and returns the record
// object. The caller must hold the post's mutex, as the counters are read directly from its
// fields.
QString PostRow(TFrameDevice& APost, TRefresh& ARefresh) {
    TIncassaSnapshot& snap = *ARefresh.Snapshot;
    TIncassaDevice device;
    device.Kind = TShiftDeviceKind::Post;
    device.Index = APost.Id;
    device.DevId = ShiftDeviceId(TShiftDeviceKind::Post, APost.Id, ARefresh.PostCount);
    device.Caption = QStringLiteral("Пост ") + Num(APost.Id + 1);
    // The snapshot does not own the frame. The pointer is kept so that the collection can later
    // send the clearing to this very device.
    device.Frame = &APost;
    bool serverIdOk = false;
    // Text that is not a number, an empty one included, leaves HasServerId false, and the post
    // then gets no server event of its own.
    device.ServerId = APost.DeviceConfig.ConfigServerId.trimmed().toInt(&serverIdOk);
    device.HasServerId = serverIdOk;

    const TIncassaStationSums sums = ARefresh.StationSums(device.DevId);
    ARefresh.NoteReset(sums.TimeLastReset);

    const TDateTime now = ARefresh.Now;
    // The same limit as in SendCounterRequest, so the branch taken here reads the kind of counter
    // reply that was asked for there.
    const bool isNew = APost.DevVersion.load() >= kIncassaPostNewVersion;
    TRowBuilder row(TIncassaRowKind::Post);
    BeginRow(row, device, APost.NetAddr, QString());
    qint64 money = 0;
    qint64 ticket = 0;
    qint64 paper = 0;

    if (!isNew) {
        // Older posts answer with separate replies, each with its own time. The cleared sum, the
        // non-cleared sum and the counters can therefore go stale independently.
        ReadCommonSums(device, APost.SummaCleared, APost.TimeUpdateSummaCleared,
                       APost.SummaNoneCleared, APost.TimeUpdateSummaNoneCleared, now);
        SumCells(row, device);
        const bool fresh = IsIncassaFresh(APost.TimeUpdateCounters, now);
        const TDeviceData& config = APost.DeviceConfig;
        PricedCounter(row, ARefresh, icMoney, QStringLiteral("DevMoneyCounter"),
                      APost.DevMoneyCounter, config.ConfigPriceMoney, fresh, &money);
        PricedCounter(row, ARefresh, icTicket, QStringLiteral("DevTicketCounter"),
                      APost.DevTicketCounter, config.ConfigPriceTicket, fresh, &ticket);
        PricedCounter(row, ARefresh, icPaper, QStringLiteral("DevPaperCounter"),
                      APost.DevPaperCounter, config.ConfigPricePaper, fresh, &paper);
        // The station's own sums stand beside the device's counters only
        // when the device reported its credit counter.
        const bool withSums = fresh && Valid16(APost.DevCreditCounter);
        // Follows the freshness of the device's counters although the figures come from the
        // database, so that a row never sets current station sums against old counters. The cells
        // are marked as station data.
        const auto stationSum = [&](int AColumn, const QString& AName, qint64 AValue) {
            if (!fresh) {
                row.StaleCell(AColumn, TIncassaCellSource::Station);
                row.Member(AName, kStaleMember);
            } else if (!withSums) {
                row.Cell(AColumn, kNone, TIncassaCellSource::Station);
                row.Member(AName, kStaleMember);
            } else {
                row.Cell(AColumn, Money(AValue), TIncassaCellSource::Station);
                row.Member(AName, AValue);
                ARefresh.AddColumn(AColumn, AValue);
            }
        };
        stationSum(icComputer, QStringLiteral("SummaCompMoney"), sums.SummaCompMoney);
        stationSum(icPost, QStringLiteral("SummaDevMoney"), sums.SummaDevMoney);
        stationSum(icRFID, QStringLiteral("SummaDevCard"), sums.SummaCard);
        // Uses the same condition as the cells above, so SummaComp holds no amount the grid does
        // not show.
        if (withSums) {
            snap.SummaComp += sums.SummaCompMoney;
        }
        RawCounter(row, ARefresh, icCredit, QStringLiteral("DevCreditCounter"),
                   APost.DevCreditCounter, fresh);
        RawCounter(row, ARefresh, -1, QStringLiteral("DevReturnCounter"), APost.DevReturnCounter,
                   fresh);
        if (!fresh) {
            row.StaleCell(icFlow);
            row.Member(QStringLiteral("DevFlowLiters"), kStaleMember);
        } else if (!Valid16(APost.DevFlowLiters)) {
            // PlainCount does not know the "not reported" value, so it is caught here. Otherwise
            // 65535 litres would be shown and added to the total.
            row.Cell(icFlow, kNone);
            row.Member(QStringLiteral("DevFlowLiters"), kStaleMember);
        } else {
            PlainCount(row, ARefresh, icFlow, QStringLiteral("DevFlowLiters"), APost.DevFlowLiters,
                       true, QStringLiteral("л"));
        }
        PlainCount(row, ARefresh, icCars, QStringLiteral("DevCarCounter"), APost.DevCarCount,
                   fresh);
        PlainCount(row, ARefresh, icCarsTotal, QStringLiteral("DevCarTotalCounter"),
                   APost.DevCarAllCount, fresh);
        AddToCleared(device, ARefresh, device.SummaCleared, device.ClearedFresh);
        // Counts the device as read when its cleared sum is fresh, whatever the state of its other
        // replies. The count is passed on with the booking.
        if (device.ClearedFresh) {
            ++snap.FreshCount;
        }
    } else {
        // Newer posts send their sums in one reply with a single time. Mind the names:
        // TimeUpdateCounter belongs to this reply, TimeUpdateCounters to the older ones.
        const bool fresh = IsIncassaFresh(APost.TimeUpdateCounter, now);
        // The grid shows the counter reply; the collection records the
        // cleared and non-cleared sum replies as for every device.
        ReadCommonSums(device, APost.SummaCleared, APost.TimeUpdateSummaCleared,
                       APost.SummaNoneCleared, APost.TimeUpdateSummaNoneCleared, now);
        if (fresh) {
            row.Cell(icCleared, Money(APost.CounterSummaCleared));
            row.Cell(icNoneCleared, Money(APost.CounterSummaNoneCleared));
            row.Member(QStringLiteral("SummaCleared"), qint64(APost.CounterSummaCleared));
            row.Member(QStringLiteral("SummaNoneCleared"), qint64(APost.CounterSummaNoneCleared));
        } else {
            row.StaleCell(icCleared);
            row.StaleCell(icNoneCleared);
            row.Member(QStringLiteral("SummaCleared"), kStaleMember);
            row.Member(QStringLiteral("SummaNoneCleared"), kStaleMember);
        }
        MoneyCounter(row, ARefresh, icMoney, QStringLiteral("DevMoneyCounter"),
                     APost.CounterSummaMoney, fresh);
        MoneyCounter(row, ARefresh, icTicket, QStringLiteral("DevTicketCounter"),
                     APost.CounterSummaTickets, fresh);
        MoneyCounter(row, ARefresh, icPaper, QStringLiteral("DevPaperCounter"),
                     APost.CounterSummaPaper, fresh);
        // When the reply is stale the three amounts stay 0, so old figures reach neither the
        // station's sums nor the server event.
        if (fresh) {
            money = APost.CounterSummaMoney;
            ticket = APost.CounterSummaTickets;
            paper = APost.CounterSummaPaper;
        }
        qint64 comp = APost.CounterSummaComputer;
        qint64 compReturn = APost.CounterSummaComputerReturn;
        // With this setting the card amounts are taken out of the computer sums. For 1000 paid and
        // 50 returned, of which cards make up 300 and 20, the cell shows 700 and 30. The signed
        // 64-bit values also allow a result below zero.
        if (Config->SubIncassaRFID == 1) {
            comp -= APost.CounterSummaRFID;
            compReturn -= APost.CounterSummaRFIDReturn;
        }
        if (fresh) {
            row.Cell(icComputer, MoneyNumber(comp) + QLatin1Char('/') + Money(compReturn));
            row.Member(QStringLiteral("SummaCompMoney"), comp);
            row.Member(QStringLiteral("SummaCompReturn"), compReturn);
            row.Cell(icRFID, MoneyNumber(APost.CounterSummaRFID) + QLatin1Char('/') +
                                 Money(APost.CounterSummaRFIDReturn));
            row.Member(QStringLiteral("SummaDevCard"), qint64(APost.CounterSummaRFID));
            row.Member(QStringLiteral("SummaDevCardReturn"), qint64(APost.CounterSummaRFIDReturn));
            // Only the part left of the slash is totalled; the returns are shown and recorded but
            // not added up.
            ARefresh.AddColumn(icComputer, comp);
            ARefresh.AddColumn(icRFID, APost.CounterSummaRFID);
            snap.SummaComp += comp;
        } else {
            row.StaleCell(icComputer);
            row.StaleCell(icRFID);
            row.Member(QStringLiteral("SummaCompMoney"), kStaleMember);
            row.Member(QStringLiteral("SummaCompReturn"), kStaleMember);
            row.Member(QStringLiteral("SummaDevCard"), kStaleMember);
            row.Member(QStringLiteral("SummaDevCardReturn"), kStaleMember);
        }
        RawCounter(row, ARefresh, icCredit, QStringLiteral("DevCreditCounter"),
                   APost.DevCreditCounter, fresh);
        // This is the return as the post reported it, before any card part is subtracted, so it
        // can differ from SummaCompReturn above: 50 against 30 in that example.
        if (fresh) {
            row.Member(QStringLiteral("DevReturnCounter"),
                       qint64(APost.CounterSummaComputerReturn));
        } else {
            row.Member(QStringLiteral("DevReturnCounter"), kStaleMember);
        }
        if (fresh) {
            row.Cell(icFlow, Num(APost.CounterSummaWater) + QStringLiteral("л"));
            row.Member(QStringLiteral("DevFlowLiters"), qint64(APost.DevFlowLiters));
            ARefresh.AddColumn(icFlow, APost.CounterSummaWater);
        } else {
            row.StaleCell(icFlow);
            row.Member(QStringLiteral("DevFlowLiters"), kStaleMember);
        }
        PlainCount(row, ARefresh, icCars, QStringLiteral("DevCarCounter"), APost.DevCarCount,
                   fresh);
        PlainCount(row, ARefresh, icCarsTotal, QStringLiteral("DevCarTotalCounter"),
                   APost.DevCarAllCount, fresh);
        // The collected sum is the one shown in the grid, taken from the counter reply and not
        // from the separate cleared reply.
        AddToCleared(device, ARefresh, APost.CounterSummaCleared, fresh);
        if (fresh) {
            ++snap.FreshCount;
        }
    }
    // Coins and notes are cash, while tickets, the column headed "POS-терминал", are non-cash.
    // With 6000 in coins, 20000 in notes and 1500 in tickets the post adds 26000 and 1500.
    device.IncassaSummaNal = money + paper;
    device.IncassaSummaBeznal = ticket;
    snap.SummaNal += money + paper;
    snap.SummaBeznal += ticket;
    // Each builder appends one row and one device, so both lists have the same order and a row can
    // be matched to its device by position. The total row comes after them.
    snap.Rows.append(row.Row());
    snap.Devices.append(device);
    return row.Object();
}

// The counterpart of PostRow for an exchange terminal, with the same duty of the caller to hold
// the frame's mutex. The card counts it adds go into the record only and have no column.
QString ExchangeRow(TFrameExtDevice& AExch, TRefresh& ARefresh) {
    TIncassaSnapshot& snap = *ARefresh.Snapshot;
    TIncassaDevice device;
    device.Kind = TShiftDeviceKind::Exchange;
    device.Index = AExch.Id;
    device.DevId = ShiftDeviceId(TShiftDeviceKind::Exchange, AExch.Id, ARefresh.PostCount);
    device.Caption = QStringLiteral("Разм ") + Num(AExch.Id + 1);
    device.Frame = &AExch;
    const TIncassaStationSums sums = ARefresh.StationSums(device.DevId);
    ARefresh.NoteReset(sums.TimeLastReset);

    const TDateTime now = ARefresh.Now;
    // Strictly greater, unlike the test for posts: a terminal at exactly this version is read by
    // the older layout.
    const bool isNew = AExch.DevVersion.load() > kIncassaExchNewVersion;
    TRowBuilder row(TIncassaRowKind::Exchange);
    BeginRow(row, device, AExch.NetAddr, QStringLiteral(" Р"));
    // Done for both layouts, because the log text and the booking use these replies even where the
    // grid shows the counter reply.
    ReadCommonSums(device, AExch.SummaCleared, AExch.TimeUpdateSummaCleared, AExch.SummaNoneCleared,
                   AExch.TimeUpdateSummaNoneCleared, now);

    if (!isNew) {
        SumCells(row, device);
        // Each card count has its own reply time here, whereas the newer layout below judges both
        // by the counter reply.
        const auto cardCount = [&](const QString& AName, qint64 AValue, TDateTime ATime) {
            row.Member(AName, IsIncassaFresh(ATime, now) ? Num(AValue) : kStaleMember);
        };
        cardCount(QStringLiteral("CountCardCleared"), AExch.CountCardCleared,
                  AExch.TimeUpdateCountCardCleared);
        cardCount(QStringLiteral("CountCardNoneCleared"), AExch.CountCardNoneCleared,
                  AExch.TimeUpdateCountCardNoneCleared);
        const bool fresh = IsIncassaFresh(AExch.TimeUpdateCounters, now);
        const TExchDeviceData& config = AExch.DeviceConfig;
        // Filled by the calls below and left at 0 for a stale or unreported counter, so they can
        // be added up without a further test.
        qint64 money = 0;
        qint64 ticket = 0;
        qint64 paper = 0;
        PricedCounter(row, ARefresh, icMoney, QStringLiteral("DevMoneyCounter"),
                      AExch.DevMoneyCounter, config.ConfigPriceMoney, fresh, &money);
        PricedCounter(row, ARefresh, icTicket, QStringLiteral("DevTicketCounter"),
                      AExch.DevTicketCounter, config.ConfigPriceTicket, fresh, &ticket);
        PricedCounter(row, ARefresh, icPaper, QStringLiteral("DevPaperCounter"),
                      AExch.DevPaperCounter, config.ConfigPricePaper, fresh, &paper);
        // They count into the station's totals, but their own takings
        // (read by the server events) stay 0.
        snap.SummaNal += money + paper;
        snap.SummaBeznal += ticket;
        RawCounter(row, ARefresh, icCredit, QStringLiteral("DevCreditCounter"),
                   AExch.DevCreditCounter, fresh);
        RawCounter(row, ARefresh, -1, QStringLiteral("DevReturnCounter"), AExch.DevReturnCounter,
                   fresh);
        row.Cell(icCars, kNone);
        row.Cell(icCarsTotal, kNone);
    } else {
        const bool fresh = IsIncassaFresh(AExch.TimeUpdateCounter, now);
        if (fresh) {
            row.Cell(icCleared, Money(AExch.CounterSummaCleared));
            row.Cell(icNoneCleared, Money(AExch.CounterSummaNoneCleared));
            row.Member(QStringLiteral("SummaCleared"), qint64(AExch.CounterSummaCleared));
            row.Member(QStringLiteral("SummaNoneCleared"), qint64(AExch.CounterSummaNoneCleared));
        } else {
            row.StaleCell(icCleared);
            row.StaleCell(icNoneCleared);
            row.Member(QStringLiteral("SummaCleared"), kStaleMember);
            row.Member(QStringLiteral("SummaNoneCleared"), kStaleMember);
        }
        const auto cardCount = [&](const QString& AName, qint64 AValue) {
            row.Member(AName, fresh ? Num(AValue) : kStaleMember);
        };
        cardCount(QStringLiteral("CountCardCleared"), AExch.CountCardCleared);
        cardCount(QStringLiteral("CountCardNoneCleared"), AExch.CountCardNoneCleared);
        // Each counter may be missing by itself: the coins can show "-" while the notes in the
        // same reply show an amount.
        MoneyCounter(row, ARefresh, icMoney, QStringLiteral("DevMoneyCounter"),
                     AExch.CounterSummaMoney, fresh, Valid32(AExch.CounterSummaMoney));
        MoneyCounter(row, ARefresh, icTicket, QStringLiteral("DevTicketCounter"),
                     AExch.CounterSummaTickets, fresh, Valid32(AExch.CounterSummaTickets));
        MoneyCounter(row, ARefresh, icPaper, QStringLiteral("DevPaperCounter"),
                     AExch.CounterSummaPaper, fresh, Valid32(AExch.CounterSummaPaper));
        if (fresh) {
            // An unreported counter has all bits set and would add 4294967295 to the takings, so
            // it is replaced by 0 before summing.
            const qint64 money = Valid32(AExch.CounterSummaMoney) ? AExch.CounterSummaMoney : 0;
            const qint64 ticket =
                Valid32(AExch.CounterSummaTickets) ? AExch.CounterSummaTickets : 0;
            const qint64 paper = Valid32(AExch.CounterSummaPaper) ? AExch.CounterSummaPaper : 0;
            device.IncassaSummaNal = money + paper;
            device.IncassaSummaBeznal = ticket;
            snap.SummaNal += money + paper;
            snap.SummaBeznal += ticket;
        }
        // The cell shows payments and returns as a pair, so both must have been reported. If
        // either is missing, the cell gets "-" and both members "-1".
        const bool compValid =
            Valid32(AExch.CounterSummaComputer) && Valid32(AExch.CounterSummaComputerReturn);
        const bool returnValid = Valid32(AExch.CounterSummaRFIDReturn);
        if (!fresh) {
            row.StaleCell(icComputer);
            row.StaleCell(icRFID);
            for (const char* name :
                 {"SummaCompMoney", "SummaCompReturn", "SummaDevCard", "SummaDevCardReturn"}) {
                row.Member(QLatin1String(name), kStaleMember);
            }
        } else {
            if (compValid) {
                row.Cell(icComputer, MoneyNumber(AExch.CounterSummaComputer) + QLatin1Char('/') +
                                         Money(AExch.CounterSummaComputerReturn));
                row.Member(QStringLiteral("SummaCompMoney"), qint64(AExch.CounterSummaComputer));
                row.Member(QStringLiteral("SummaCompReturn"),
                           qint64(AExch.CounterSummaComputerReturn));
                ARefresh.AddColumn(icComputer, AExch.CounterSummaComputer);
                // The column total takes the payments alone, while SummaComp takes them less the
                // returns: 5000 paid and 200 returned add 5000 to the column and 4800 to
                // SummaComp.
                snap.SummaComp +=
                    qint64(AExch.CounterSummaComputer) - qint64(AExch.CounterSummaComputerReturn);
            } else {
                row.Cell(icComputer, kNone);
                row.Member(QStringLiteral("SummaCompMoney"), kStaleMember);
                row.Member(QStringLiteral("SummaCompReturn"), kStaleMember);
            }
            // A terminal's card takings are booked elsewhere: the column
            // shows 0 with the refunds to cards.
            const qint64 rfidReturn = returnValid ? qint64(AExch.CounterSummaRFIDReturn) : -1;
            // Reads "0/" followed by the refund, or "0/-" when the terminal did not report it. The
            // record then holds -1, the same mark as for a stale reply.
            row.Cell(icRFID,
                     MoneyNumber(0) + QLatin1Char('/') + (returnValid ? Money(rfidReturn) : kNone));
            row.Member(QStringLiteral("SummaDevCard"), qint64(0));
            row.Member(QStringLiteral("SummaDevCardReturn"), rfidReturn);
        }
        RawCounter(row, ARefresh, icCredit, QStringLiteral("DevCreditCounter"),
                   AExch.DevCreditCounter, fresh);
        if (!fresh) {
            row.Member(QStringLiteral("DevReturnCounter"), kStaleMember);
        } else {
            // Checked by itself, so the return is still recorded when only the payments are
            // missing and the computer cell shows "-".
            row.Member(QStringLiteral("DevReturnCounter"),
                       Valid32(AExch.CounterSummaComputerReturn)
                           ? qint64(AExch.CounterSummaComputerReturn)
                           : qint64(-1));
        }
        AddToCleared(device, ARefresh, AExch.CounterSummaCleared, fresh);
        if (fresh) {
            ++snap.FreshCount;
        }
    }
    snap.Rows.append(row.Row());
    snap.Devices.append(device);
    return row.Object();
}

// A dust device supplies just the cleared and non-cleared sums. No station sums are looked up for
// it, so it has no influence on the earliest reset.
QString DustRow(TFrameDustDevice& ADust, TRefresh& ARefresh) {
    TIncassaSnapshot& snap = *ARefresh.Snapshot;
    TIncassaDevice device;
    device.Kind = TShiftDeviceKind::Dust;
    device.Index = ADust.Id;
    device.DevId = ShiftDeviceId(TShiftDeviceKind::Dust, ADust.Id, ARefresh.PostCount);
    device.Caption = QStringLiteral("Пылес ") + Num(ADust.Id + 1);
    device.Frame = &ADust;
    TRowBuilder row(TIncassaRowKind::Dust);
    BeginRow(row, device, ADust.NetAddr, QStringLiteral(" П"));
    ReadCommonSums(device, ADust.SummaCleared, ADust.TimeUpdateSummaCleared, ADust.SummaNoneCleared,
                   ADust.TimeUpdateSummaNoneCleared, ARefresh.Now);
    SumCells(row, device);
    row.Cell(icMoney, kNone);
    // These columns have no reading of their own. They follow the cleared reply, so that a silent
    // device shows "---" across the row, except in the coin column set above, which is "-" either
    // way.
    for (int column = icTicket; column < kIncassaColumnCount; ++column) {
        if (device.ClearedFresh) {
            row.Cell(column, kNone);
        } else {
            row.StaleCell(column);
        }
    }
    AddToCleared(device, ARefresh, device.SummaCleared, device.ClearedFresh);
    // Counted apart from FreshCount, the number handed to the booking, which therefore leaves dust
    // devices out.
    if (device.ClearedFresh) {
        ++snap.FreshDustCount;
    }
    snap.Rows.append(row.Row());
    snap.Devices.append(device);
    return row.Object();
}

// Relies on the order of the column constants: icMoney to icCredit are formatted as money,
// icReturnCash to icCarsTotal as plain numbers. A new column must be placed in the range that fits
// its unit. The two sum columns before icMoney get no total.
TIncassaRow TotalRow(const TTotals& ATotals) {
    TIncassaRow row;
    row.Kind = TIncassaRowKind::Total;
    row.Cells[icNumber].Text = QStringLiteral("ВСЕГО");
    for (int column = icMoney; column <= icCredit; ++column) {
        row.Cells[size_t(column)].Text = Money(ATotals.Columns[size_t(column)]);
    }
    for (int column = icReturnCash; column <= icCarsTotal; ++column) {
        row.Cells[size_t(column)].Text = Num(ATotals.Columns[size_t(column)]);
    }
    return row;
}

QString CsvField(const QString& AText) {
    // Quotes are added only where the text would break the format. A field a"b is written as
    // "a""b", with the inner quote doubled.
    if (!AText.contains(QLatin1Char(';')) && !AText.contains(QLatin1Char('"')) &&
        !AText.contains(QLatin1Char('\n')) && !AText.contains(QLatin1Char('\r'))) {
        return AText;
    }
    QString quoted = AText;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The position of a heading is its column number. IncassaGridCsv indexes this list up to
// kIncassaColumnCount, so a new column needs its heading at the same place.
QStringList IncassaColumnHeadings() {
    return {QStringLiteral("№"),
            QStringLiteral("Адрес"),
            QStringLiteral("Обнул. счетчик"),
            QStringLiteral("Необнул. счетчик"),
            QStringLiteral("Монет"),
            QStringLiteral("POS-терминал"),
            QStringLiteral("Купюр"),
            QStringLiteral("Компьютер"),
            QStringLiteral("Пост"),
            QStringLiteral("RFID"),
            QStringLiteral("Кредит"),
            QStringLiteral("Возвр.нал."),
            QStringLiteral("Возвр.RFID"),
            QStringLiteral("Расход"),
            QStringLiteral("Авто"),
            QStringLiteral("Авто ВСЕГО")};
}

// Hidden columns are still filled and passed to TotalRow; they are only left out when the text is
// written. Headings and cells use this same test, which keeps them aligned.
bool IsIncassaColumnHidden(int AColumn) {
    return AColumn == icPost || AColumn == icCredit || AColumn == icReturnCash ||
           AColumn == icReturnRFID;
}

bool IsIncassaFresh(TDateTime AWhen, TDateTime ANow) {
    // A time of 0 means that no reply has come yet.
    if (AWhen <= 0) {
        return false;
    }
    // Rounded to whole milliseconds, and an age equal to the limit is already stale. A time later
    // than ANow gives a negative age and counts as fresh.
    return qRound64((ANow - AWhen) * date_time::kMsPerDay) < kIncassaFreshMs;
}

// Every frame must be of the type its list stands for, since the casts below are not checked. The
// order of the three lists fixes the order of the rows.
TIncassaSnapshot BuildIncassaSnapshot(const QList<TFrameTemplate*>& APosts,
                                      const QList<TFrameTemplate*>& AExchanges,
                                      const QList<TFrameTemplate*>& ADusts,
                                      const TIncassaSumsSource& ASums, TDateTime ANow) {
    TIncassaSnapshot snap;
    snap.Time = ANow;
    snap.PostCount = int(APosts.size());
    TRefresh refresh;
    refresh.Now = ANow;
    refresh.Sums = &ASums;
    refresh.PostCount = snap.PostCount;
    refresh.Snapshot = &snap;

    QStringList posts;
    for (TFrameTemplate* frame : APosts) {
        auto* post = static_cast<TFrameDevice*>(frame);
        // Held while one row is built, so that its values come from one state of the device. The
        // lock also spans the call to ASums for posts and terminals, so that function must not
        // lock the same frame itself.
        std::lock_guard lock(post->Mutex());
        posts.append(PostRow(*post, refresh));
    }
    QStringList exchanges;
    for (TFrameTemplate* frame : AExchanges) {
        auto* exch = static_cast<TFrameExtDevice*>(frame);
        std::lock_guard lock(exch->Mutex());
        exchanges.append(ExchangeRow(*exch, refresh));
    }
    QStringList dusts;
    for (TFrameTemplate* frame : ADusts) {
        auto* dust = static_cast<TFrameDustDevice*>(frame);
        std::lock_guard lock(dust->Mutex());
        dusts.append(DustRow(*dust, refresh));
    }
    // Has to wait until all rows are built, as they add to the totals. The same holds for the car
    // counts and the record head below.
    snap.Rows.append(TotalRow(refresh.Totals));
    snap.Cars = refresh.Totals.Columns[icCars];
    snap.CarsTotal = refresh.Totals.Columns[icCarsTotal];
    // Without any known reset the period starts now, so a query for amounts since then does not
    // reach back to the beginning of the data.
    snap.EarliestReset = refresh.EarliestReset > 0 ? refresh.EarliestReset : ANow;

    const TMembers head = {
        {QStringLiteral("summa_nal"), Num(snap.SummaNal)},
        {QStringLiteral("summa_beznal"), Num(snap.SummaBeznal)},
        {QStringLiteral("summa_comp"), Num(snap.SummaComp)},
        {QStringLiteral("cars"), Num(snap.Cars)},
        {QStringLiteral("cars_total"), Num(snap.CarsTotal)},
    };
    QString json = JsonObject(head);
    // Removes the closing brace so that the counts and lists can follow in the same object. They
    // are added by hand because JsonObject would turn the arrays into strings. The counts stay
    // quoted like all other numbers, as in "dev_count":"2","dev_list":[...].
    json.chop(1);
    json += QStringLiteral(",\"dev_count\":") + JsonString(Num(posts.size())) +
            QStringLiteral(",\"dev_list\":") + JsonArray(posts) +
            QStringLiteral(",\"ext_count\":") + JsonString(Num(exchanges.size())) +
            QStringLiteral(",\"ext_list\":") + JsonArray(exchanges) +
            QStringLiteral(",\"dust_count\":") + JsonString(Num(dusts.size())) +
            QStringLiteral(",\"dust_list\":") + JsonArray(dusts) + QLatin1Char('}');
    snap.DataJson = json;
    return snap;
}

// Writes the texts as the grid shows them, marks such as "---" included, with one heading line
// first. Without rows the result is that heading line alone.
QString IncassaGridCsv(const QList<TIncassaRow>& ARows) {
    const QString lineEnd = QStringLiteral("\r\n");
    QStringList headings;
    const QStringList all = IncassaColumnHeadings();
    for (int column = 0; column < kIncassaColumnCount; ++column) {
        if (!IsIncassaColumnHidden(column)) {
            headings.append(CsvField(all[column]));
        }
    }
    QString out = headings.join(QLatin1Char(';')) + lineEnd;
    for (const TIncassaRow& row : ARows) {
        QStringList cells;
        for (int column = 0; column < kIncassaColumnCount; ++column) {
            if (!IsIncassaColumnHidden(column)) {
                cells.append(CsvField(row.Cells[size_t(column)].Text));
            }
        }
        out += cells.join(QLatin1Char(';')) + lineEnd;
    }
    return out;
}
