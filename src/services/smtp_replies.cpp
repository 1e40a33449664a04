/*
 * Gathers a server's SMTP reply lines from arbitrary pieces and splits a single line into code,
 * enhanced code and text.
 */
#include "services/smtp_replies.h"

#include <QRegularExpression>

void TSmtpTranscript::AddReceived(const char* AData, size_t ASize) {
    Connected = true;
    FPending.append(AData, qsizetype(ASize));
    qsizetype end = 0;
    while ((end = FPending.indexOf('\n')) >= 0) {
        const QByteArray line = FPending.left(end).trimmed();
        // An unfinished last line stays for the next call.
        FPending.remove(0, end + 1);
        if (!line.isEmpty()) {
            LastReply = QString::fromUtf8(line);
            // Only the first 4xx or 5xx line is kept; a later 221 changes LastReply alone.
            if (ErrorReply.isEmpty() && (line.startsWith('4') || line.startsWith('5'))) {
                ErrorReply = LastReply;
            }
        }
    }
}

std::optional<TSmtpReply> ReadSmtpReply(const QString& ALine) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{3})[ -]?(?:(\\d\\.\\d{1,3}\\.\\d{1,3})\\s*)?(.*)$"));
    const QRegularExpressionMatch match = pattern.match(ALine);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return TSmtpReply{match.captured(1).toInt(), match.captured(2), match.captured(3).trimmed()};
}
