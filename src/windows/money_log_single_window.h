#pragma once

#include "windows/reports/background_query.h"
#include "windows/reports/device_log.h"

#include <QStandardItemModel>
#include <QWidget>
#include <memory>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTableView;
class TDataBlock;
class TReportWaitPanel;
class TWindowMessages;
class TWindowMessageBoxes;

// The device log "Основные операции по устройству": the ledger rows and log
// entries of one device over a date range, newest first, with the running
// sums per bus address. Read off the main thread.
class TFormMoneyLogSingle : public QWidget {
    Q_OBJECT

public:
    explicit TFormMoneyLogSingle(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormMoneyLogSingle() override;

    void SetMessages(TWindowMessages* AMessages);
    // Shows the log of the device with ledger number `ADevID`.
    void Execute(int ADevID);
    void Search();
    void ShowAll();
    int DeviceId() const { return FDeviceId; }
    bool IsCollecting() const { return FQuery.IsRunning(); }

    const QStandardItemModel& Model() const { return FModel; }
    QDateEdit* dateFrom = nullptr;
    QDateEdit* dateTo = nullptr;
    QCheckBox* checkReturns = nullptr;
    QCheckBox* checkCash = nullptr;
    QCheckBox* checkCards = nullptr;
    QCheckBox* checkTest = nullptr;
    QCheckBox* checkStartStop = nullptr;
    QCheckBox* checkExchange = nullptr;
    QCheckBox* checkStates = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnShowAll = nullptr;
    QPushButton* btnExport = nullptr;
    TReportWaitPanel* PanelWait = nullptr;
    QTableView* gridLog = nullptr;

signals:
    void Shown();

private:
    void ShowLines(const QList<TDeviceLogLine>& ALines);
    TDeviceLogFilter Filter() const;

    TDataBlock& FData;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
    TBackgroundQuery FQuery;
    QStandardItemModel FModel;
    int FDeviceId = 0;
};
