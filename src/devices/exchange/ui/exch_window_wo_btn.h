#pragma once

#include <QTimer>
#include <QWidget>
#include <array>

class QLabel;
class TFrameExtDevice;
class TExchTargetDirectory;

// The display-only customer window beside an exchange terminal: the sum,
// the card balance, the state, the names of up to seven hand-over targets
// and the prompt to hold the card to the reader.
class TFormExchWindowWOBtn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kTargetLabels = 7;

    TFormExchWindowWOBtn(TExchTargetDirectory& ATargets, QWidget* AParent = nullptr);

    void SetupDevice(TFrameExtDevice* AFrm);
    void LoadPictures(const QString& ABackground, const QString& ALogo);
    void SetupSizes(int AScreenWidth, int AScreenHeight);
    void TimerRefreshTimer();

    bool UseBg = false;
    qint32 Summa = 0;
    int iScreenWidth = 0;
    int iScreenHeight = 0;

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblSummaCaption = nullptr;
    QLabel* lblSumma = nullptr;
    QLabel* LabelRub = nullptr;
    QLabel* LabelSummaRFIDCaption = nullptr;
    QLabel* LabelSummaRFID = nullptr;
    QLabel* lblInfo = nullptr;
    // Up to seven target names; the eighth is the card prompt.
    std::array<QLabel*, kTargetLabels + 1> arrLabels{};
    QLabel* lblPrompt = nullptr;
    QTimer TimerRefresh;

private:
    TFrameExtDevice* FExtDevFrame = nullptr;
};
