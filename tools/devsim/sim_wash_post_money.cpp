// The money a simulated wash post takes from the station and hands back:
// amount commands, receipts of money paid at the post.
#include "sim_wash_post.h"

namespace devsim {

namespace {

quint8 At(const QByteArray& AData, int AIndex) {
    return AIndex < AData.size() ? quint8(AData[AIndex]) : 0;
}

} // namespace

void TSimWashPost::TakeAmount(const QByteArray& AData) {
    const int amount = At(AData, 0) << 8 | At(AData, 1);
    const int control = At(AData, 2) & 0x3F;
    // A repeated command (same control number) is acknowledged but not
    // credited again; an empty amount only ends a card handling.
    if (amount == 0 || control == FLastControl) {
        return;
    }
    FLastControl = control;
    ++Credits;
    TakenTotal += amount;
    if (HoldCredits) {
        HeldCredit += amount;
        return;
    }
    Summa += amount;
    Summa = std::max<qint64>(0, Summa - SpendOnCredit);
}

void TSimWashPost::ReturnAmount(const QByteArray& AData) {
    Summa += InsertBeforeReturn;
    InsertBeforeReturn = 0;
    // The post empties itself; a repeated command finds it empty already.
    if (Summa > 0) {
        const bool toCard = (At(AData, 0) << 8 | At(AData, 1)) != 0;
        (toCard ? ReturnedToCard : ReturnedCash) += Summa;
        ++Returns;
    }
    Summa = 0;
}

void TSimWashPost::AddReceipt(quint16 ASumma) {
    Receipts.append(ASumma);
    ReceiptAsked = true;
}

std::optional<QByteArray> TSimWashPost::ReceiptAnswer(const QByteArray& AData) {
    const quint8 number = At(AData, 0);
    if (FReceiptReported && number == ReceiptNumber) {
        // The station acknowledges the receipt it booked.
        if (LostReceiptAcks > 0) {
            --LostReceiptAcks;
            return std::nullopt;
        }
        if (!Receipts.isEmpty()) {
            ReceiptsAcked += Receipts.takeFirst();
        }
        FReceiptReported = false;
        ReceiptAsked = !Receipts.isEmpty();
        return QByteArray("Ok");
    }
    if (LostReceiptRequests > 0) {
        --LostReceiptRequests;
        return std::nullopt;
    }
    QByteArray data;
    quint16 summa = 0;
    if (!Receipts.isEmpty()) {
        if (!FReceiptReported) {
            ++ReceiptNumber;
            FReceiptReported = true;
        }
        summa = Receipts.first();
    }
    data.append(char(ReceiptNumber));
    data.append(char(summa >> 8));
    data.append(char(summa & 0xFF));
    return data + "Ok";
}

} // namespace devsim
