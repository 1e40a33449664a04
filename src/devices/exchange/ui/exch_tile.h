#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;
class TFrameExtDevice;
class TFormExchPorts;

// The tile of one exchange terminal: caption, state, sum, the result of the
// last dispensing, the card last read, the hopper warnings and the operator
// buttons. It redraws whenever the frame has refreshed its state.
class TExchTile : public QFrame {
    Q_OBJECT

public:
    static constexpr int kTileWidth = 256;
    static constexpr int kTileHeight = 135;

    explicit TExchTile(TFrameExtDevice& AFrame, QWidget* AParent = nullptr);

    TFrameExtDevice& Frame() const { return FFrame; }

    QLabel* LabelName = nullptr;
    QLabel* LabelState = nullptr;
    QLabel* LabelCode = nullptr;
    QLabel* LabelSumma = nullptr;
    QLabel* LabelAddr = nullptr;
    QLabel* LabelCardNumber = nullptr;
    QLabel* lblVal = nullptr;
    QLabel* LabelAddMoneyHoper1 = nullptr;
    QLabel* LabelAddMoneyHoper2 = nullptr;
    QLabel* LabelAddMoneyHoper3 = nullptr;
    QPushButton* btnDevPay = nullptr;
    QPushButton* btnDevReturn = nullptr;
    QPushButton* btnDevTickets = nullptr;
    QPushButton* btnDevMoney = nullptr;
    QPushButton* btnDevRFIDCard = nullptr;
    QPushButton* btnDevCardOut = nullptr;
    QPushButton* btnPostTransfer = nullptr;
    QPushButton* btnReport = nullptr;
    QCheckBox* CheckBoxNotUseDev = nullptr;

signals:
    // Operator actions the main window carries out (they need its dialogs).
    void PayClicked(TFrameExtDevice* AFrame);
    void ReturnClicked(TFrameExtDevice* AFrame);
    void PostTransferClicked(TFrameExtDevice* AFrame);
    // "Отчет", and a click on the card number.
    void ReportClicked(TFrameExtDevice* AFrame);
    void CardNumberClicked(TFrameExtDevice* AFrame);

public slots:
    void Redraw();
    // Only the administrator switches the terminal off in the program.
    void SetAdminMode(bool AIsAdminMode);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // A double click on the name opens the port window.
    void LabelNameDblClick();

    TFrameExtDevice& FFrame;
    TFormExchPorts* FPorts = nullptr;
};
