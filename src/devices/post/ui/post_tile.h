#pragma once

#include "windows/elided_label.h"

#include <QFrame>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class TFrameDevice;

// The tile of one wash post: caption, state, amount, sensors and icons, and
// the controls that act on the post. It redraws whenever the frame has
// refreshed its state.
class TPostTile : public QFrame {
    Q_OBJECT

public:
    static constexpr int kTileWidth = 250;
    static constexpr int kTileHeight = 132;

    explicit TPostTile(TFrameDevice& AFrame, QWidget* AParent = nullptr);

    TFrameDevice& Frame() const { return FFrame; }

    // Asks for the car plate; returns false when the operator cancels.
    using TPlateAsker = std::function<bool(QString* APlate)>;
    void SetPlateAsker(TPlateAsker AAsker) { FAskPlate = std::move(AAsker); }

    // The administrator mode: switching the post off in the program ("Откл.")
    // changes its configuration and is the administrator's.
    void SetAdminMode(bool AIsAdminMode);

    // Control handlers.
    void CheckBoxNotUseDevClick();
    void LabelNameDblClick();
    void LabelAddrClick();
    void ButtonAlarmClick();
    void ButtonTestClick();

    // The widgets, for the window layout and the tests.
    TElidedLabel* LabelName = nullptr;
    TElidedLabel* LabelState = nullptr;
    TElidedLabel* LabelSumma = nullptr;
    TElidedLabel* LabelBonus = nullptr;
    TElidedLabel* LabelAddr = nullptr;
    TElidedLabel* LabelCard = nullptr;
    TElidedLabel* LabelRobot = nullptr;
    TElidedLabel* LabelMDBNoKupurRazmen = nullptr;
    TElidedLabel* LabelRashod = nullptr;
    TElidedLabel* LabelPress = nullptr;
    TElidedLabel* LabelWaterTemper = nullptr;
    TElidedLabel* LabelAirTemper = nullptr;
    QLabel* IconEngine = nullptr;
    QLabel* IconWinter = nullptr;
    QLabel* IconWater = nullptr;
    QLabel* IconTest = nullptr;
    QLabel* IconError = nullptr;
    QLabel* IconPayment = nullptr;
    QCheckBox* CheckBoxNotUseDev = nullptr;
    QPushButton* ButtonPay = nullptr;
    QPushButton* ButtonReturn = nullptr;
    QPushButton* ButtonAlarm = nullptr;
    QPushButton* ButtonTest = nullptr;
    QPushButton* ButtonReport = nullptr;

signals:
    void PayClicked(int AId);
    void ReturnClicked(int AId);
    void TileClicked(int AId);
    // "Отчет": the post's device log is asked for.
    void ReportClicked(int AId);

public slots:
    void Redraw();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    TFrameDevice& FFrame;
    TPlateAsker FAskPlate;
};
