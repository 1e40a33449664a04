#pragma once

#include "data/date_time.h"
#include "windows/reports/money_summary.h"

#include <QList>
#include <atomic>
#include <functional>

class TDataBlock;

// The period of a report split at the month boundaries: each part is read
// on its own, so the database is never held for a whole year at once and a
// stop request is noticed between parts.
QList<QPair<TDateTime, TDateTime>> ReportChunks(TDateTime AFrom, TDateTime ATo);

// How a collection ended.
enum class TCollectionEnd { Complete, Stopped, Failed };

// Reads the ledger totals and the counted log entries of [AFrom, ATo] into
// `ASummary`. Runs on any thread. `AProgress` gets (parts done, parts).
TCollectionEnd CollectMoneySummary(TDataBlock& AData, TDateTime AFrom, TDateTime ATo,
                                   TMoneySummary& ASummary, const std::atomic<bool>& AStop,
                                   const std::function<void(int, int)>& AProgress = {});

// The counted operations of one device in [AFrom, ATo], oldest first.
QList<TReportDetail> CollectDeviceDetails(TDataBlock& AData, TDateTime AFrom, TDateTime ATo,
                                          int ALedgerId);
