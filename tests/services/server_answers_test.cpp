/*
 * Checks how JSON answers from the card service become text, numbers and card records, above all
 * when a value is missing, of another type or too large. ParseObject supplies the object, the
 * Member functions read single values, and ReadCardPage and CardOfCardAsk build cards from whole
 * answers.
 */
#include "services/server_answers.h"

#include <gtest/gtest.h>

using namespace server_answers;

namespace {

QJsonObject Json(const char* AText) {
    bool ok = false;
    const QJsonObject json = ParseObject(QByteArray(AText), &ok);
    EXPECT_TRUE(ok) << AText;
    return json;
}

} // namespace

// Numbers the service sends beyond what a 64-bit integer holds once made
// whole numbers of undefined value; they now read as no number at all.
TEST(ServerAnswersTest, MembersAsTextAndNumbers) {
    struct TCase {
        const char* Json;
        const char* Text;
        qint64 Number;
        qint32 Int32;
    };
    // Two limits behave differently. Beyond 64 bits the number reads as 0, and
    // 9.2233720368547758e18 is 2^63, the first value too large. Within 64 bits but beyond 32,
    // MemberInt32 clamps: 4294967295 gives INT32_MAX. Fractions are cut off, and text keeps its
    // blanks though its number ignores them.
    const TCase cases[] = {
        {R"({"v":1e20})", "1e+20", 0, 0},
        {R"({"v":-1e300})", "-1e+300", 0, 0},
        {R"({"v":"1e20"})", "1e20", 0, 0},
        {R"({"v":9.2233720368547758e18})", "9.22337e+18", 0, 0},
        {R"({"v":4294967295})", "4294967295", 4294967295, INT32_MAX},
        {R"({"v":-5000000000})", "-5000000000", -5000000000, INT32_MIN},
        {R"({"v":" 42 "})", " 42 ", 42, 42},
        {R"({"v":2.5})", "2.5", 2, 2},
        {R"({"v":true})", "true", 0, 0},
        {R"({"v":null})", "", 0, 0},
        {R"({"w":1})", "", 0, 0},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Json);
        const QJsonObject json = Json(item.Json);
        EXPECT_EQ(MemberText(json, "v"), QString::fromUtf8(item.Text));
        EXPECT_EQ(MemberNumber(json, "v"), item.Number);
        EXPECT_EQ(MemberInt32(json, "v"), item.Int32);
    }
}

TEST(ServerAnswersTest, CardPageWithAnOversizedBalance) {
    // The fuzzer's input: a second card whose balance is 1e20.
    const TCardPage page = ReadCardPage(Json(
        R"({"status":"success","date":"2026-06-15 12:00:00","list":[{"card_number":"10200",)"
        R"("id_card":"7","name":"Имя 10200","phone":"","email":"","summa":"200","use_type":"0",)"
        R"("bonus":"0","is_active":"1","created_at":"2026-06-15 12:00:00",)"
        R"("updated_at":"2026-06-15 11:00:00"},{"card_number":4294967295,"summa":1e20}]})"));
    ASSERT_EQ(page.Cards.size(), 2);
    EXPECT_EQ(page.Cards[0].Card.Number, 10200u);
    EXPECT_EQ(page.Cards[0].Card.Summa, 200);
    EXPECT_EQ(page.Cards[0].Card.Name, QStringLiteral("Имя 10200"));
    // From 11:00 to 12:00 by the service's own clock, so the result does not depend on local time.
    EXPECT_EQ(WholeSecondsBetween(page.Cards[0].UpdatedAt, page.ServiceNow), 3600);
    EXPECT_EQ(page.Cards[1].Card.Number, 4294967295u);
    EXPECT_EQ(page.Cards[1].NumberText, QStringLiteral("4294967295"));
    // An unusable balance costs only that field; the card itself stays on the page.
    EXPECT_EQ(page.Cards[1].Card.Summa, 0);
    EXPECT_EQ(page.Cards[1].UpdatedAt, 0);

    // The answer holds no card number, so it comes from the text asked for, blanks ignored. The
    // discount becomes the bonus and makes the card a bonus card.
    const TRFIDCard asked = CardOfCardAsk(Json(R"({"balance":1e20,"discount":"7"})"), " 55 ");
    EXPECT_EQ(asked.Number, 55u);
    EXPECT_EQ(asked.Summa, 0);
    EXPECT_EQ(asked.Bonus, 7);
    EXPECT_EQ(asked.UseType, cutBonus);
}
