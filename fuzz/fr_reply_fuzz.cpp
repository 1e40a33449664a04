// The serial fiscal register's answers: frames collected from the chunks the
// port delivers, then the data of every answer read in each request's
// layout.

#include "fiscal/fr_protocol.h"
#include "fiscal/fr_replies.h"
#include "fuzz_support.h"

namespace {

void ReadData(const QByteArray& AData) {
    fr::ErrorCodeOfReply(AData);
    fr::StateFlagsOfReply(AData);
    fr::SmenaOfReply(AData);
    fr::SmenaOpenedOfReply(AData);
    if (const std::optional<fr::TMoneyReply> money = fr::MoneyOfReply(AData)) {
        fuzz::Check(money->Cash >= 0 && money->Beznal >= 0, "money counters are never negative");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    fr::TReplyCollector collector;
    const bool withLog = input.Bool();
    while (input.Remaining() > 0) {
        if (input.Range(0, 31) == 0) {
            // A new request: what was collected is dropped.
            collector.Clear();
        }
        const int most = input.Bool() ? 64 : 1100;
        QString log;
        const fr::TReplyCollector::TStatus status =
            collector.Add(input.Bytes(most), withLog ? &log : nullptr);
        fuzz::Check(collector.Collected() <= 2 * fr::kMaxFrameSize,
                    "the collected bytes stay bounded");
        if (status == fr::TReplyCollector::Complete) {
            fuzz::Check(collector.Reply().Data.size() < fr::kMaxFrameSize,
                        "an answer's data fits a frame");
            ReadData(collector.Reply().Data);
        }
    }
    // The data layouts on their own, whatever a frame would carry.
    ReadData(fuzz::AsBytes(AData, ASize));
    return 0;
}
