/*
 * Keeps one payment handler per wash post in a list that runs parallel to the list of posts. The
 * data block and the new-card dialog reach the handlers that exist at the time of the call, so
 * posts are added first, then the data block is set, and then the money in flight is recovered.
 * The bonus timer works independently of this and sends a post its percentages when they changed.
 */
#include "station/post_money.h"

#include "data/database/data_block.h"
#include "data/database/ledger_device_id.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"

TStationPostMoney::TStationPostMoney(QObject* AParent) : QObject(AParent) {
    FTimerBonus.setInterval(kBonusIntervalMs);
    connect(&FTimerBonus, &QTimer::timeout, this, &TStationPostMoney::TimerBonusTimer);
}

TStationPostMoney::~TStationPostMoney() = default;

void TStationPostMoney::AddPost(TFrameDevice& APost) {
    auto payments = std::make_unique<TPostPayments>(APost);
    payments->SetFiscalRegister(FFiscal);
    payments->SetNewCardDialog(&FNoNewCardDialog);
    if (!APost.Hooks.QueueServerEvent) {
        // Until the server link exists the events are only logged.
        TFrameDevice* post = &APost;
        APost.Hooks.QueueServerEvent = [post](const TPostServerEvent& AEvent) {
            post->AddToLog(QStringLiteral("Событие не передано на сервер (связь с сервером не "
                                          "подключена): операция ") +
                           QString::number(AEvent.operation));
        };
    }
    // Both lists grow together: PaymentsOf takes the post's position in one as the index into the
    // other.
    FPosts.append(&APost);
    FPayments.push_back(std::move(payments));
}

void TStationPostMoney::SetDataBlock(TDataBlock* ADataBlock) {
    FDataBlock = ADataBlock;
    for (const auto& payments : FPayments) {
        payments->SetDataBlock(ADataBlock);
    }
}

void TStationPostMoney::RecoverMoneyInFlight(
    const std::function<void(const TMoneyInFlight&)>& AOtherDevice) {
    if (!FDataBlock || !FDataBlock->IsConnected()) {
        return;
    }
    // Each handler loads its last booked receipt before any command in flight is recovered.
    for (const auto& payments : FPayments) {
        payments->LoadLastBookedReceipt();
    }
    const std::optional<TMoneyInFlightList> list = FDataBlock->GetMoneyInFlightDB();
    // No value means the list could not be read, which is logged; an empty list just leaves the
    // loop nothing to do.
    if (!list) {
        Logs().WriteLinkLog(QStringLiteral("Незавершённые операции с деньгами не прочитаны"));
        return;
    }
    for (const TMoneyInFlight& money : *list) {
        const std::optional<TShiftDevice> device = DecodeLedgerDeviceId(money.DevId);
        if (!device) {
            continue;
        }
        if (device->Kind != TShiftDeviceKind::Post) {
            AOtherDevice(money);
        } else if (TPostPayments* payments = Payments(device->Index)) {
            payments->RecoverInFlight(money);
        }
    }
}

void TStationPostMoney::SetFiscalRegister(TPostFiscalRegister* ARegister) {
    // Null puts the station's own receipts back; FFiscal itself is never null, as FiscalRegister()
    // dereferences it.
    FFiscal = ARegister ? ARegister : &FFiscalReceipts;
    for (const auto& payments : FPayments) {
        payments->SetFiscalRegister(FFiscal);
    }
}

void TStationPostMoney::SetNewCardDialog(TPostNewCardDialog* ADialog) {
    for (const auto& payments : FPayments) {
        payments->SetNewCardDialog(ADialog ? ADialog : &FNoNewCardDialog);
    }
}

TPostPayments* TStationPostMoney::Payments(int APostIndex) const {
    return APostIndex >= 0 && APostIndex < int(FPayments.size())
               ? FPayments[size_t(APostIndex)].get()
               : nullptr;
}

TPostPayments* TStationPostMoney::PaymentsOf(const TFrameDevice& APost) const {
    const qsizetype index = FPosts.indexOf(&APost);
    return index >= 0 ? FPayments[size_t(index)].get() : nullptr;
}

void TStationPostMoney::StartBonusTimer() {
    FTimerBonus.start();
}

void TStationPostMoney::StopBonusTimer() {
    FTimerBonus.stop();
}

void TStationPostMoney::TimerBonusTimer() {
    // Stopped for the length of the tick, so the next one comes a full interval after this one has
    // finished.
    FTimerBonus.stop();
    for (TFrameDevice* post : FPosts) {
        // Copied first because UpdateBonusTime works on the post itself; going from 5, 5, 0, 10 to
        // 5, 5, 0, 15 sends the set, an unchanged set sends nothing.
        const quint16 before[] = {post->ConfigBonusRFID, post->ConfigBonusTicket,
                                  post->ConfigBonusPaper, post->ConfigBonusMoney};
        post->UpdateBonusTime();
        const quint16 after[] = {post->ConfigBonusRFID, post->ConfigBonusTicket,
                                 post->ConfigBonusPaper, post->ConfigBonusMoney};
        if (!std::equal(std::begin(before), std::end(before), std::begin(after))) {
            post->SendDeviceBonus();
        }
    }
    FTimerBonus.start();
}
