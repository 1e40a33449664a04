/*
 * Encodes one event as the text sent to the service, in the form chosen by the server type. Type 1
 * gets its own operation numbers and readable times; type 2 mostly keeps the station's operation
 * numbers and sends Unix seconds, with separate plain-text forms for the cloud card kinds. What
 * data1 to data5 and str1 mean depends on the event kind, so producers and encoders have to agree
 * on it.
 */
#include "services/server_event_text.h"

#include "data/text_helpers.h"
#include "services/json_text.h"

#include <cmath>

namespace {

// Whole seconds from `AFrom` to `ATo` (the fraction cut off).
qint64 SecondsBetween(TDateTime AFrom, TDateTime ATo) {
    // Rounded before the cut so that binary error in the day fraction doesn't cost a second; 1999
    // ms gives 1. The result is negative when ATo is the earlier one by a second or more.
    const double ms = std::round((ATo - AFrom) * date_time::kMsPerDay);
    return qint64(ms) / 1000;
}

int PayType(qint32 AData1) {
    if (AData1 == 2) {
        return 1; // cash
    }
    if (AData1 == 4) {
        return 2; // cashless
    }
    return 0;
}

QString EncodeForService(const TServerData& d) {
    switch (d.operation) {
    case soPayment:
        // For a payment data1 tells the way of paying and data2 is the amount.
        return TJsonObjectText()
            .Number("post_id", d.postId)
            .Number("operation_id", 10)
            .Number("summa", d.data2)
            .Number("pay_type", PayType(d.data1))
            .String("time", ServerTimeText(d.timeOn))
            .Text();
    case soProgramEnded:
        return TJsonObjectText()
            .Number("post_id", d.postId)
            .Number("operation_id", 20)
            .Number("function_id", d.functionId)
            .String("time", ServerTimeText(d.timeOn))
            .Number("duration", SecondsBetween(d.timeOn, d.timeOff))
            .Text();
    case soSmenaClosed:
        return TJsonObjectText()
            .Number("operation_id", 19)
            .Number("summa1", d.data1)
            .Number("summa2", d.data2)
            .Number("summa3", d.data3)
            .Number("summa4", d.data4)
            .Number("summa5", d.data5)
            .String("data", d.str1)
            .String("time", ServerTimeText(d.timeOn))
            .Text();
    case soLinkStarted:
        return TJsonObjectText()
            .Number("operation_id", 1)
            .String("time", ServerTimeText(d.timeOn))
            .Text();
    // soPayOut and the cloud card kinds have no form here and give an empty object.
    default:
        return QStringLiteral("{}");
    }
}

QString EncodeForFixedServices(const TServerData& d, const TServerIds& AIds) {
    switch (d.operation) {
    case soCloudCardAsk:
        return d.str1;
    case soCloudCardChange:
        // These are plain lines, not JSON, so str1 and the codes go in unescaped. The station key
        // becomes part of the text.
        return QStringLiteral("pointid=") + AIds.StationCode + QStringLiteral("\r\nclientid=") +
               AIds.ClientCode + QStringLiteral("\r\npostid=") + QString::number(d.postId) +
               QStringLiteral("\r\nusn=") + d.str1 + QStringLiteral("\r\nvalue=") +
               QString::number(d.data2);
    default:
        break;
    }
    TJsonObjectText json;
    json.Number("postId", d.postId).Number("operation", d.operation);
    // Other kinds, such as soPayOut, go out without the data members. data3 carries a value for a
    // closed shift; a payment or an ended program sends 0 there.
    if (d.operation == soPayment || d.operation == soProgramEnded || d.operation == soSmenaClosed) {
        json.Number("data1", d.data1)
            .Number("data2", d.data2)
            .Number("data3", d.operation == soSmenaClosed ? d.data3 : 0);
    }
    return json.Number("globalId", d.globalId)
        .Number("timeOn", ToUnixSeconds(d.timeOn))
        .Number("timeOff", ToUnixSeconds(d.timeOff))
        .Text();
}

} // namespace

QString ServerTimeText(TDateTime AValue) {
    return date_time::ToQDateTime(AValue).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString EncodeServerEvent(const TServerData& AData, int AServerType, const TServerIds& AIds) {
    if (AServerType == 1) {
        return EncodeForService(AData);
    }
    if (AServerType == 2) {
        return EncodeForFixedServices(AData, AIds);
    }
    return {};
}
