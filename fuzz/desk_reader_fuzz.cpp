// The desk card reader's frame parser: the reader's bytes in the chunks the
// port delivers them.

#include "fuzz_support.h"
#include "station/desk_reader_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    TDeskReaderParser parser;
    while (input.Remaining() > 0) {
        // Mostly small reads, sometimes more than one read may take.
        const int most = input.Bool() ? 32 : 200;
        const std::optional<TDeskReaderParser::TDecision> decision = parser.Feed(input.Bytes(most));
        fuzz::Check(parser.Count() <= TDeskReaderParser::kBufferSize,
                    "the reader's buffer never grows past its size");
        if (decision) {
            fuzz::Check(decision->CardNumber <= 0xFFFFFF, "a card number has 24 bits");
            fuzz::Check(decision->Good || decision->CardNumber == 0,
                        "a bad frame gives no card number");
            fuzz::Check(parser.Count() == 0, "the buffer is emptied after a decision");
        }
    }
    return 0;
}
