// The remote service's answers: the status answer of an event batch, the
// cloud card of a card question and the card list of a card page.

#include "fuzz_support.h"
#include "services/server_answers.h"

using namespace server_answers;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    bool isObject = false;
    const QJsonObject json = ParseObject(fuzz::AsBytes(AData, ASize), &isObject);
    fuzz::Check(isObject || json.isEmpty(), "an answer that is no object reads as empty");
    MemberText(json, "status");
    MemberText(json, "errcode");
    MemberText(json, "errmes");

    const TRFIDCard card = CardOfCardAsk(json, QStringLiteral("123456"));
    fuzz::Check(card.Number == 123456, "the cloud card keeps the number asked about");

    const TCardPage page = ReadCardPage(json);
    for (const TServiceCard& entry : page.Cards) {
        fuzz::Check(entry.Card.Number != 0, "a listed card has a number");
        fuzz::Check(entry.NumberText == QString::number(entry.Card.Number),
                    "the number text is the card's number");
        fuzz::Check(WholeSecondsBetween(entry.UpdatedAt, page.ServiceNow) >= 0,
                    "a time between two dates is never negative");
    }
    return 0;
}
