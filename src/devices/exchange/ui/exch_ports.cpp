/*
 * Shows a small stay-on-top window with eight bits of each of one terminal's four ports as lamps.
 * Start stores the terminal, shows the window and starts the timer; a tick repaints the lamps from
 * the Ports values held in the frame and then sends the terminal a command. The close button stops
 * the timer and drops the frame pointer, so Start has to be called again for the lamps to follow a
 * terminal.
 */
#include "devices/exchange/ui/exch_ports.h"

#include "devices/exchange/frame_ext_device.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kLampOn = QStringLiteral("background: lime; border: 1px solid gray;");
const QString kLampOff = QStringLiteral("background: #c0c0c0; border: 1px solid gray;");

} // namespace

TFormExchPorts::TFormExchPorts(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Состояние портов"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(217, 172);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(3);
    LabelCaption = new QLabel(this);
    grid->addWidget(LabelCaption, 0, 0, 1, 9);
    static const char* const kRows[] = {"Порт F", "Порт K", "Порт A", "Порт С"};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(kRows[row]), this), row + 1, 0);
        for (int bit = 0; bit < 8; ++bit) {
            auto* lamp = new QLabel(this);
            lamp->setFixedSize(12, 12);
            lamp->setStyleSheet(kLampOff);
            // Bit 7 lands in column 1 and bit 0 in column 8, so a row reads like a binary number.
            grid->addWidget(lamp, row + 1, 8 - bit);
            Lamps[size_t(row)][size_t(bit)] = lamp;
        }
    }
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    grid->addWidget(btnClose, 5, 0, 1, 9);
    connect(btnClose, &QPushButton::clicked, this, &TFormExchPorts::btnCloseClick);
    TimerRefresh.setInterval(kRefreshMs);
    connect(&TimerRefresh, &QTimer::timeout, this, &TFormExchPorts::TimerRefreshTimer);
}

void TFormExchPorts::Start(TFrameExtDevice* AFr) {
    FFrame = AFr;
    LabelCaption->setText(AFr ? AFr->Caption : QString());
    show();
    raise();
    TimerRefresh.start();
    // The first refresh runs at once, so the lamps do not stay stale for a whole interval.
    TimerRefreshTimer();
}

void TFormExchPorts::TimerRefreshTimer() {
    if (!FFrame) {
        return;
    }
    for (int row = 0; row < 4; ++row) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool on = (FFrame->Ports[size_t(row)] >> bit & 1) != 0;
            Lamps[size_t(row)][size_t(bit)]->setStyleSheet(on ? kLampOn : kLampOff);
        }
    }
    FFrame->SendCommand(0x61, 0);
}

void TFormExchPorts::btnCloseClick() {
    TimerRefresh.stop();
    FFrame = nullptr;
    close();
}
