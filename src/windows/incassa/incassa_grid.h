#pragma once

#include "data/database/shift_device_id.h"
#include "data/date_time.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>

class TFrameTemplate;

// The counters grid of the cash collection window and the shift record
// built with it, read from the device frames as they stand. Building never
// writes anything into a frame.

// Columns of the grid.
enum TIncassaColumn : int {
    icNumber = 0,
    icNetAddr = 1,
    icCleared = 2,
    icNoneCleared = 3,
    icMoney = 4,
    icTicket = 5,
    icPaper = 6,
    icComputer = 7,
    icPost = 8,
    icRFID = 9,
    icCredit = 10,
    icReturnCash = 11,
    icReturnRFID = 12,
    icFlow = 13,
    icCars = 14,
    icCarsTotal = 15,
    kIncassaColumnCount = 16,
};

// The headings, columns 0..15.
QStringList IncassaColumnHeadings();
// Columns the window hides (and the export leaves out).
bool IsIncassaColumnHidden(int AColumn);

// Where a cell's value comes from: white cells are the device's, light blue
// ones the station's own records.
enum class TIncassaCellSource { Device, Station };

struct TIncassaCell {
    QString Text;
    // A reading older than the freshness limit: shown "---" in red.
    bool Stale = false;
    TIncassaCellSource Source = TIncassaCellSource::Device;
};

enum class TIncassaRowKind { Post, Exchange, Dust, Total };

struct TIncassaRow {
    TIncassaRowKind Kind = TIncassaRowKind::Post;
    std::array<TIncassaCell, kIncassaColumnCount> Cells;
};

// What the station itself booked for a device since its last counter reset
// (the answer of `TDataBlock::IncassaMoneyDB`).
struct TIncassaStationSums {
    int SummaCompMoney = 0;
    int SummaDevMoney = 0;
    int SummaCard = 0;
    // Time of the device's last counter reset; 0 when it was never reset.
    TDateTime TimeLastReset = 0;
};

// Asks the station's records for a device by its shift device number.
using TIncassaSumsSource = std::function<TIncassaStationSums(int ADevId)>;

// What a collection needs of one device, from the readings of the refresh.
struct TIncassaDevice {
    TShiftDeviceKind Kind = TShiftDeviceKind::Post;
    int Index = 0;
    // Number in the shift rows and counter resets.
    int DevId = 0;
    QString Caption;
    TFrameTemplate* Frame = nullptr;
    // The reply times and sums every kind reports in the same way.
    bool ClearedFresh = false;
    qint64 SummaCleared = 0;
    qint64 ClearedAgeSec = 0;
    bool NoneClearedFresh = false;
    qint64 SummaNoneCleared = 0;
    qint64 NoneClearedAgeSec = 0;
    // What the device adds to the collected (cleared) total; 0 when it adds
    // nothing.
    qint64 CollectedSumma = 0;
    // Cash and card-terminal takings (the server event of a wash post).
    qint64 IncassaSummaNal = 0;
    qint64 IncassaSummaBeznal = 0;
    // The post's number at the remote service, when it has one.
    bool HasServerId = false;
    int ServerId = 0;
};

// One refresh of the grid: rows, totals and the shift record.
struct TIncassaSnapshot {
    TDateTime Time = 0;
    QList<TIncassaRow> Rows;
    QList<TIncassaDevice> Devices;
    int PostCount = 0;
    // Cleared total S, fresh count N (wash posts and new exchange
    // terminals), fresh vacuum posts V.
    qint64 SummaCleared = 0;
    int FreshCount = 0;
    int FreshDustCount = 0;
    qint64 SummaNal = 0;
    qint64 SummaBeznal = 0;
    qint64 SummaComp = 0;
    qint64 Cars = 0;
    qint64 CarsTotal = 0;
    // Earliest last reset among the wash posts and exchange terminals (the
    // refresh time when none was ever reset).
    TDateTime EarliestReset = 0;
    // The shift record (JSON text, members in fixed order).
    QString DataJson;
};

// A sum of counters as a stored amount (int32), limited to its range.
inline int32_t ClampToInt32(qint64 AValue) {
    return int32_t(std::clamp<qint64>(AValue, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
}

// A reading is fresh while it is younger than this at the refresh.
constexpr qint64 kIncassaFreshMs = 60000;
// Whether a reply received at `AWhen` is fresh at `ANow`.
bool IsIncassaFresh(TDateTime AWhen, TDateTime ANow);

// Wash posts from this protocol version on report all counters in one
// reply; exchange terminals above `kIncassaExchNewVersion` do the same.
constexpr int kIncassaPostNewVersion = 100;
constexpr int kIncassaExchNewVersion = 75;

// Builds the grid and the record from the frames (each read under its
// lock) at `ANow`, with the station's sums from `ASums`.
TIncassaSnapshot BuildIncassaSnapshot(const QList<TFrameTemplate*>& APosts,
                                      const QList<TFrameTemplate*>& AExchanges,
                                      const QList<TFrameTemplate*>& ADusts,
                                      const TIncassaSumsSource& ASums, TDateTime ANow);

// The grid as text for a spreadsheet: the headings, then one line per row,
// visible columns only, cells separated by ";"; a cell holding ";", a quote
// or a line break is quoted, its quotes doubled. Lines end in CR LF.
QString IncassaGridCsv(const QList<TIncassaRow>& ARows);
