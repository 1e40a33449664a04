#pragma once

#include "data/money_in_flight.h"
#include "devices/post/post_money_seams.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TDataBlock;
class TFrameDevice;
class TPostPayments;

// The money side of the station's wash posts: one TPostPayments per post,
// the seams they print receipts and open the new-card dialog through, and
// the bonus timer that keeps each post's bonus percentages in step with the
// hour of day.
class TStationPostMoney : public QObject {
    Q_OBJECT

public:
    static constexpr int kBonusIntervalMs = 60000;

    explicit TStationPostMoney(QObject* AParent = nullptr);
    ~TStationPostMoney() override;

    void AddPost(TFrameDevice& APost);
    void SetDataBlock(TDataBlock* ADataBlock);
    // Once the database is open: every post takes up its money command
    // that was in flight when the station stopped; the commands of other
    // devices go to `AOtherDevice`.
    void RecoverMoneyInFlight(const std::function<void(const TMoneyInFlight&)>& AOtherDevice);
    // Another receipt printer or new-card dialog (the card windows, tests).
    // By default the receipts go to the station's fiscal register, and a new
    // card is only logged while there are no card windows.
    void SetFiscalRegister(TPostFiscalRegister* ARegister);
    void SetNewCardDialog(TPostNewCardDialog* ADialog);

    TPostPayments* Payments(int APostIndex) const;
    // The money handling of that post frame, or none.
    TPostPayments* PaymentsOf(const TFrameDevice& APost) const;
    // Where the posts' receipts go.
    TPostFiscalRegister& FiscalRegister() const { return *FFiscal; }

    void StartBonusTimer();
    void StopBonusTimer();
    // One tick of the bonus timer: every post recomputes its bonus set and
    // is sent the values when any of the four changed.
    void TimerBonusTimer();

private:
    QList<TFrameDevice*> FPosts;
    TDataBlock* FDataBlock = nullptr;
    std::vector<std::unique_ptr<TPostPayments>> FPayments;
    TPostFiscalReceipts FFiscalReceipts;
    TPostNoNewCardDialog FNoNewCardDialog;
    TPostFiscalRegister* FFiscal = &FFiscalReceipts;
    QTimer FTimerBonus;
};
