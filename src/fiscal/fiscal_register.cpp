/*
 * Routes receipts, returns and shift commands to the kind of register configured when the object
 * is built. The serial kind works through a link thread that signals finished receipts back, the
 * driver kinds through a TFiscalDriver created on first use, and the screen kind only emits the
 * receipt text. FState holds the register's state: it is handed to the link thread, and DoGetState
 * fills it for the driver kinds. After Start, a timer calls TimerFRTick, which turns a snapshot of
 * FState into an indicator and renews an expired shift over two ticks.
 */
#include "fiscal/fiscal_register.h"

#include "data/config.h"
#include "data/money.h"
#include "data/rfid_card.h"
#include "data/text_logs.h"
#include "fiscal/fr_protocol.h"
#include "fiscal/link_fr_thread.h"

namespace {

// These numbers are compared with the configured TypeFR, so renumbering them would switch existing
// stations to another kind of register.
constexpr int kTypeSerial = 1;
constexpr int kTypeDrvFR = 2;
constexpr int kTypeScreen = 3;
constexpr int kTypeAtol = 4;

// Item name on sales through a driver; DoReturn replaces it with the configured TovarNameFR.
const QString kDriverItemName = QStringLiteral("Мойка авто");

// Only the low byte is shown, always as two digits: 5 gives 05 and 0x1A3 gives A3.
QString Hex2(quint32 AValue) {
    return QStringLiteral("%1").arg(AValue & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

bool IsDriverKind(int ATypeFR) {
    return ATypeFR == kTypeDrvFR || ATypeFR == kTypeAtol;
}

} // namespace

TFiscalRegister::TFiscalRegister(QObject* AParent)
    : TFiscalRegister(LinkFRSettingsFromConfig(*Config.Snapshot()), CreatePlatformFiscalDriver,
                      AParent) {}

// The kind is copied once, so a change of TypeFR takes effect only with a new object. Settings
// such as AutoReopenFR and PrintReportFR are read again at each use.
TFiscalRegister::TFiscalRegister(const TLinkFRSettings& ALinkSettings,
                                 TFiscalDriverFactory AFactory, QObject* AParent)
    : QObject(AParent), FTypeFR(Config->TypeFR), FFactory(std::move(AFactory)) {
    // Needed for a TFRIndicator to pass through queued signal connections.
    qRegisterMetaType<TFRIndicator>();
    // FLink exists for the serial kind only. Every other use of it stands behind the same kind
    // test or a null test, and new code must keep to that.
    if (FTypeFR == kTypeSerial) {
        FLink = std::make_unique<TLinkFRThread>(ALinkSettings, FState);
        // The link thread signals; the outcome is handled on this object's thread.
        connect(FLink.get(), &TLinkFRThread::ReceiptFinished, this,
                &TFiscalRegister::OnReceiptFinished, Qt::QueuedConnection);
    }
    connect(&FTimerFR, &QTimer::timeout, this, [this] {
        // The timer does not run while its work is under way.
        FTimerFR.stop();
        emit IndicatorChanged(TimerFRTick());
        // The interval runs from the end of one tick to the start of the next, so slow driver
        // calls cannot pile up ticks.
        FTimerFR.start();
    });
}

TFiscalRegister::~TFiscalRegister() {
    // Runs before any member is destroyed, while the link thread and the state it was given are
    // both still whole.
    Stop();
}

void TFiscalRegister::Start(int ATimerIntervalMs) {
    // A repeated Start leaves a running link thread alone and only restarts the timer with the new
    // interval.
    if (FLink && !FLink->isRunning()) {
        FLink->start();
    }
    FTimerFR.setInterval(ATimerIntervalMs);
    FTimerFR.start();
}

void TFiscalRegister::Stop() {
    // The timer goes first, so that no further tick sends a command to a link that is being
    // stopped.
    FTimerFR.stop();
    if (FLink) {
        FLink->Stop();
    }
}

// Creates the driver on first use and keeps it. After a failed creation the next call tries again.
// AError must not be null; it is written only when the factory fails, so without a factory the
// result is null and the text stays empty.
TFiscalDriver* TFiscalRegister::Driver(QString* AError) {
    if (!FDriver && FFactory) {
        QString reason;
        FDriver = FFactory(FTypeFR, &reason);
        if (!FDriver) {
            *AError = QStringLiteral("Ошибка создания объекта драйвера: ") + reason;
        }
    }
    return FDriver.get();
}

// Turns the driver's answer into 1 or 0 and logs a refusal. One error string serves both steps, so
// the log names the failure whether the driver could not be created or the call itself failed.
// ACall is not run without a driver.
int TFiscalRegister::DriverCall(const std::function<bool(TFiscalDriver&, QString*)>& ACall) {
    QString error;
    TFiscalDriver* driver = Driver(&error);
    if (driver && ACall(*driver, &error)) {
        return 1;
    }
    Logs().WriteDebugLog(error.isEmpty() ? QStringLiteral("FR=!!!")
                                         : QStringLiteral("FR=: ") + error);
    return 0;
}

TFiscalDriver::TReceipt TFiscalRegister::DriverReceipt(int ASumma, int APaymentType,
                                                       const QString& AContact) const {
    // One snapshot for both fields, so that the taxation system and the VAT rate come from the
    // same configuration even if it is replaced meanwhile.
    const auto config = Config.Snapshot();
    TFiscalDriver::TReceipt receipt;
    receipt.Summa = fr::ToHundredths(ASumma);
    receipt.PaymentType = APaymentType;
    receipt.ItemName = kDriverItemName;
    receipt.Contact = AContact;
    receipt.NalogFR = config->NalogFR;
    receipt.NDS = config->NDS;
    return receipt;
}

// For the serial kind the result is the answer of RunCheck, and whether the receipt was printed is
// reported through OnReceiptFinished. For a driver kind 1 means that PrintCheck succeeded. An
// unknown kind gives 0.
int TFiscalRegister::DoCheck(int ASumma, int APaymentType, const TRFIDCard* ACard,
                             const QString& APrintStr, const QString& AContact) {
    const QString tail = QString::number(ASumma) + QStringLiteral(" type:") +
                         QString::number(APaymentType) + QStringLiteral(" [3001]");
    Logs().WriteTestLog(QStringLiteral("DoCheck ") + tail);
    int result = 0;
    if (ASumma <= 0) {
        // A receipt for nothing is no receipt.
        result = 0;
    } else if (FTypeFR == kTypeSerial) {
        const QString contact = ACard ? ACard->Email.trimmed() : AContact;
        const qint64 hundredths = fr::ToHundredths(ASumma);
        result = FLink->RunCheck(1, hundredths, 1, hundredths, APaymentType, APrintStr, contact);
    } else if (IsDriverKind(FTypeFR)) {
        // The card's e-mail comes first, then its phone, then AContact. The phone has to be stored
        // without a country prefix: 9000000000 becomes +79000000000.
        QString contact = AContact;
        if (ACard && !ACard->Email.trimmed().isEmpty()) {
            contact = ACard->Email.trimmed();
        } else if (ACard && !ACard->Phone.trimmed().isEmpty()) {
            contact = QStringLiteral("+7") + ACard->Phone.trimmed();
        }
        const TFiscalDriver::TReceipt receipt = DriverReceipt(ASumma, APaymentType, contact);
        // Capturing the receipt by reference is valid because DriverCall runs the lambda before it
        // returns.
        result = DriverCall([&receipt](TFiscalDriver& ADriver, QString* AError) {
            return ADriver.PrintCheck(receipt, AError);
        });
    } else if (FTypeFR == kTypeScreen) {
        QString contact;
        if (ACard) {
            contact = !ACard->Email.isEmpty() ? ACard->Email : ACard->Phone;
        }
        const QString text = QStringLiteral("Печать чека: ") + FormatMoney(ASumma) +
                             QStringLiteral(" ") + QStringLiteral("Контакты: ") + contact;
        // Shown once the caller (perhaps a reply handler) has returned.
        QMetaObject::invokeMethod(
            this, [this, text] { emit ScreenReceipt(text); }, Qt::QueuedConnection);
        result = 1;
    }
    Logs().WriteTestLog(QStringLiteral("DoCheck STOP ") + tail);
    return result;
}

// Gives 0 for an amount that is not positive and for kinds without returns, the screen among them.
// ADescr reaches only the serial register.
int TFiscalRegister::DoReturn(int ASumma, int APaymentType, const QString& AFIO,
                              const QString& AINN, const QString& ADescr) {
    if (ASumma <= 0) {
        return 0;
    }
    if (FTypeFR == kTypeSerial) {
        return FLink->RunReturn(3, fr::ToHundredths(ASumma), APaymentType, AFIO, AINN, ADescr);
    }
    if (IsDriverKind(FTypeFR)) {
        TFiscalDriver::TReceipt receipt = DriverReceipt(ASumma, APaymentType, {});
        receipt.ItemName = Config->TovarNameFR;
        receipt.FIO = AFIO;
        receipt.INN = AINN;
        return DriverCall([&receipt](TFiscalDriver& ADriver, QString* AError) {
            return ADriver.PrintReturn(receipt, AError);
        });
    }
    return 0;
}

int TFiscalRegister::DoCancelReceipt() {
    if (FTypeFR == kTypeSerial) {
        return FLink->RunCancel();
    }
    if (IsDriverKind(FTypeFR)) {
        return DriverCall(
            [](TFiscalDriver& ADriver, QString* AError) { return ADriver.CancelCheck(AError); });
    }
    return 0;
}

int TFiscalRegister::DoSmenaOpen() {
    Logs().WriteDebugLog(QStringLiteral("FR cmd open smena"));
    if (FTypeFR == kTypeSerial) {
        return FLink->RunSmenOpen();
    }
    if (IsDriverKind(FTypeFR)) {
        return DriverCall(
            [](TFiscalDriver& ADriver, QString* AError) { return ADriver.OpenSmena(AError); });
    }
    return 0;
}

int TFiscalRegister::DoSmenaClose() {
    Logs().WriteDebugLog(QStringLiteral("FR cmd close smena"));
    if (FTypeFR == kTypeSerial) {
        // Read at the moment of closing; any non-zero setting counts as yes.
        return FLink->RunSmenClose(Config->PrintReportFR != 0);
    }
    if (IsDriverKind(FTypeFR)) {
        return DriverCall(
            [](TFiscalDriver& ADriver, QString* AError) { return ADriver.CloseSmena(AError); });
    }
    return 0;
}

int TFiscalRegister::DoSmenaReport() {
    Logs().WriteDebugLog(QStringLiteral("FR cmd close report smena"));
    if (IsDriverKind(FTypeFR)) {
        return DriverCall(
            [](TFiscalDriver& ADriver, QString* AError) { return ADriver.SmenaReport(AError); });
    }
    // The serial register has no report without closing.
    return 0;
}

// Asks a driver register for its state and stores the answer in FState; the serial kind passes the
// request to its link instead.
int TFiscalRegister::DoGetState() {
    if (FTypeFR == kTypeSerial) {
        return FLink->RunGetStateFR();
    }
    if (!IsDriverKind(FTypeFR)) {
        return 0;
    }
    TFiscalDriver::TState state;
    QString error;
    TFiscalDriver* driver = Driver(&error);
    if (!driver || !driver->GetState(&state, &error)) {
        // Single failures are tolerated: the register goes offline only on failure number
        // kMaxStateErrors + 1 in a row, and one success starts the count again. Until then the
        // indicator keeps the last known state.
        if (++FErrorStateCount > kMaxStateErrors) {
            FState.Update([](TFRSmenaState& s) { s.StateFR = 0; });
        }
        return 0;
    }
    FErrorStateCount = 0;
    FMode = state.Mode;
    FState.Update([&state](TFRSmenaState& s) {
        s.IsSmenaOpen = state.SmenaOpen;
        // Expiry counts only for an open shift. Otherwise a closed shift still reported as expired
        // would make TimerFRTick start a renewal.
        s.IsSmenaExpired = state.SmenaOpen && state.SmenaExpired;
        // Zero is taken as no number given, so the last known one stays.
        if (state.SmenaNumber != 0) {
            s.SmenaNumber = state.SmenaNumber;
        }
        s.StateFR = TFRState::kOnline;
    });
    return 1;
}

// Renews the shift in two calls: the first closes it and sets the step to 1, the second clears the
// step and opens a new one. TimerFRTick makes the calls on successive ticks, which leaves one
// timer interval between the commands. The step moves on whatever the command returned.
int TFiscalRegister::ReOpenSmena() {
    if (FReopenStep == 0) {
        FReopenStep = 1;
        // The old shift is closed whatever report is configured: a shift
        // that is only reported stays expired and blocks every receipt.
        return DoSmenaClose();
    }
    FReopenStep = 0;
    return DoSmenaOpen();
}

int TFiscalRegister::SetConnectParams() {
    // Only kind 2 is given port settings here; every other kind, kTypeAtol included, answers 0.
    if (FTypeFR != kTypeDrvFR) {
        return 0;
    }
    const auto config = Config.Snapshot();
    return DriverCall([&config](TFiscalDriver& ADriver, QString* AError) {
        return ADriver.SetConnectParams(config->ComPortIndexFR, config->SpeedIndexFR, AError);
    });
}

// Called through the queued connection made in the constructor. A printed receipt is only logged,
// while a failed one also goes out as ReceiptFailed. ASumma is in hundredths, so 12345 is shown as
// 123.45.
void TFiscalRegister::OnReceiptFinished(bool APrinted, qint64 ASumma, quint8 AErrorCode) {
    const QString amount = QString::number(static_cast<double>(ASumma) / 100.0, 'f', 2);
    if (APrinted) {
        Logs().WriteTestLog(QStringLiteral("FR check printed ") + amount);
        return;
    }
    const QString text = QStringLiteral("Чек на ") + amount +
                         QStringLiteral(" не напечатан, ошибка регистратора ") + Hex2(AErrorCode);
    Logs().WriteDebugLog(QStringLiteral("FR=: ") + text);
    emit ReceiptFailed(text);
}

// Also serves kTypeAtol through DriverIndicator, which is why that kind is tested below.
TFRIndicator TFiscalRegister::SerialIndicator(const TFRSmenaState& AState) const {
    TFRIndicator indicator;
    // StateFR is tested as a bit mask. Without the online bit the method returns early, because
    // the shift fields may be left from before the link was lost.
    indicator.Online = (AState.StateFR & TFRState::kOnline) != 0;
    if (!indicator.Online) {
        indicator.Text = QStringLiteral("Нет связи");
        indicator.Hint = indicator.Text;
        return indicator;
    }
    indicator.Hint = QStringLiteral("Online");
    indicator.SmenaOpen = AState.IsSmenaOpen;
    // An open shift shows its own number and the last receipt: shift 12 with receipt 34 gives
    // "Откр СМ:12 ЧН:34". A closed one shows the number of the last shift and its receipt count.
    indicator.Text = AState.IsSmenaOpen
                         ? QStringLiteral(" Откр СМ:") + QString::number(AState.SmenaNumber) +
                               QStringLiteral(" ЧН:") + QString::number(AState.LastCheckNumber)
                         : QStringLiteral(" Закр СМ:") + QString::number(AState.LastSmenaNumber) +
                               QStringLiteral(" ЧК:") + QString::number(AState.LastSmenaCheckCount);
    if (AState.LastErrorCode != 0) {
        indicator.Text += QStringLiteral(" ОШ:x") + Hex2(AState.LastErrorCode);
    }
    if (FTypeFR == kTypeAtol && AState.IsSmenaOpen && AState.IsSmenaExpired) {
        indicator.Text += QStringLiteral(" Прошло 24час");
    }
    return indicator;
}

TFRIndicator TFiscalRegister::DriverIndicator(const TFRSmenaState& AState) const {
    if (FTypeFR == kTypeAtol) {
        return SerialIndicator(AState);
    }
    TFRIndicator indicator;
    indicator.Online = (AState.StateFR & TFRState::kOnline) != 0;
    if (!indicator.Online) {
        indicator.Text = QStringLiteral("Нет связи");
        indicator.Hint = indicator.Text;
        return indicator;
    }
    indicator.SmenaOpen = AState.IsSmenaOpen;
    // The driver's mode takes the place of receipt numbers: mode 4 with an open shift reads
    // "Online (04) смн: откр".
    indicator.Hint = QStringLiteral("Online (") + Hex2(static_cast<quint32>(FMode)) +
                     QStringLiteral(")") + QStringLiteral(" смн: ") +
                     (AState.IsSmenaOpen ? QStringLiteral("откр") : QStringLiteral("закр"));
    if (AState.IsSmenaOpen && AState.IsSmenaExpired) {
        indicator.Hint += QStringLiteral(" Прошло 24час");
    }
    indicator.Text = indicator.Hint;
    return indicator;
}

// The indicator is built before any renewal command is sent, so it shows the state at the start of
// the tick and the effect of the command appears on a later one.
TFRIndicator TFiscalRegister::TimerFRTick() {
    const bool autoReopen = Config->AutoReopenFR == 1;
    if (FTypeFR == kTypeSerial) {
        const TFRSmenaState state = FState.Snapshot();
        const TFRIndicator indicator = SerialIndicator(state);
        // A renewal already begun is finished first, without testing the link or AutoReopenFR
        // again, so that switching the setting off between two ticks does not leave the shift
        // closed.
        if (FReopenStep != 0) {
            ReOpenSmena();
        } else if (indicator.Online && state.LastErrorCode == fr::kErrorSmenaExpired &&
                   autoReopen) {
            // The error is handled once: cleared before the renewal starts,
            // so that later ticks do not close the new shift again.
            FState.Update([](TFRSmenaState& s) { s.LastErrorCode = 0; });
            ReOpenSmena();
        }
        return indicator;
    }
    if (IsDriverKind(FTypeFR)) {
        // Driver kinds have no link thread, so their state is polled here, on this object's
        // thread. The result can be ignored because DoGetState counts failures and shows them
        // through StateFR.
        DoGetState();
        const TFRSmenaState state = FState.Snapshot();
        const TFRIndicator indicator = DriverIndicator(state);
        // Traced: one tick finds the shift expired and closes it, the next sees step 1 and opens a
        // new one. The tick after that starts again only if the register still reports an expired
        // open shift.
        if (FReopenStep != 0) {
            ReOpenSmena();
        } else if (indicator.Online && state.IsSmenaExpired && autoReopen) {
            ReOpenSmena();
        }
        return indicator;
    }
    // What remains is the screen kind, which counts as online at all times, and unknown kinds,
    // which are shown as having no link.
    TFRIndicator indicator;
    indicator.Online = FTypeFR == kTypeScreen;
    indicator.Text =
        FTypeFR == kTypeScreen ? QStringLiteral("Чеки на экране") : QStringLiteral("Нет связи");
    indicator.Hint = indicator.Text;
    return indicator;
}
