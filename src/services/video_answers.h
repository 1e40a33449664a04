#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One plate event of the video service: the camera's identifier and the
// plate it read.
struct TVideoEvent {
    QString CameraId;
    QString Plate;
};

// One camera state answer.
struct TVideoStateAnswer {
    QString Id;
    QString State;
};

// The text of an answer: a leading UTF-8 byte-order mark, when there is one,
// is dropped.
QString VideoAnswerText(const QByteArray& ABody);

// The events of an "EventInfos" answer with both a camera and a plate, in
// order; "#######" (nothing read) counts as no plate. Each "EventInfo" is
// read on its own: a value missing in one is not taken from the one before.
// An answer that is not well-formed or has another root gives nothing.
QList<TVideoEvent> ParseVideoEvents(const QString& AXml);

// "ID" and "State" of a "CameraStateInfo" answer; nothing when either is
// empty or the answer is not such a document.
std::optional<TVideoStateAnswer> ParseVideoState(const QString& AXml);

// The states that count as on line: "Writing", "RecordingIsOff", "NotWriting".
bool IsVideoStateOnline(const QString& AState);
