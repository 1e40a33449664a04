#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;
class TFrameDustDevice;

// The tile of one vacuum post (or steam generator): caption, state, money,
// card number, link picture, and the buttons that act on the post. It
// redraws whenever the frame has refreshed its state. The money and report
// buttons are handed to the main window, which asks the operator.
class TDustTile : public QFrame {
    Q_OBJECT

public:
    static constexpr int kTileWidth = 256;
    static constexpr int kTileHeight = 135;

    explicit TDustTile(TFrameDustDevice& AFrame, QWidget* AParent = nullptr);

    TFrameDustDevice& Frame() const { return FFrame; }

    // The switch-off box is offered only in administrator mode.
    void SetAdminMode(bool AAdminMode);

    QLabel* LabelName = nullptr;
    QLabel* LabelSumma = nullptr;
    QLabel* LabelState = nullptr;
    QLabel* LabelCardNumber = nullptr;
    QLabel* LabelCode = nullptr;
    QLabel* LabelAddr = nullptr;
    QLabel* ImageDevError = nullptr;
    QLabel* ImageTestMode = nullptr;
    QCheckBox* CheckBoxNotUseDev = nullptr;
    QPushButton* btnDevStop = nullptr;
    QPushButton* btnDevAir = nullptr;
    QPushButton* btnDevDust = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnDevPay = nullptr;
    QPushButton* btnDevReturn = nullptr;

signals:
    void PayClicked(TFrameDustDevice* AFrame);
    void ReturnClicked(TFrameDustDevice* AFrame);
    void ReportClicked(TFrameDustDevice* AFrame);
    void CardNumberClicked(TFrameDustDevice* AFrame);

public slots:
    void Redraw();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TFrameDustDevice& FFrame;
    bool FAdminMode = false;
};
