/*
 * Runs blocking HTTP(S) requests with libcurl. PerformHttpRequest turns HttpRequestSettings into
 * easy-handle options and points the header, data and progress callbacks at one Transfer that they
 * all share. RunTransfer then drives the handle through its own multi handle, so the cancel check
 * runs between short polls. The header callback resets the result at every status line; the data
 * callback streams to OnBody or collects the body up to kMaxHttpResponseBytes. The free functions
 * at the end build settings for each kind of request, with their own time-outs, and turn an
 * HttpResult into error and response texts.
 */
#include "foundation/net/http_helpers.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <mutex>

#include "platform/ansi_codec.h"

namespace qel {

namespace {

void EnsureCurlInitialised() {
    // curl_global_init is not thread-safe; the helpers run on any thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer share; all of them run on the calling thread.
struct Transfer {
    const HttpRequestSettings* Settings = nullptr;
    HttpResult* Result = nullptr;
    QElapsedTimer SinceActivity;
    // Starts at -1 so the first progress call, which reports 0 bytes, counts as activity and
    // restarts the idle clock.
    curl_off_t LastProgress = -1;
    // Set by a callback that aborts, so the final error names that reason rather than the generic
    // code curl reports for it.
    QString AbortMessage;
};

size_t OnHeader(char* aData, size_t aSize, size_t aCount, void* aTransfer) {
    auto& transfer = *static_cast<Transfer*>(aTransfer);
    const size_t size = aSize * aCount;
    transfer.SinceActivity.restart();
    const QByteArray line = QByteArray(aData, static_cast<qsizetype>(size)).trimmed();
    HttpResult& result = *transfer.Result;
    if (line.startsWith("HTTP/")) {
        // A new response begins (after a challenge, a redirect or "100 Continue"): only the
        // last one counts.
        result.StatusLine = line;
        result.ContentType.clear();
        result.Body.clear();
        // For "HTTP/1.1 404 Not Found": firstSpace 8, secondSpace 12, code mid(9, 3) = "404",
        // reason "Not Found". For "HTTP/2 200", secondSpace is -1, the length comes out negative,
        // mid takes the rest ("200") and the reason stays empty.
        const qsizetype firstSpace = line.indexOf(' ');
        const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
        result.StatusCode =
            firstSpace < 0 ? 0 : line.mid(firstSpace + 1, secondSpace - firstSpace - 1).toInt();
        result.ReasonPhrase = secondSpace < 0 ? QByteArray() : line.mid(secondSpace + 1);
    } else {
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips the empty line that ends the headers (no colon) and any line that begins
        // with a colon.
        if (colon > 0 &&
            line.left(colon).trimmed().compare("content-type", Qt::CaseInsensitive) == 0) {
            result.ContentType = line.mid(colon + 1).trimmed();
        }
    }
    // Returning anything other than size makes curl abort the transfer.
    return size;
}

size_t OnData(char* aData, size_t aSize, size_t aCount, void* aTransfer) {
    auto& transfer = *static_cast<Transfer*>(aTransfer);
    const size_t size = aSize * aCount;
    transfer.SinceActivity.restart();
    if (transfer.Settings->OnBody) {
        if (!transfer.Settings->OnBody(aData, size)) {
            // Only the first reason is kept if the sink fails more than once.
            if (transfer.AbortMessage.isEmpty()) {
                transfer.AbortMessage = QStringLiteral("The response body could not be stored");
            }
            return 0;
        }
        return size;
    }
    HttpResult& result = *transfer.Result;
    // The room left is compared instead of the sum, so the check cannot overflow. Example: with
    // the body 10 bytes short of the cap, a 16-byte chunk aborts the transfer. Body is cleared at
    // each status line, so the cap applies to the final response alone.
    if (static_cast<qsizetype>(size) > kMaxHttpResponseBytes - result.Body.size()) {
        transfer.AbortMessage =
            QStringLiteral("Response larger than %1 bytes").arg(kMaxHttpResponseBytes);
        return 0;
    }
    result.Body.append(aData, static_cast<qsizetype>(size));
    return size;
}

// A nonzero return aborts the transfer. Idleness counts from the last header, data or progress
// change, so only ResponseTimeoutMs without any of them ends the request.
int OnProgress(void* aTransfer, curl_off_t aDownloadTotal, curl_off_t aDownloaded,
               curl_off_t aUploadTotal, curl_off_t anUploaded) {
    auto& transfer = *static_cast<Transfer*>(aTransfer);
    // Uploaded bytes count too, so a slow upload of a large body is not taken for silence.
    const curl_off_t progress = aDownloaded + anUploaded;
    if (progress != transfer.LastProgress) {
        transfer.LastProgress = progress;
        transfer.SinceActivity.restart();
        return 0;
    }
    if (transfer.SinceActivity.elapsed() > transfer.Settings->ResponseTimeoutMs) {
        transfer.AbortMessage =
            QStringLiteral("Operation timed out: no data from the server for %1 ms")
                .arg(transfer.Settings->ResponseTimeoutMs);
        return 1;
    }
    return 0;
}

// Drives the transfer itself rather than through curl_easy_perform, whose waits last up to a
// second: the owner's cancel check is asked between waits of kCancelPollMs. The progress
// callback still ends an idle transfer, and CURLOPT_TIMEOUT_MS a long one.
constexpr int kCancelPollMs = 20;

// Returns the handle's own result, or a substitute code when the multi layer fails or the owner
// cancels. aWasCancelled is only ever set to true, never cleared.
CURLcode RunTransfer(CURL* aCurl, const HttpCancelCheck& aCancelled, bool& aWasCancelled) {
    CURLM* multi = curl_multi_init();
    if (!multi) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode code = CURLE_OK;
    if (curl_multi_add_handle(multi, aCurl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    bool finished = false;
    while (!finished) {
        // Checked before each perform, so a cancel is seen at the latest one poll interval (about
        // 20 ms) plus one perform after it is set.
        if (aCancelled && aCancelled()) {
            aWasCancelled = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        // All queued messages are drained; only the DONE message of this handle ends the loop.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == aCurl) {
                code = message->data.result;
                finished = true;
            }
        }
        if (!finished && running == 0) {
            // Ended without a word (cannot happen with one handle); no endless loop for it.
            code = CURLE_FAILED_INIT;
            break;
        }
        // Waits up to kCancelPollMs or until the transfer's sockets are ready, then loops back to
        // the cancel check.
        if (!finished && curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    // Removing a transfer under way aborts it.
    curl_multi_remove_handle(multi, aCurl);
    curl_multi_cleanup(multi);
    return code;
}

}  // namespace

HttpResult PerformHttpRequest(const HttpRequestSettings& aSettings) {
    EnsureCurlInitialised();
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.ErrorMessage = QStringLiteral("The HTTP client could not be created");
        return result;
    }
    Transfer transfer;
    transfer.Settings = &aSettings;
    transfer.Result = &result;

    // curl keeps only a pointer to this buffer; it lives until curl_easy_cleanup below.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = aSettings.URL.toUtf8();
    const QByteArray userName = aSettings.UserName.toUtf8();
    const QByteArray password = aSettings.Password.toUtf8();
    curl_slist* headers = nullptr;
    // curl would otherwise wait for "100 Continue" before sending a larger body.
    headers = curl_slist_append(headers, "Expect:");
    // The header is taken by value so that removing line breaks leaves the caller's list
    // untouched.
    for (QString header : aSettings.Headers) {
        // A line break inside a value would start a header of the caller's making.
        header.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        headers = curl_slist_append(headers, header.toUtf8().constData());
    }

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only http and https are allowed, so a URL with any other scheme fails instead of being
    // fetched.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Makes curl avoid signals for its time-outs, which it needs when requests run on many
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A proxy of the environment never serves this machine's own addresses.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(aSettings.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The progress callback, and with it the idle time-out, runs only with NOPROGRESS off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (aSettings.FollowRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (aSettings.HasBody) {
        // The explicit size lets a body with zero bytes inside go out whole. curl keeps only a
        // pointer to the data, which aSettings holds for the whole call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(aSettings.Body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, aSettings.Body.constData());
    }
    // POSTFIELDS alone makes curl POST, and GET is its default without a body; any other method
    // word, such as PUT, replaces the verb while the body stays.
    if (aSettings.Method != "GET" && aSettings.Method != "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, aSettings.Method.constData());
    }
    if (aSettings.BasicAuthWithFirstRequest) {
        // With BasicAuthWithFirstRequest but no user name, no authentication is set at all.
        if (!aSettings.UserName.isEmpty()) {
            // Basic alone: curl sends it with the first request.
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERNAME, userName.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
    } else if (!aSettings.UserName.isEmpty() && !aSettings.Password.isEmpty()) {
        // More than one scheme makes curl wait for the server's challenge.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
        curl_easy_setopt(curl, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }

    // With no total given, the defaults make 1000 + 5000 = 6000 ms.
    const int totalMs = aSettings.TotalTimeoutMs > 0
                            ? aSettings.TotalTimeoutMs
                            : aSettings.ConnectTimeoutMs + aSettings.ResponseTimeoutMs;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs));

    // The idle clock starts here so the first progress call measures from the start of the
    // transfer.
    transfer.SinceActivity.start();
    const CURLcode code = RunTransfer(curl, aSettings.Cancelled, result.Cancelled);
    if (code == CURLE_OK) {
        result.Completed = true;
    } else {
        // The error text is chosen in order: cancellation, then the callback's reason, then curl's
        // detailed buffer, then the generic text of the code.
        if (result.Cancelled) {
            result.ErrorMessage = QString::fromLatin1(kHttpCancelledMessage);
        } else if (!transfer.AbortMessage.isEmpty()) {
            result.ErrorMessage = transfer.AbortMessage;
        } else if (errorBuffer[0] != '\0') {
            result.ErrorMessage = QString::fromUtf8(errorBuffer).trimmed();
        } else {
            result.ErrorMessage = QString::fromUtf8(curl_easy_strerror(code));
        }
        // A failed request never returns partial data.
        result.Body.clear();
    }
    // The header list must stay alive until the transfer is over, so it is freed only here.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// Example: "{\r\n  \"a\": 1\r\n}" becomes "{  \"a\": 1}". Each CR and LF is dropped and nothing is
// put in their place.
QByteArray JsonRequestBody(const QString& aJson) {
    QString oneLine = aJson;
    oneLine.remove(QLatin1Char('\r'));
    oneLine.remove(QLatin1Char('\n'));
    return oneLine.toUtf8();
}

// Example: "text/plain; charset=\"ISO-8859-1\"" gives "iso-8859-1" and a Latin-1 decode. If
// several charset parameters appear, the last one wins; 8 is the length of "charset=".
QString HttpBodyText(const QByteArray& aBody, const QByteArray& aContentType) {
    QByteArray charset;
    for (const QByteArray& parameter : aContentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            charset = trimmed.mid(8).trimmed().toLower();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (charset == "windows-1252" || charset == "cp1252") {
        return FromWindows1252(aBody);
    }
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii") {
        return QString::fromLatin1(aBody);
    }
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        // Charset names Qt does not know fall through to UTF-8.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            return decoder.decode(aBody);
        }
    }
    return QString::fromUtf8(aBody);
}

}  // namespace qel

namespace {

// Time-outs of the requests, as their callers were tuned against.
constexpr int kGetToFileConnectMs = 100;
constexpr int kGetConnectMs = 1000;
constexpr int kPutConnectMs = 100;
constexpr int kPostConnectMs = 250;
constexpr int kSignatureConnectMs = 100;
constexpr int kResponseMs = 5000;
constexpr int kSignatureResponseMs = 15000;
// A video file of a whole session comes in one request: its limit is its own.
constexpr int kGetToFileTotalMs = 30 * 60 * 1000;

// What a failed post's error text shows of its batch: a partner that is down fails every post,
// so a large batch is named by its beginning and its size.
QString LoggedBatch(const QString& aJson) {
    // Example: a 10000-character batch shows its first 4096 characters followed by "... (10000
    // characters)".
    constexpr qsizetype kShownCharacters = 4096;
    if (aJson.size() <= kShownCharacters) {
        return aJson;
    }
    return aJson.left(kShownCharacters) + QStringLiteral("... (%1 characters)").arg(aJson.size());
}

QString ErrorPrefix() {
    return QStringLiteral("Error on request: \r\n");
}

// Shared by the PUT and both POSTs: a one-line UTF-8 body, a JSON content type, redirects
// followed, and the 5000 ms idle time-out.
qel::HttpRequestSettings JsonRequest(const QByteArray& aMethod, const QString& aURL,
                                     const QString& aJson, int aConnectTimeoutMs) {
    qel::HttpRequestSettings settings;
    settings.Method = aMethod;
    settings.URL = aURL;
    settings.HasBody = true;
    settings.Body = qel::JsonRequestBody(aJson);
    settings.Headers = {QStringLiteral("Content-Type: application/json")};
    settings.FollowRedirects = true;
    settings.ConnectTimeoutMs = aConnectTimeoutMs;
    settings.ResponseTimeoutMs = kResponseMs;
    return settings;
}

// A completed answer is decoded even with an error status; only a failed request gives an error
// text.
void TakeTextResult(const qel::HttpResult& aResult, QString& aErrorText, QString& aResponseText) {
    if (aResult.Completed) {
        aResponseText = qel::HttpBodyText(aResult.Body, aResult.ContentType);
    } else {
        aErrorText = ErrorPrefix() + aResult.ErrorMessage;
    }
}

// Leaves the status empty for a request that never completed as well, since its text goes to the
// error instead.
void TakeErrorStatus(const qel::HttpResult& aResult, QString* anErrorStatus) {
    if (anErrorStatus) {
        *anErrorStatus = aResult.Completed && aResult.StatusCode >= 400
                             ? QString::fromLatin1(aResult.StatusLine)
                             : QString();
    }
}

}  // namespace

// The file is opened and truncated before any network traffic, and the lambda writes into it while
// the call blocks. A short write aborts the request. An error status is no failure here: its body
// lands in the file and its reason phrase in aStatusText.
void HttpGetToFile(const QString& aURL, const QString& aFileName, QString& aErrorText,
                   QString& aStatusText) {
    aErrorText.clear();
    aStatusText.clear();
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        aErrorText =
            ErrorPrefix() +
            QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString());
        return;
    }
    qel::HttpRequestSettings settings;
    settings.URL = aURL;
    settings.FollowRedirects = true;
    settings.ConnectTimeoutMs = kGetToFileConnectMs;
    settings.ResponseTimeoutMs = kResponseMs;
    settings.TotalTimeoutMs = kGetToFileTotalMs;
    settings.OnBody = [&file](const char* aData, size_t aSize) {
        return file.write(aData, static_cast<qint64>(aSize)) == static_cast<qint64>(aSize);
    };
    const qel::HttpResult result = qel::PerformHttpRequest(settings);
    // Closed before the outcome is looked at, so the written data is flushed whether or not the
    // request succeeded.
    file.close();
    if (result.Completed) {
        aStatusText = QString::fromLatin1(result.ReasonPhrase);
    } else {
        aErrorText = ErrorPrefix() + result.ErrorMessage;
    }
}

void HttpGet(const QString& aURL, QString& aErrorText, QString& aResponseText) {
    aErrorText.clear();
    aResponseText.clear();
    qel::HttpRequestSettings settings;
    settings.URL = aURL;
    settings.ConnectTimeoutMs = kGetConnectMs;
    settings.ResponseTimeoutMs = kResponseMs;
    const qel::HttpResult result = qel::PerformHttpRequest(settings);
    if (!result.Completed) {
        aErrorText = ErrorPrefix() + result.ErrorMessage;
    } else if (result.StatusCode >= 400) {
        // Callers take any answer without an error text as a valid document.
        aErrorText = ErrorPrefix() + QString::fromLatin1(result.StatusLine);
    } else {
        aResponseText = qel::HttpBodyText(result.Body, result.ContentType);
    }
}

// No total is set, so the limit is 100 + 5000 = 5100 ms.
void HttpPutJson(const QString& aURL, const QString& aJson, QString& aErrorText,
                 QString& aResponseText) {
    aErrorText.clear();
    aResponseText.clear();
    TakeTextResult(qel::PerformHttpRequest(JsonRequest("PUT", aURL, aJson, kPutConnectMs)),
                   aErrorText, aResponseText);
}

// Credentials are passed on only when both are given, and are sent only when the server asks for
// them. The failure text has no ErrorPrefix; it holds "Error on request:", the batch, CRLF and the
// client's message.
void HttpPostJson(const QString& aURL, const QString& aJson, QString& aErrorText,
                  const QString& aUserName, const QString& aPassword, QString& aResponseText,
                  QString* anErrorStatus, const qel::HttpCancelCheck& aCancelled) {
    aErrorText.clear();
    aResponseText.clear();
    qel::HttpRequestSettings settings = JsonRequest("POST", aURL, aJson, kPostConnectMs);
    // A partner's answer, however it comes, is awaited no longer than its response time-out.
    settings.TotalTimeoutMs = settings.ResponseTimeoutMs;
    settings.Cancelled = aCancelled;
    if (!aUserName.isEmpty() && !aPassword.isEmpty()) {
        settings.UserName = aUserName;
        settings.Password = aPassword;
    }
    const qel::HttpResult result = qel::PerformHttpRequest(settings);
    TakeErrorStatus(result, anErrorStatus);
    if (result.Completed) {
        aResponseText = qel::HttpBodyText(result.Body, result.ContentType);
    } else {
        aErrorText = QStringLiteral("Error on request:") + LoggedBatch(aJson) +
                     QStringLiteral("\r\n") + result.ErrorMessage;
    }
}

// Headers is replaced as a whole, so the JSON body goes out with the Atom content type. No user
// name is set, so the client adds no authentication of its own.
void HttpPostWithSharedAccessSignature(const QString& aURL, const QString& aJson,
                                       QString& aErrorText, const QString& aSignature,
                                       const QString& aResource, const QString& aKeyName,
                                       const QString& aExpiry, QString& aResponseText,
                                       QString* anErrorStatus,
                                       const qel::HttpCancelCheck& aCancelled) {
    aErrorText.clear();
    aResponseText.clear();
    qel::HttpRequestSettings settings = JsonRequest("POST", aURL, aJson, kSignatureConnectMs);
    settings.ResponseTimeoutMs = kSignatureResponseMs;
    settings.TotalTimeoutMs = kSignatureResponseMs;
    settings.Cancelled = aCancelled;
    settings.Headers = {
        QStringLiteral("Content-Type: application/atom+xml;type=entry;charset=utf-8"),
        QStringLiteral("Authorization: SharedAccessSignature sr=") + aResource +
            QStringLiteral("&sig=") + aSignature + QStringLiteral("&se=") + aExpiry +
            QStringLiteral("&skn=") + aKeyName};
    const qel::HttpResult result = qel::PerformHttpRequest(settings);
    TakeErrorStatus(result, anErrorStatus);
    TakeTextResult(result, aErrorText, aResponseText);
}
