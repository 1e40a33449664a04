#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// A register reached through its vendor's driver (register kinds 2 and 4).
// The drivers exist only on another platform; this is what the station
// needs of them, one call per operation. Every call returns false with the
// driver's error text when the driver or the register refused.
class TFiscalDriver {
public:
    // One sales or return receipt of one item. Amounts in hundredths.
    struct TReceipt {
        qint64 Summa = 0;
        // 1 cash, otherwise non-cash.
        qint32 PaymentType = 1;
        QString ItemName;
        // E-mail or phone of the buyer for the electronic receipt; empty: none.
        QString Contact;
        // Taxation system ("nalog_fr") and VAT rate ("nds_fr").
        qint32 NalogFR = 0;
        qint32 NDS = 0;
        // Returns only.
        QString FIO;
        QString INN;
    };

    // The register's state as the driver reports it.
    struct TState {
        qint32 Mode = 0;
        bool SmenaOpen = false;
        bool SmenaExpired = false;
        qint32 SmenaNumber = 0;
    };

    virtual ~TFiscalDriver() = default;

    virtual bool PrintCheck(const TReceipt& AReceipt, QString* AError) = 0;
    virtual bool PrintReturn(const TReceipt& AReceipt, QString* AError) = 0;
    virtual bool CancelCheck(QString* AError) = 0;
    virtual bool OpenSmena(QString* AError) = 0;
    // Closes the shift with its closing report.
    virtual bool CloseSmena(QString* AError) = 0;
    // The shift report without closing.
    virtual bool SmenaReport(QString* AError) = 0;
    virtual bool GetState(TState* AState, QString* AError) = 0;
    // Passes the port settings ("com_port_index_fr", "speed_fr").
    virtual bool SetConnectParams(int AComPortIndex, int ASpeedIndex, QString* AError) = 0;
};

// Creates the driver of a register kind; null with the reason in `AError`
// when it cannot be created.
using TFiscalDriverFactory =
    std::function<std::unique_ptr<TFiscalDriver>(int ATypeFR, QString* AError)>;

// The station's factory: neither vendor driver can be loaded on this
// platform, and it says so.
std::unique_ptr<TFiscalDriver> CreatePlatformFiscalDriver(int ATypeFR, QString* AError);
