// The e-mail server's replies: the bytes the server sends, in the pieces the
// transfer library hands them over, split into reply lines, and the reply
// that decides the sending read into its code, enhanced code and text.

#include "fuzz_support.h"
#include "services/smtp_replies.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    TSmtpTranscript transcript;
    while (input.Remaining() > 0) {
        const QByteArray piece = input.Bytes(300);
        transcript.AddReceived(piece.constData(), size_t(piece.size()));
        fuzz::Check(!transcript.LastReply.contains(QLatin1Char('\n')),
                    "a reply line holds no line break");
    }
    if (const std::optional<TSmtpReply> reply = ReadSmtpReply(transcript.DecisiveReply())) {
        fuzz::Check(reply->Code >= 0 && reply->Code <= 999, "a reply code has three digits");
    }
    if (!transcript.ErrorReply.isEmpty()) {
        const QChar first = transcript.ErrorReply.at(0);
        fuzz::Check(first == QLatin1Char('4') || first == QLatin1Char('5'),
                    "an error reply starts with 4 or 5");
    }
    return 0;
}
