// An exchange terminal's reply handling (`RxData`) and the money steps it
// starts (card credit, hand-over to a post, receipts), fed reply after reply
// through its frame as the link thread hands them over.

#include "data/clock.h"
#include "data/config.h"
#include "devices/exchange/frame_ext_device.h"
#include "frame_feed.h"

#include <map>
#include <memory>

namespace {

// Cards and bookings in memory: cards with odd numbers exist.
class TMemorySink : public TExchDataSink {
public:
    bool AddLogDB(int, const QString&, int, int) override { return true; }
    int AddMoneyDB(int, int, int, int, int, const QString&, const QString&, int) override {
        return 1;
    }
    void UpdateDeviceCounter(int, int, int) override {}
    int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) override {
        // Text that is no number gives 0 here, which is even and so counts as not found.
        const quint32 number = ACardNum.toUInt();
        if (number % 2 == 0) {
            return 0;
        }
        // Ids run from 1 to 1000, since 0 is the answer for a card not found. Numbers 1 and 1001
        // both give id 2 and so share one balance.
        ACardData.DB_Id = int(number % 1000) + 1;
        ACardData.Number = number;
        // A card seen for the first time gets an entry with balance 0 from the map's operator[].
        ACardData.Summa = Balances[ACardData.DB_Id];
        ACardData.IsActive = 1;
        return ACardData.DB_Id;
    }
    int AddRFIDCardDB(const TRFIDCard& ACardData, const QString&) override {
        // The id must be formed as in FindRFIDCardByNumber, or a later lookup would miss the
        // balance stored here.
        const int id = int(ACardData.Number % 1000) + 1;
        Balances[id] = ACardData.Summa;
        return id;
    }
    int CreditRFIDCardDB(int ACardId, int ADelta, int, int, int, int, const QString&,
                         int& ANewSumma) override {
        // Adding in 64 bits lets the range test see an overflow: 2147483647 plus 1 is refused with
        // 0, and the stored balance and ANewSumma stay as they were.
        const qint64 balance = qint64(Balances[ACardId]) + ADelta;
        if (balance < INT32_MIN || balance > INT32_MAX) {
            return 0;
        }
        Balances[ACardId] = int(balance);
        ANewSumma = int(balance);
        return 1;
    }
    bool IsActionAdminAllow() override { return true; }
    bool PutMoneyInFlightDB(const TMoneyInFlight&) override { return true; }
    int BookMoneyInFlightDB(int, int) override { return 1; }
    bool SettleMoneyInFlightDB(int) override { return true; }

    std::map<int, int> Balances;
};

class TTarget : public TExchHandOverTarget {
public:
    bool IsOnline() const override { return Online; }
    bool CanCredit(qint32) override { return Online; }
    bool TakeHandOver(qint32 ASumma, int) override {
        // The amount is recorded even when the target is offline and the hand-over is refused.
        Summa = ASumma;
        return Online;
    }
    void AddTargetLog(const QString&) override {}
    QString TargetCaption() const override { return QStringLiteral("Пост"); }
    void ReportCredit(qint32) override {}

    bool Online = true;
    qint32 Summa = 0;
};

class TTargets : public TExchTargetDirectory {
public:
    int PostCount() const override { return 2; }
    int DustCount() const override { return 1; }
    // An index without an entry gives nullptr. The pointers handed out stay valid when entries are
    // added, because a std::map does not move its elements.
    TExchHandOverTarget* Target(int AIndex) override {
        const auto found = Targets.find(AIndex);
        return found == Targets.end() ? nullptr : &found->second;
    }

    std::map<int, TTarget> Targets;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartFrameTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    fuzz::TInputClock clock;
    // The settings are drawn from the input ahead of the replies, so adding or reordering draws
    // changes what a stored input exercises.
    const int useRFID = input.Range(0, 1);
    const int useFR = input.Range(0, 1);
    const int useBonus = input.Range(0, 1);
    Config.Update([&](TConfigData& c) {
        // Config outlives a single run, so it starts from the defaults each time; otherwise
        // settings of an earlier input would carry over and a failure could not be repeated from
        // its own input.
        c = fuzz::Defaults().Config;
        c.ExchData.assign(1, fuzz::Defaults().Exch);
        c.ExchData[0].NetAddr = 30;
        c.ExchData[0].ConfigPriceTicket = 20;
        c.ExchData[0].ConfigPriceMoney = 10;
        // Two post records, to agree with PostCount() of the targets.
        c.DeviceData.assign(2, fuzz::Defaults().Post);
        c.UseRFID = useRFID;
        c.UseFR = useFR;
        c.PrintCheckFromExch = 1;
        c.UseExchBonus = useBonus;
        c.DelaySummaToPost = 4;
    });
    // The frame gets plain pointers to the sink and the targets, so both must outlive it.
    TMemorySink sink;
    TTargets targets;
    for (const int index : {0, 1, 20}) {
        // This creates the entry as well as setting its state; Target() finds only these three
        // indexes.
        targets.Targets[index].Online = input.Bool();
    }
    auto frame = std::make_unique<TFrameExtDevice>();
    frame->SetId(0);
    frame->SetDataSink(&sink);
    frame->SetTargets(&targets);
    frame->DevVersion = input.Range(0, 100);
    // A card dialog shows the card and the operator closes it unchanged.
    frame->Hooks.ShowCardDialog = [](TFrameExtDevice&, const TRFIDCard&, bool) {};
    frame->Hooks.DoCheck = [](qint32 ASumma, int, const QString&) {
        fuzz::Check(ASumma >= 0, "a receipt is never printed for a negative amount");
    };
    // Ownership of the frame passes on here and the local pointer is left null, so all setup has
    // to come before this call.
    fuzz::RunFrame(std::move(frame), input, clock, 80, [] { fuzz::RunEvents(); });
    return 0;
}
