/*
 * Sends one mail through libcurl and turns the way it ended into an outcome. Send checks its
 * input, sets up an easy handle and lets RunCancellableTransfer drive it on the client's multi
 * handle; during the transfer curl pulls the message through one callback and reports the server's
 * lines through another. The transcript of those lines then decides, together with curl's code,
 * what the caller is told. Abort shares only the flag and the multi handle with a running Send.
 */
#include "services/smtp_client.h"

#include "services/curl_transfer.h"
#include "services/smtp_replies.h"

#include <QUrl>
#include <algorithm>
#include <curl/curl.h>

namespace {

// The global setup must come before other curl use; call_once keeps it single even when several
// clients are created at the same time.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUpload {
    const QByteArray* Data = nullptr;
    qsizetype Offset = 0;
};

// Returns 0 once the message is used up, which curl takes as the end of the upload. With 100 bytes
// left and room for 64, two calls give 64 and then 36.
size_t ReadMessage(char* ABuffer, size_t ASize, size_t ACount, void* AUser) {
    auto* upload = static_cast<TUpload*>(AUser);
    const qsizetype room = qsizetype(ASize * ACount);
    const qsizetype left = upload->Data->size() - upload->Offset;
    const qsizetype taken = std::min(room, left);
    if (taken > 0) {
        std::copy_n(upload->Data->constData() + upload->Offset, taken, ABuffer);
        upload->Offset += taken;
    }
    return size_t(taken);
}

int OnDebug(CURL*, curl_infotype AType, char* AData, size_t ASize, void* AUser) {
    // Incoming header data are the server's reply lines; outgoing data would bring the login into
    // the transcript.
    if (AType == CURLINFO_HEADER_IN) {
        static_cast<TSmtpTranscript*>(AUser)->AddReceived(AData, ASize);
    }
    return 0;
}

// A line break inside an address would split the SMTP command, and brackets already there would be
// doubled, so both are removed first. Empty input gives "<>".
QByteArray Bracketed(const QString& AAddress) {
    QString address = AAddress;
    address.remove(QLatin1Char('\r'));
    address.remove(QLatin1Char('\n'));
    address.remove(QLatin1Char('<'));
    address.remove(QLatin1Char('>'));
    return '<' + address.trimmed().toUtf8() + '>';
}

} // namespace

TSmtpClient::TSmtpClient() {
    GlobalInit();
    FMulti = curl_multi_init();
}

TSmtpClient::~TSmtpClient() {
    std::lock_guard lock(FMultiMutex);
    curl_multi_cleanup(static_cast<CURLM*>(FMulti));
    FMulti = nullptr;
}

void TSmtpClient::Abort() {
    // Set before the wakeup, so the woken transfer finds it. It is never cleared, which is why
    // later sendings end at once.
    FAborted = true;
    std::lock_guard lock(FMultiMutex);
    if (FMulti) {
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
    }
}

TSmtpResult TSmtpClient::Send(const TSmtpSettings& ASettings, const QString& AFrom,
                              const QStringList& ARecipients, const QByteArray& AMessage) {
    TSmtpResult result;
    if (FAborted || !FMulti) {
        result.Error = QStringLiteral("aborted");
        return result;
    }
    if (ASettings.Host.trimmed().isEmpty() || ASettings.Port <= 0 || ASettings.Port > 65535) {
        result.Error = QStringLiteral("no mail server address");
        return result;
    }
    if (ARecipients.isEmpty()) {
        result.Error = QStringLiteral("no recipients");
        return result;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        result.Error = QStringLiteral("no transfer handle");
        return result;
    }
    QString host = ASettings.Host.trimmed();
    // An IPv6 address needs brackets, or its colons would run into the port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    const QByteArray url =
        (ASettings.ImplicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")).toUtf8() +
        QUrl::toPercentEncoding(host, "[]:") + ':' + QByteArray::number(ASettings.Port);
    const QByteArray from = Bracketed(AFrom);
    const QByteArray user = ASettings.User.toUtf8();
    const QByteArray password = ASettings.Password.toUtf8();
    const QByteArray caFile = ASettings.CaFile.toLocal8Bit();
    curl_slist* recipients = nullptr;
    for (const QString& recipient : ARecipients) {
        recipients = curl_slist_append(recipients, Bracketed(recipient).constData());
    }
    // curl keeps only pointers to the error buffer, the upload, the transcript and the recipient
    // list, so all of them must outlive the transfer.
    char errorText[CURL_ERROR_SIZE] = {};
    TUpload upload{&AMessage, 0};
    TSmtpTranscript transcript;
    const bool login = !password.isEmpty();

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(AMessage.size()));
    // Without verbose mode curl does not call the debug callback, and the transcript would stay
    // empty.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &transcript);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
    }
    if (!ASettings.ImplicitTls) {
        // A login travels only inside TLS; without one, TLS is taken when
        // the server offers it, except on the plain port 25.
        const long useSsl = login                  ? long(CURLUSESSL_ALL)
                            : ASettings.Port == 25 ? long(CURLUSESSL_NONE)
                                                   : long(CURLUSESSL_TRY);
        curl_easy_setopt(easy, CURLOPT_USE_SSL, useSsl);
    }
    if (login) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(ASettings.ConnectTimeoutMs));
    // Less than one byte per second over the time below counts as a stall. That time is in whole
    // seconds: 60000 gives 60, while 500 would give 0 and switch the check off, hence at least 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     long(std::max(1, ASettings.ReadTimeoutMs / 1000)));

    const TCurlTransferResult transfer =
        RunCancellableTransfer(static_cast<CURLM*>(FMulti), easy, FAborted);
    const CURLcode code = transfer.Code;
    const bool aborted = transfer.Aborted;
    curl_easy_cleanup(easy);
    curl_slist_free_all(recipients);

    if (const std::optional<TSmtpReply> reply = ReadSmtpReply(transcript.DecisiveReply())) {
        result.ReplyCode = reply->Code;
        result.EnhancedCode = reply->EnhancedCode;
        result.ReplyText = reply->Text;
    }
    if (aborted) {
        result.Error = QStringLiteral("aborted");
        return result;
    }
    result.Error =
        errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(code));
    // The order matters: a 421 reply followed by a closed connection is Refused, not Closed, and
    // TLS errors are sorted out before reply codes. Connected turns true with the server's first
    // bytes, so a timeout before the greeting still counts as NotConnected.
    if (code == CURLE_OK) {
        result.Outcome = TSmtpOutcome::Accepted;
        result.Error.clear();
    } else if (!transcript.Connected &&
               (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                code == CURLE_OPERATION_TIMEDOUT)) {
        result.Outcome = TSmtpOutcome::NotConnected;
    } else if (code == CURLE_USE_SSL_FAILED || code == CURLE_PEER_FAILED_VERIFICATION ||
               code == CURLE_SSL_CONNECT_ERROR) {
        result.Outcome = TSmtpOutcome::Failed;
    } else if (result.ReplyCode >= 400) {
        result.Outcome = TSmtpOutcome::Refused;
    } else if (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING) {
        result.Outcome = TSmtpOutcome::Closed;
    } else {
        result.Outcome = TSmtpOutcome::Failed;
    }
    return result;
}
