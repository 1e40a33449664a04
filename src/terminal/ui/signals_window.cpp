/*
 * Shows the states of modem lines as coloured lamps and lets the user switch the two output lines.
 * Calls from outside report that the port was opened or closed, new input levels or the end of
 * listening, and these only recolour lamps. A click on DTR or RTS goes the other way, through
 * SwitchLine to the port, and derives the new level from the lamp's current state.
 */
#include "terminal/ui/signals_window.h"

#include "terminal/core/com_port.h"
#include "terminal/ui/error_reporter.h"
#include "terminal/ui/messenger.h"

#include <QGridLayout>
#include <QMouseEvent>

namespace {

QString LampStyle(TLamp::TState state) {
    const char* colour = state == TLamp::On ? "lime" : state == TLamp::Off ? "green" : "silver";
    return QStringLiteral("QLabel { background: %1; border: 1px solid gray; border-radius: 9px;"
                          " min-width: 44px; min-height: 18px; }")
        .arg(QLatin1String(colour));
}

TLamp::TState LevelState(bool on) {
    return on ? TLamp::On : TLamp::Off;
}

} // namespace

TLamp::TLamp(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setAlignment(Qt::AlignCenter);
    SetState(Unknown);
}

void TLamp::SetState(TState state) {
    FState = state;
    setStyleSheet(LampStyle(state));
}

// Reacts to the press itself, not to the release, and ignores the other buttons.
void TLamp::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit Clicked();
    }
}

TfrmSignals::TfrmSignals(TComPort* port, const TErrorReporter* reporter, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), FPort(port), FReporter(reporter) {
    setWindowTitle(QStringLiteral("Сигналы"));
    auto* grid = new QGridLayout(this);
    const char* const names[] = {"DTR", "RTS", "CTS", "DSR", "RING", "RLSD"};
    // The order of names must match TLine, because Lamp uses the enum value as the index into
    // FLamps. The first two are the switchable lines. Two lamps go in each row, so RING, at index
    // 4, lands in row 2, column 0.
    for (int i = 0; i < 6; ++i) {
        auto* lamp = new TLamp(QLatin1String(names[i]));
        lamp->setToolTip(i < 2 ? QStringLiteral("Для изменения состояния сигнала - щелкнуть мышью")
                               : QStringLiteral("Сигнал доступен только для чтения"));
        FLamps[static_cast<size_t>(i)] = lamp;
        grid->addWidget(lamp, i / 2, i % 2);
    }
    const char* const legend[][2] = {
        {"lime", "- включено"}, {"green", "- выключено"}, {"silver", "- неизвестно"}};
    for (int i = 0; i < 3; ++i) {
        // The samples are not stored in FLamps, so they keep their colours whatever the port does.
        auto* sample = new TLamp(QString());
        sample->SetState(i == 0 ? TLamp::On : i == 1 ? TLamp::Off : TLamp::Unknown);
        grid->addWidget(sample, 3 + i, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(legend[i][1])), 3 + i, 1);
    }
    connect(Lamp(DTR), &TLamp::Clicked, this, &TfrmSignals::DtrClick);
    connect(Lamp(RTS), &TLamp::Clicked, this, &TfrmSignals::RtsClick);
    for (const TLine line : {CTS, DSR, RING, RLSD}) {
        connect(Lamp(line), &TLamp::Clicked, this, &TfrmSignals::InputLineClick);
    }
}

// With noRtsDtr set, the dtr and rts arguments are ignored and both lamps turn silver.
void TfrmSignals::PortOpened(bool noRtsDtr, bool dtr, bool rts) {
    Lamp(DTR)->SetState(noRtsDtr ? TLamp::Unknown : LevelState(dtr));
    Lamp(RTS)->SetState(noRtsDtr ? TLamp::Unknown : LevelState(rts));
}

void TfrmSignals::InputLines(bool cts, bool dsr, bool ring, bool rlsd) {
    Lamp(CTS)->SetState(LevelState(cts));
    Lamp(DSR)->SetState(LevelState(dsr));
    Lamp(RING)->SetState(LevelState(ring));
    Lamp(RLSD)->SetState(LevelState(rlsd));
}

// DTR and RTS keep their state here; PortClosed resets all six lamps.
void TfrmSignals::ListeningStopped() {
    for (const TLine line : {CTS, DSR, RING, RLSD}) {
        Lamp(line)->SetState(TLamp::Unknown);
    }
}

void TfrmSignals::PortClosed() {
    for (TLamp* lamp : FLamps) {
        lamp->SetState(TLamp::Unknown);
    }
}

void TfrmSignals::DtrClick() {
    SwitchLine(DTR);
}

void TfrmSignals::RtsClick() {
    SwitchLine(RTS);
}

void TfrmSignals::InputLineClick() {
    Messenger().Message(this, TMessenger::Information,
                        QStringLiteral("Сигнал доступен только для чтения"));
}

void TfrmSignals::SwitchLine(TLine line) {
    if (!FPort->Connected()) {
        Messenger().Message(this, TMessenger::Information,
                            QStringLiteral("Необходимо открыть порт!"));
        return;
    }
    // A green lamp switches the line on; a lime or silver one switches it off.
    const bool on = Lamp(line)->State() == TLamp::Off;
    // The lamp is recoloured only after the port call has returned. If that call throws, the lamp
    // keeps its old state and the error is reported, so the next click tries the same level again.
    try {
        if (line == DTR) {
            FPort->SetDTR(on);
        } else {
            FPort->SetRTS(on);
        }
        Lamp(line)->SetState(LevelState(on));
    } catch (const std::exception& e) {
        FReporter->Report(ErrorInfoOf(e), {}, {},
                          TErrorReporter::WriteFile | TErrorReporter::ShowDialog, {}, this);
    }
}

void TfrmSignals::hideEvent(QHideEvent* event) {
    // The base class finishes its own handling before listeners hear of the hiding.
    QWidget::hideEvent(event);
    emit Hidden();
}
