// A vacuum post's reply handling (`RxData`) in both protocol variants and
// both price layouts, with the card debits and returns it starts, fed reply
// after reply through its frame as the link thread hands them over.

#include "data/clock.h"
#include "data/config.h"
#include "devices/vacuum/dust_data_sink.h"
#include "devices/vacuum/frame_dust_device.h"
#include "frame_feed.h"

#include <map>
#include <memory>

namespace {

// Cards and bookings in memory: cards with odd numbers exist. A card's
// balance never goes below zero through a debit.
class TMemorySink : public TDustDataSink {
public:
    bool AddLogDB(int, const QString&, int, int) override { return true; }
    int AddMoneyDB(int, int, int, int, int, const QString&, const QString&, int) override {
        return 1;
    }
    int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) override {
        const quint32 number = ACardNum.toUInt();
        if (number % 2 == 0) {
            return 0;
        }
        ACardData.DB_Id = int(number % 1000) + 1;
        ACardData.Number = number;
        const auto found = Balances.find(ACardData.DB_Id);
        ACardData.Summa = found == Balances.end() ? 300 : found->second;
        ACardData.IsActive = 1;
        return ACardData.DB_Id;
    }
    bool PutMoneyInFlight(const TMoneyInFlight&) override { return true; }
    int BookMoneyInFlight(int, int) override { return 1; }
    bool SettleMoneyInFlight(int) override { return true; }
    bool PassMoneyInFlight(int, const TMoneyInFlight&) override { return true; }
    int MoveCardMoneyInFlight(int ACardId, int ADelta, int, int, int, int, const QString&,
                              int& ANewSumma) override {
        const auto found = Balances.find(ACardId);
        const qint64 balance = qint64(found == Balances.end() ? 300 : found->second) + ADelta;
        if (balance < INT32_MIN || balance > INT32_MAX) {
            return kMoveCardFailed;
        }
        Balances[ACardId] = int(balance);
        ANewSumma = int(balance);
        return kMoveOk;
    }

    std::map<int, int> Balances;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartFrameTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    fuzz::TInputClock clock;
    const bool newPrice = input.Bool();
    const bool priceLayout1 = input.Bool();
    const int useRFID = input.Range(0, 1);
    Config.Update([&](TConfigData& c) {
        c = fuzz::Defaults().Config;
        c.UseDust = 1;
        c.DustCount = 1;
        c.UseRFID = useRFID;
        c.DustVersion1 = priceLayout1 ? 1 : 0;
        TDustDeviceData dust = fuzz::Defaults().Dust;
        dust.NetAddr = 40;
        dust.ConfigIsNewPrice = newPrice ? 1 : 0;
        c.DustData = {dust};
    });
    TMemorySink sink;
    auto frame = std::make_unique<TFrameDustDevice>();
    frame->SetId(0);
    frame->SetDataSink(&sink);
    TFrameDustDevice* raw = frame.get();
    fuzz::RunFrame(std::move(frame), input, clock, 80, [raw] {
        raw->RunPendingWork();
        fuzz::RunEvents();
    });
    return 0;
}
