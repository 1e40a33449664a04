#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

// What an SMTP server said during one sending: its reply lines as they
// arrive in pieces. Only the server's replies are kept, never what the
// client sends (which holds the login).
class TSmtpTranscript {
public:
    // Bytes the server sent: whole lines, parts of one, or several.
    void AddReceived(const char* AData, size_t ASize);

    // The reply that tells how the sending went: the first error reply
    // (the reply to the closing QUIT follows it), else the last reply.
    QString DecisiveReply() const { return ErrorReply.isEmpty() ? LastReply : ErrorReply; }

    bool Connected = false;
    QString LastReply;
    QString ErrorReply;

private:
    QByteArray FPending;
};

// One reply line: its code, enhanced status code and text.
struct TSmtpReply {
    int Code = 0;
    QString EnhancedCode;
    QString Text;
};

// "550 5.1.1 No such user" into its parts; none when the line does not start
// with a three-digit code.
std::optional<TSmtpReply> ReadSmtpReply(const QString& ALine);
