// The card import: the bytes of an import file decoded and read into the
// cards it would add, before anything is written.

#include "data/card_admin_records.h"
#include "fuzz_support.h"
#include "windows/cards/card_admin.h"
#include "windows/cards/csv_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer calls this once, before the first input, so the application object is shared by
    // all the runs that follow.
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const TCardImportPlan plan =
        TCardAdmin::PlanImport(csv_text::DecodeFile(fuzz::AsBytes(AData, ASize)));
    // One faulty line rejects the whole file: the plan must then hold no items, and the checks
    // below do not apply.
    if (plan.ErrorLine != 0) {
        fuzz::Check(plan.Items.isEmpty(), "a file with a fault imports nothing");
        return 0;
    }
    // The sum is kept in 64 bits so that many large balances cannot wrap it before the comparison
    // with BalanceTotal.
    qint64 total = 0;
    for (const TRFIDCardImportItem& item : plan.Items) {
        fuzz::Check(item.Card.Number != 0 && item.Card.Number <= 0xFFFFFF,
                    "an imported card number is a reader's 24-bit number");
        // The comparison is exact, so for card 7 the text "007" fails and only "7" passes.
        fuzz::Check(item.NumberText == QString::number(item.Card.Number),
                    "the number text is the number");
        fuzz::Check(item.Card.Summa >= 0, "an imported balance is never negative");
        fuzz::Check(item.Card.Bonus >= 0 && item.Card.Bonus <= 100, "a bonus is a percentage");
        total += item.Card.Summa;
    }
    fuzz::Check(total == plan.BalanceTotal, "the balance total is the sum of the balances");
    fuzz::Check(plan.Items.size() <= plan.CardsInFile, "no more cards than lines");
    return 0;
}
