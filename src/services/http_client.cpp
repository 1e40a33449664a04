/*
 * Performs blocking HTTP requests with libcurl so that another thread can cut them short. Post and
 * Get both end in Perform, which sets up a fresh easy handle, runs it on the client's multi handle
 * and turns the outcome into a result. The abort flag and the multi handle are what the sending
 * thread shares with Abort.
 */
#include "services/http_client.h"

#include "services/curl_transfer.h"

#include <curl/curl.h>
#include <mutex>

namespace {

// curl's global setup must precede its other use and run once, however many clients are created.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
    static_cast<QByteArray*>(AUser)->append(AData, qsizetype(ASize * ACount));
    // Returning fewer bytes than were given would make curl fail the transfer.
    return ASize * ACount;
}

// Carries the client into the C callback and the fact of a connection back out to Perform.
struct TPrereqContext {
    THttpClient* Client = nullptr;
    bool Connected = false;
};

// Called once the connection stands (and TLS is set up), before the request
// goes out.
int Prereq(void* AUser, char*, char*, int, int) {
    auto* context = static_cast<TPrereqContext*>(AUser);
    context->Connected = true;
    if (context->Client->OnStatus) {
        context->Client->OnStatus(QStringLiteral("Connected."));
    }
    // Any other value would make curl abort the request.
    return CURL_PREREQFUNC_OK;
}

} // namespace

THttpClient::THttpClient(THttpSettings ASettings) : FSettings(std::move(ASettings)) {
    GlobalInit();
    FMulti = curl_multi_init();
}

THttpClient::~THttpClient() {
    // Keeps the cleanup from overlapping a wakeup that Abort is making on the same handle.
    std::lock_guard lock(FMultiMutex);
    curl_multi_cleanup(static_cast<CURLM*>(FMulti));
    FMulti = nullptr;
}

void THttpClient::Abort() {
    // The flag goes up before the wakeup, so the woken transfer finds it set. It is never lowered:
    // later requests return as aborted at once.
    FAborted = true;
    std::lock_guard lock(FMultiMutex);
    if (FMulti) {
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
    }
}

QString THttpClient::Escape(const QString& AValue) {
    // A blank becomes "%20", not "+": "a b&c" gives "a%20b%26c".
    return QString::fromLatin1(AValue.toUtf8().toPercentEncoding());
}

THttpResult THttpClient::Post(const QString& AUrl, const TFormFields& AFields) {
    QByteArray body;
    for (const auto& [name, value] : AFields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += Escape(name).toLatin1() + '=' + Escape(value).toLatin1();
    }
    return Perform(AUrl, &body);
}

THttpResult THttpClient::Get(const QString& AUrl) {
    return Perform(AUrl, nullptr);
}

THttpResult THttpClient::Perform(const QString& AUrl, const QByteArray* APostBody) {
    THttpResult result;
    // A multi handle that could not be created is reported as aborted too.
    if (FAborted || !FMulti) {
        result.Aborted = true;
        result.Error = QStringLiteral("aborted");
        return result;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        result.Error = QStringLiteral("no transfer handle");
        return result;
    }
    const QByteArray url = AUrl.toUtf8();
    const QByteArray caFile = FSettings.CaFile.toLocal8Bit();
    // Zeroed, so that an empty text later shows that curl wrote no details. This buffer, the body
    // and the context must outlive the handle that points to them.
    char errorText[CURL_ERROR_SIZE] = {};
    TPrereqContext prereq{this, false};
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &result.Body);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, Prereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &prereq);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(FSettings.ConnectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Fails a transfer that stays below 1 byte per second for this long; a slow but moving one has
    // no total limit. 60000 ms give 60 s, while 500 ms would give 0, which switches the check off,
    // hence the minimum of 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     long(std::max(1, FSettings.ReadTimeoutMs / 1000)));
    curl_slist* headers = nullptr;
    if (APostBody) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // The size has to be set first, because the next option copies the body at once, using
        // that size.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(APostBody->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, APostBody->constData());
    }

    const TCurlTransferResult transfer =
        RunCancellableTransfer(static_cast<CURLM*>(FMulti), easy, FAborted);
    const CURLcode code = transfer.Code;
    result.Aborted = transfer.Aborted;

    result.Connected = prereq.Connected;
    if (result.Aborted) {
        result.Error = QStringLiteral("aborted");
    } else if (code != CURLE_OK) {
        result.Error = errorText[0] ? QString::fromUtf8(errorText)
                                    : QString::fromUtf8(curl_easy_strerror(code));
    } else {
        // An HTTP error status such as 404 also arrives here, since curl counts it as a completed
        // transfer.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.Status);
        result.Answered = result.Status > 0;
    }
    curl_easy_cleanup(easy);
    // The header list is freed after the handle that refers to it; a null list is fine.
    curl_slist_free_all(headers);
    return result;
}
