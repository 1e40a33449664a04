#pragma once

#include "data/date_time.h"

#include <QObject>
#include <QString>
#include <functional>

class TDataBlock;
class TFrameDevice;
class TReceiptPrinter;

// The cashier's sale of a robot wash program, without its window: the
// selected program, the checks of the entries, the robot order row, the
// operation log, the fiscal receipt and the barrier, and the wait for a
// cashless payment at the robot post's card terminal.
//
// Once a cashless payment is confirmed it is never dropped: its order row
// is written again on every tick until the database takes it, and neither
// the time-out nor the cancel button ends that wait.
class TKassaSale : public QObject {
    Q_OBJECT

public:
    // More than 5 whole minutes: the cashless wait ends.
    static constexpr qint64 kBeznalWaitMs = 6 * 60 * 1000;
    static constexpr int kPayCash = 1;
    static constexpr int kPayBeznal = 3;

    // The plate camera 1 recognised less than 300 s ago, empty when none.
    using TPlateSource = std::function<QString()>;

    TKassaSale(TDataBlock* ADataBlock, TReceiptPrinter& APrinter, QObject* AParent = nullptr);

    void SetRobotPost(TFrameDevice* APost) { FRobotPost = APost; }
    void SetBarrierPost(TFrameDevice* APost) { FBarrierPost = APost; }
    void SetPlateSource(TPlateSource ASource) { FPlateSource = std::move(ASource); }
    TFrameDevice* RobotPost() const { return FRobotPost; }

    // Program names of the robot post (empty without one).
    QString ProgramCaption(int AProgram) const;

    // Selects program 1..4; the message to show, empty when selected.
    QString SelectProgram(int AProgram);
    void Clear();

    // The sale for cash / the request of a cashless payment. The message to
    // show, empty when the sale went through (or the wait started).
    QString SaleCash(int ASumma, const QString& APlate);
    QString StartBeznal(int ASumma, const QString& APlate);
    // "ОТМЕНА": the message to show when the wait cannot end.
    QString CancelBeznal();

    // The window's timer: the plate from the camera (not while a payment is
    // awaited) and the cashless wait.
    void Tick(const QString& APlateShown);

    // Switches a barrier output on for a second; false without a barrier post.
    bool OpenBarrier(int APort);

    bool IsWaiting() const { return timeStartPayment != 0; }
    int ProgramSelected() const { return iProgramSelected; }
    int PriceSelected() const { return iPriceSelected; }
    const QString& ProgramName() const { return sProgramCaption; }

signals:
    void HistoryLine(const QString& ALine);
    // The entries are to be cleared ("Очистить").
    void EntriesCleared();
    void WaitStarted(const QString& ASummaText);
    void WaitEnded();
    void PlateRecognised(const QString& APlate);
    // A message for the operator that does not come from a button.
    void Warning(const QString& AText);

private:
    QString CheckEntries(int ASumma, const QString& APlate) const;
    QString SaleText(int ASumma, const QString& APlate) const;
    // Order row, history, log entry, receipt, barrier; false when the row
    // could not be stored.
    bool CompleteSale(int APayType, int ASumma, const QString& APlate, const QString& AMarker);
    bool IsPaymentConfirmed() const;
    void EndWait();

    TDataBlock* FDataBlock;
    TReceiptPrinter& FPrinter;
    TFrameDevice* FRobotPost = nullptr;
    TFrameDevice* FBarrierPost = nullptr;
    TPlateSource FPlateSource;

    int iPayType = 0;
    int iPaySumma = 0;
    int iProgramSelected = 0;
    int iPriceSelected = 0;
    QString sProgramCaption;
    TDateTime timeStartPayment = 0;
    qint64 FWaitStartMs = 0;
    QString FWaitPlate;
    bool FWaitPaid = false;
    bool FWaitStoreReported = false;
};
