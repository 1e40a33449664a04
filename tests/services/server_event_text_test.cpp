/*
 * Pins, byte for byte, the text that one event becomes for each server type, along with the JSON
 * quoting it needs and the masking of secrets in logged text. A single filled-in event is the base
 * of the encoder cases, which change only the fields they are about. The expected strings are
 * compared whole, so member order, separators and left-out fields count as much as the values.
 */
#include "data/text_helpers.h"
#include "services/json_text.h"
#include "services/server_event_text.h"
#include "services/server_log_mask.h"

#include <gtest/gtest.h>

namespace {

// The two times lie 2 minutes 3 seconds apart, which gives the duration of 123 in the "program
// ended" case.
const TDateTime kTimeOn = date_time::Encode(2024, 5, 17, 10, 1, 2);
const TDateTime kTimeOff = date_time::Encode(2024, 5, 17, 10, 3, 5);

// The numeric fields hold different values, so a field written under the wrong name shows up in
// the comparison. The quotes and the backslash in str1 force the shift text through escaping.
TServerData Event(qint32 operation) {
    TServerData d;
    d.postId = 7;
    d.operation = operation;
    d.functionId = 3;
    d.data1 = 2;
    d.data2 = 150;
    d.data3 = 30;
    d.data4 = 40;
    d.data5 = 50;
    d.globalId = 0x58B1500A;
    d.timeOn = kTimeOn;
    d.timeOff = kTimeOff;
    d.str1 = QStringLiteral("Смена \"1\" \\ итог");
    d.localPostId = 4;
    return d;
}

struct TTextCase {
    const char* Name;
    int ServerType;
    TServerData Data;
    QString Expected;
};

// The expected seconds come from the conversion helper, so the cases check where the value lands
// in the text, not the conversion itself.
QString Unix(TDateTime value) {
    return QString::number(ToUnixSeconds(value));
}

// In variant 1 the pay type is derived from data1: 2 gives 1, 4 gives 2 and 1 gives 0. In variant
// 2 payments and programs write data3 as 0 although the event holds 30, while a closed shift keeps
// the 30.
TEST(ServerEventText, EveryOperationInBothVariants) {
    const TServerIds ids{QStringLiteral("C-17"), QStringLiteral("ST-9")};
    TServerData cashless = Event(soPayment);
    cashless.data1 = 4;
    TServerData otherPay = Event(soPayment);
    otherPay.data1 = 1;
    const QString u1 = Unix(kTimeOn);
    const QString u2 = Unix(kTimeOff);
    const std::vector<TTextCase> cases = {
        {"cash payment", 1, Event(soPayment),
         R"({"post_id":7,"operation_id":10,"summa":150,"pay_type":1,"time":"2024-05-17 10:01:02"})"},
        {"cashless payment", 1, cashless,
         R"({"post_id":7,"operation_id":10,"summa":150,"pay_type":2,"time":"2024-05-17 10:01:02"})"},
        {"other payment", 1, otherPay,
         R"({"post_id":7,"operation_id":10,"summa":150,"pay_type":0,"time":"2024-05-17 10:01:02"})"},
        {"program ended", 1, Event(soProgramEnded),
         R"({"post_id":7,"operation_id":20,"function_id":3,"time":"2024-05-17 10:01:02","duration":123})"},
        {"shift closed", 1, Event(soSmenaClosed),
         R"({"operation_id":19,"summa1":2,"summa2":150,"summa3":30,"summa4":40,"summa5":50,)"
         R"("data":"Смена \"1\" \\ итог","time":"2024-05-17 10:01:02"})"},
        {"link started", 1, Event(soLinkStarted),
         R"({"operation_id":1,"time":"2024-05-17 10:01:02"})"},
        {"pay-out", 1, Event(soPayOut), "{}"},
        {"payment v2", 2, Event(soPayment),
         R"({"postId":7,"operation":1,"data1":2,"data2":150,"data3":0,"globalId":1488015370,)"
         R"("timeOn":)" +
             u1 + R"(,"timeOff":)" + u2 + "}"},
        {"program v2", 2, Event(soProgramEnded),
         R"({"postId":7,"operation":2,"data1":2,"data2":150,"data3":0,"globalId":1488015370,)"
         R"("timeOn":)" +
             u1 + R"(,"timeOff":)" + u2 + "}"},
        {"shift v2", 2, Event(soSmenaClosed),
         R"({"postId":7,"operation":3,"data1":2,"data2":150,"data3":30,"globalId":1488015370,)"
         R"("timeOn":)" +
             u1 + R"(,"timeOff":)" + u2 + "}"},
        {"pay-out v2", 2, Event(soPayOut),
         R"({"postId":7,"operation":100,"globalId":1488015370,"timeOn":)" + u1 + R"(,"timeOff":)" +
             u2 + "}"},
        {"card ask", 2,
         [] {
             TServerData d = Event(soCloudCardAsk);
             d.str1 = "123456";
             return d;
         }(),
         "123456"},
        {"card change", 2,
         [] {
             // The lines are joined by CRLF with none after the last, and the negative amount
             // keeps its sign.
             TServerData d = Event(soCloudCardChange);
             d.str1 = "123456";
             d.data2 = -80;
             return d;
         }(),
         "pointid=ST-9\r\nclientid=C-17\r\npostid=7\r\nusn=123456\r\nvalue=-80"},
        {"no variant", 0, Event(soPayment), ""},
        {"unknown variant", 3, Event(soPayment), ""},
    };
    for (const TTextCase& c : cases) {
        EXPECT_EQ(EncodeServerEvent(c.Data, c.ServerType, ids), c.Expected) << c.Name;
    }
}

TEST(ServerEventText, JsonStringsAreEscaped) {
    EXPECT_EQ(JsonQuoted(QStringLiteral("a\"b\\c\nd\x01")),
              QStringLiteral(R"("a\"b\\c\nd\u0001")"));
    EXPECT_EQ(TJsonObjectText().Number("z", 1).String("a", "x").Raw("m", "[1]").Text(),
              QStringLiteral(R"({"z":1,"a":"x","m":[1]})"));
}

// Only the secret value is replaced: up to the line end, up to the next "&", or as the last path
// segment. Client ids stay readable.
TEST(ServerEventText, LogMaskHidesTheStationKey) {
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        {"washing_key=SECRET\r\nformat=json", "washing_key=***\r\nformat=json"},
        {"clientShortId=C\r\npointShortId=SECRET\r\nformat=json",
         "clientShortId=C\r\npointShortId=***\r\nformat=json"},
        {"https://h/carwash/card/get/?usn=5&clientid=C&pointid=SECRET&postid=2",
         "https://h/carwash/card/get/?usn=5&clientid=C&pointid=***&postid=2"},
        {"https://h/carwash/card/update/Hx7pQ2mZtK9bRv", "https://h/carwash/card/update/***"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskServerSecrets(c.In), c.Out);
    }
}

} // namespace
