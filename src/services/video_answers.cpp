/*
 * Turns the bodies of the video service's answers into plate events and a camera state, keeping
 * nothing between calls. A body is decoded to text first, and that text then goes to the parser
 * for the kind of request that was made. Both parsers walk the document forward once and step over
 * elements they do not know.
 */
#include "services/video_answers.h"

#include <QXmlStreamReader>

namespace {

const QString kNoPlate = QStringLiteral("#######");

} // namespace

QString VideoAnswerText(const QByteArray& ABody) {
    static const QByteArray kBom("\xEF\xBB\xBF");
    return QString::fromUtf8(ABody.startsWith(kBom) ? ABody.mid(kBom.size()) : ABody);
}

QList<TVideoEvent> ParseVideoEvents(const QString& AXml) {
    QList<TVideoEvent> events;
    QXmlStreamReader xml(AXml);
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("EventInfos")) {
        return {};
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QStringLiteral("EventInfo")) {
            xml.skipCurrentElement();
            continue;
        }
        TVideoEvent event;
        // Ends at the closing tag of this event. Each branch consumes its element whole, so the
        // outer loop goes on with the next sibling.
        while (xml.readNextStartElement()) {
            if (xml.name() == QStringLiteral("CameraID")) {
                event.CameraId = xml.readElementText().trimmed();
            } else if (xml.name() == QStringLiteral("ShortDescription")) {
                event.Plate = xml.readElementText().trimmed();
            } else {
                xml.skipCurrentElement();
            }
        }
        if (event.Plate == kNoPlate) {
            event.Plate.clear();
        }
        if (!event.CameraId.isEmpty() && !event.Plate.isEmpty()) {
            events.append(event);
        }
    }
    // The loops also end on a parse error, so this check is what tells a truncated document from a
    // finished one. Events gathered before the break are dropped with it.
    if (xml.hasError()) {
        return {};
    }
    return events;
}

std::optional<TVideoStateAnswer> ParseVideoState(const QString& AXml) {
    QXmlStreamReader xml(AXml);
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("CameraStateInfo")) {
        return std::nullopt;
    }
    TVideoStateAnswer answer;
    while (xml.readNextStartElement()) {
        if (xml.name() == QStringLiteral("ID")) {
            answer.Id = xml.readElementText().trimmed();
        } else if (xml.name() == QStringLiteral("State")) {
            answer.State = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError() || answer.Id.isEmpty() || answer.State.isEmpty()) {
        return std::nullopt;
    }
    return answer;
}

bool IsVideoStateOnline(const QString& AState) {
    return AState == QStringLiteral("Writing") || AState == QStringLiteral("RecordingIsOff") ||
           AState == QStringLiteral("NotWriting");
}
