#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

class QLabel;
class QPushButton;
class TFrameExtDevice;

// "Состояние портов": the input and output port bits of one exchange
// terminal as 32 lamps, asked from the terminal at every tick.
class TFormExchPorts : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 1000;

    explicit TFormExchPorts(QWidget* AParent = nullptr);

    // Shows the terminal's ports and starts asking for them.
    void Start(TFrameExtDevice* AFr);
    void TimerRefreshTimer();

    QLabel* LabelCaption = nullptr;
    // Rows "Порт F", "Порт K", "Порт A", "Порт С"; bits 0..7.
    std::array<std::array<QLabel*, 8>, 4> Lamps{};
    QPushButton* btnClose = nullptr;
    QTimer TimerRefresh;

private:
    void btnCloseClick();

    TFrameExtDevice* FFrame = nullptr;
};
