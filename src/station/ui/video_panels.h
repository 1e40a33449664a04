#pragma once

#include <QWidget>
#include <array>

class QLabel;
struct TVideoView;

// The plates the cameras recognised, "Госномер авто:" with one row per
// camera (`PanelAutoNomers`, beside the posts).
class TPlatePanel : public QWidget {
    Q_OBJECT

public:
    explicit TPlatePanel(QWidget* AParent = nullptr);
    void Show(const TVideoView& AView);
    QLabel* PlateLabel(int ACamera) const { return LabelAutoNumber[size_t(ACamera - 1)]; }

private:
    std::array<QLabel*, 3> LabelAutoNumber{};
};

// The small plates and the link icons of the cameras (`PanelVideo`, in the
// status bar).
class TCameraPanel : public QWidget {
    Q_OBJECT

public:
    explicit TCameraPanel(QWidget* AParent = nullptr);
    void Show(const TVideoView& AView);
    QLabel* PlateLabel(int ACamera) const { return LabelAutoNomer[size_t(ACamera - 1)]; }
    QLabel* Icon(int ACamera) const { return ImageVideo[size_t(ACamera - 1)]; }

private:
    std::array<QLabel*, 3> LabelAutoNomer{};
    std::array<QLabel*, 3> ImageVideo{};
};
