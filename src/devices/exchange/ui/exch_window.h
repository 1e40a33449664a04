#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QFrame;
class TFrameExtDevice;
class TExchTargetDirectory;

// The terminal's state as the customer windows show it; with
// `APromptTwoLines` the card prompt is split over two lines.
QString ExchCustomerStateText(qint32 AState, bool APromptTwoLines);

// The customer window beside an exchange terminal, with buttons: the sum,
// the card balance and the state, and "Зачислить на пост", "Зачислить на
// карту", "Выдать карту". A hand-over chosen here runs as the terminal's
// hand-over, so the window and the terminal never run two at once.
class TFormExchWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 500;

    TFormExchWindow(TExchTargetDirectory& ATargets, QWidget* AParent = nullptr);

    // Binds the window to a terminal; none is ignored.
    void SetupDevice(TFrameExtDevice* AFrm);
    // Background picture (`UseBg`) and logo; a missing file hides its image.
    void LoadPictures(const QString& ABackground, const QString& ALogo);
    void SetupSizes(int AScreenWidth, int AScreenHeight);
    void TimerRefreshTimer();

    int SelectedDeviceIndex = -1;
    qint32 Summa = 0;
    bool UseBg = false;

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblSumma = nullptr;
    QLabel* lblSummaCaption = nullptr;
    QLabel* LabelRub = nullptr;
    QLabel* LabelSummaRFID = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* cxButtonPost = nullptr;
    QPushButton* cxButtonRFID = nullptr;
    QPushButton* cxButtonOutRFID = nullptr;
    QFrame* PanelSelectDevice = nullptr;
    QList<QPushButton*> btns;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer TimerRefresh;

private:
    void cxButtonDevClick(QPushButton* AButton);
    void btnSelectClick();

    TExchTargetDirectory& FTargets;
    TFrameExtDevice* FExtDevFrame = nullptr;
};
