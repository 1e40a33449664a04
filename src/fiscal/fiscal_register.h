#pragma once

#include "fiscal/fiscal_driver.h"
#include "fiscal/fr_state.h"
#include "fiscal/receipt_printer.h"

#include <QObject>
#include <QTimer>
#include <memory>

class TLinkFRThread;
struct TLinkFRSettings;

// What the main window's register indicator ("ФР") shows.
struct TFRIndicator {
    bool Online = false;
    bool SmenaOpen = false;
    // Text beside the indicator and its hint.
    QString Text;
    QString Hint;
};

// The fiscal register of the station, whatever its kind (`TypeFR`): 1 the
// serial register on its own line (through `TLinkFRThread`), 2 and 4 the
// vendor drivers (through `TFiscalDriver`), 3 receipts shown on screen. It
// prints the receipts, runs the fiscal shift, keeps the shift state for
// every kind, and every 10 s refreshes the register's state for the
// indicator and renews an expired shift. The service window drives it.
class TFiscalRegister : public QObject, public TReceiptPrinter {
    Q_OBJECT

public:
    static constexpr int kTimerIntervalMs = 10000;
    // Consecutive failed driver state queries before the register counts as
    // not answering.
    static constexpr int kMaxStateErrors = 2;

    // Reads the register settings of the configuration. `ALinkSettings`
    // replaces the serial link's (tests); `AFactory` the driver factory.
    explicit TFiscalRegister(QObject* AParent = nullptr);
    TFiscalRegister(const TLinkFRSettings& ALinkSettings, TFiscalDriverFactory AFactory,
                    QObject* AParent = nullptr);
    ~TFiscalRegister() override;

    int TypeFR() const { return FTypeFR; }

    // Starts the serial link (kind 1) and the state timer.
    void Start(int ATimerIntervalMs = kTimerIntervalMs);
    void Stop();

    // TReceiptPrinter
    int DoCheck(int ASumma, int APaymentType, const TRFIDCard* ACard, const QString& APrintStr,
                const QString& AContact) override;
    int DoReturn(int ASumma, int APaymentType, const QString& AFIO, const QString& AINN,
                 const QString& ADescr) override;
    int DoCancelReceipt() override;
    int DoSmenaOpen() override;
    int DoSmenaClose() override;
    int DoSmenaReport() override;

    int DoGetState();
    quint32 GetStateFR() const { return FState.Snapshot().StateFR; }
    // One step of renewing the shift: close it (step 0 → 1), open a new one
    // (step 1 → 0).
    int ReOpenSmena();
    int ReopenStep() const { return FReopenStep; }
    int SetConnectParams();

    // The state timer's work: state query, indicator, shift renewal.
    TFRIndicator TimerFRTick();

    TFRState& State() { return FState; }
    // The serial link; null for the other kinds.
    TLinkFRThread* Link() const { return FLink.get(); }

signals:
    // Kind 3: the receipt to show. Always delivered after the caller returned.
    void ScreenReceipt(const QString& AText);
    // A queued receipt could not be printed.
    void ReceiptFailed(const QString& AText);
    void IndicatorChanged(const TFRIndicator& AIndicator);

private:
    TFiscalDriver* Driver(QString* AError);
    TFiscalDriver::TReceipt DriverReceipt(int ASumma, int APaymentType,
                                          const QString& AContact) const;
    // Runs one driver call; logs a failure as "FR=: " + text.
    int DriverCall(const std::function<bool(TFiscalDriver&, QString*)>& ACall);
    void OnReceiptFinished(bool APrinted, qint64 ASumma, quint8 AErrorCode);
    TFRIndicator SerialIndicator(const TFRSmenaState& AState) const;
    TFRIndicator DriverIndicator(const TFRSmenaState& AState) const;

    const int FTypeFR;
    TFRState FState;
    std::unique_ptr<TLinkFRThread> FLink;
    TFiscalDriverFactory FFactory;
    std::unique_ptr<TFiscalDriver> FDriver;
    QTimer FTimerFR;
    int FErrorStateCount = 0;
    int FMode = 0;
    int FReopenStep = 0;
};

Q_DECLARE_METATYPE(TFRIndicator)
