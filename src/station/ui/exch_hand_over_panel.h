#pragma once

#include <QFrame>
#include <QList>

class QPushButton;
class TFrameExtDevice;
class TStation;

// The selection panel over the device tiles through which the operator hands
// an exchange terminal's sum over to a wash post or a vacuum post: a button
// per target, "ЗАЧИСЛИТЬ" and "ОТМЕНА". The sum handed over is the
// terminal's own at "ЗАЧИСЛИТЬ", and it goes as the terminal's confirmed
// hand-over (booked once the post shows it).
class TExchHandOverPanel : public QFrame {
    Q_OBJECT

public:
    TExchHandOverPanel(TStation& AStation, QWidget* AParent);

    // Opens the panel for this terminal beside its tile (`SendMoneyToPost`).
    void SendMoneyToPost(TFrameExtDevice* ADevice, const QRect& ATileGeometry);

    int SelectedDeviceIndex() const { return FSelectedDeviceIndex; }
    const QList<QPushButton*>& TargetButtons() const { return btnsDev; }
    QPushButton* btnSelect = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // A refusal the operator has to see.
    void Refused(const QString& AText);

private:
    void cxButtonDevClick(QPushButton* AButton);
    void btnSelectClick();
    void btnCancelClick();
    bool TargetOnline(int ATag) const;

    TStation& FStation;
    QList<QPushButton*> btnsDev;
    TFrameExtDevice* FCurrentFrameExtDevice = nullptr;
    // Kept between uses, so the last choice stays for the next hand-over.
    int FSelectedDeviceIndex = 0;
};
