#pragma once

#include "data/device_data.h"

#include <QList>
#include <QString>
#include <functional>

class TFrameExtDevice;

// One reported value of a terminal beside the configured one.
struct TExchReported {
    QString Name;
    QString Text;
    bool Equal = true;
};

// The work of the exchange terminal setup dialog without its widgets:
// storing the records, handing the shown values to the terminal frames,
// writing them to the terminals, the refresh requests and the comparison of
// what a terminal reports with what is configured.
//
// The shown values travel as a `TExchDeviceData`. A terminal's identity (its
// caption, its "not used" flag, its screen place and bus address) belongs to
// the terminal shown only; the settings go to the terminals the operator
// ticked in the write list.
class TExchSetup {
public:
    static constexpr int kFirstAddr = 30;
    static constexpr int kLastAddr = 34;

    // Result of a write to the ticked terminals.
    enum class TWriteResult { NothingChecked, Written, Failed };
    // What the write did on one terminal.
    struct TTerminalResult {
        int Index = -1;
        bool Ok = false;
        QString Error;
    };

    using TFrameLookup = std::function<TFrameExtDevice*(int AIndex)>;

    explicit TExchSetup(TFrameLookup ALookup) : FLookup(std::move(ALookup)) {}

    // The address a terminal without a record is offered.
    static int DefaultAddress(int AIndex) { return kFirstAddr + AIndex; }
    // Price fields show tenths when the currency keeps one decimal.
    static bool OneDecimal();
    // A shown money value to the stored unit (halves to even).
    static qint32 StoredMoney(double AShown, bool AOneDecimal);
    static double ShownMoney(qint32 AStored, bool AOneDecimal);

    // The settings of the shown terminal that may go to other terminals:
    // advertising text, prices, credit time, display, acceptors, balance
    // restore, special card handling, colours, the two MDB sums and the port.
    static void TakeSettings(TExchDeviceData& ATo, const TExchDeviceData& AShown, bool AWithPrices);
    // The MDB page: protocol, sums, pulse bits, sum selection, screen kind,
    // clock source.
    static void TakeMDB(TExchDeviceData& ATo, const TExchDeviceData& AShown);

    // Why the address list cannot be stored: an address outside 30..34, or
    // one used by a wash post, a vacuum post or another terminal. Empty
    // when it can.
    static QString CheckAddresses(const QList<int>& AAddresses);
    // Why `ANewAddr` cannot be given to terminal `AIndex`; empty when it can.
    static QString CheckNewAddress(int AIndex, int ANewAddr);

    // "Сохранить": the terminal count and addresses; every value shown into
    // the record of terminal `ASelected`; the ticked terminals' records and
    // frames take the settings; then the configuration file is written.
    // Returns an error text (the count, the addresses, the file), empty when
    // saved.
    QString Save(int ACount, const QList<int>& AAddresses, int ASelected,
                 const TExchDeviceData& AShown, const QList<int>& AChecked);

    // "Установить все настройки" for the ticked terminals: each takes the
    // settings and is sent the prices shown, the advertising text, the
    // display, acceptor and balance settings and the colours, stopping at
    // the first command that cannot be queued. The configuration is saved.
    TWriteResult WriteAll(const QList<int>& AAddresses, const TExchDeviceData& AShown,
                          const QList<int>& AChecked);
    // "Уст. все MDB".
    TWriteResult WriteMDB(const TExchDeviceData& AShown, const QList<int>& AChecked);
    // "Уст." of the display kind.
    TWriteResult WriteScreenType(const TExchDeviceData& AShown, const QList<int>& AChecked);
    TWriteResult WriteAdText(const QString& AText, const QList<int>& AChecked);
    TWriteResult WriteTime(const QList<int>& AChecked);

    // Per terminal result of the last write, in the order written.
    QList<TTerminalResult> Results;
    // One line per terminal of the last write: "Разменник N: ...".
    QString ResultText() const;

    // The requests of refresh step `AStep` (0..5) for a terminal.
    static QList<quint8> StepRequests(int AStep, bool AVersionKnown, int AVersion);
    // Queues the requests of the step, with priority 1, to a terminal on
    // line; a request already waiting is not queued twice.
    static void QueueStep(TFrameExtDevice& AFrame, int AStep);
    // What the terminal reports beside what its frame is configured with.
    static QList<TExchReported> ReportedValues(const TFrameExtDevice& AFrame);

private:
    TWriteResult ForChecked(const QList<int>& AChecked,
                            const std::function<bool(TFrameExtDevice&)>& AWrite);
    bool WriteAllTo(TFrameExtDevice& AFrame, const TExchDeviceData& AShown);
    static void UpdateRecord(int AIndex, const std::function<void(TExchDeviceData&)>& AChange);
    static QString SaveConfigFile();

    TFrameLookup FLookup;
};
