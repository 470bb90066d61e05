#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace qel {

// Asked by a request on its own thread every few ms while it runs; true cuts the request short.
// Its owner sets what it reads from another thread, so it reads atomics only.
using HttpCancelCheck = std::function<bool()>;

}  // namespace qel

// One-shot HTTP(S) requests. Each call creates its own client and blocks its thread until the
// answer is in, a time-out passes or the request is cancelled, so callers run them in pool
// tasks or feed threads; any thread may call them. Besides the idle time-out every request has
// a total one, so that a peer trickling a byte now and then cannot hold it. None of them raises:
// a failed request leaves the error text "Error on request: \r\n" followed by the client's
// message. A response with an error status is no failure (its body comes back), except for
// HttpGet.

// GET of the URL into the file, which is created (replacing an existing one) before the request
// and stays, possibly empty or partial, when the request fails. aStatusText is the reason phrase.
void HttpGetToFile(const QString& aURL, const QString& aFileName, QString& aErrorText,
                   QString& aStatusText);

// GET of the URL; the body as text. A status of 400 or above is a failure whose message is the
// response's status line; aResponseText stays empty then.
void HttpGet(const QString& aURL, QString& aErrorText, QString& aResponseText);

// PUT of the JSON (sent as one line, UTF-8).
void HttpPutJson(const QString& aURL, const QString& aJson, QString& aErrorText,
                 QString& aResponseText);

// POST of the JSON (sent as one line, UTF-8). With both a user name and a password the client
// answers an authentication challenge with them; it never sends them unasked.
// anErrorStatus, when given, receives the status line of an answer with a status of 400 or
// above (empty otherwise), for callers that count such an answer as failed. The whole post
// takes at most the response time-out (5000 ms); aCancelled cuts it short. A failure's text
// names the JSON, a long one by its first 4096 characters and its length.
void HttpPostJson(const QString& aURL, const QString& aJson, QString& aErrorText,
                  const QString& aUserName, const QString& aPassword, QString& aResponseText,
                  QString* anErrorStatus = nullptr, const qel::HttpCancelCheck& aCancelled = {});

// POST of the JSON with the header "Authorization: SharedAccessSignature sr=<resource>&
// sig=<signature>&se=<expiry>&skn=<key name>", the values as given (the caller encodes them).
// The whole post takes at most the response time-out (15000 ms); aCancelled cuts it short.
void HttpPostWithSharedAccessSignature(const QString& aURL, const QString& aJson,
                                       QString& aErrorText, const QString& aSignature,
                                       const QString& aResource, const QString& aKeyName,
                                       const QString& aExpiry, QString& aResponseText,
                                       QString* anErrorStatus = nullptr,
                                       const qel::HttpCancelCheck& aCancelled = {});

namespace qel {

// Responses collected in memory are refused beyond this size, so that a broken or hostile
// server cannot make us allocate without bound.
constexpr qsizetype kMaxHttpResponseBytes = 32 * 1024 * 1024;

struct HttpRequestSettings {
    QByteArray Method = "GET";
    QString URL;
    bool HasBody = false;
    QByteArray Body;
    QStringList Headers;  // "Name: value"
    // Answered to an authentication challenge (basic or digest), never sent unasked, and only
    // when both are set; but see BasicAuthWithFirstRequest.
    QString UserName;
    QString Password;
    // Basic authentication alone, sent with the first request, for peers that never challenge:
    // needs a user name, the password may be empty ("user:"). Without a user name nothing is
    // sent.
    bool BasicAuthWithFirstRequest = false;
    bool FollowRedirects = false;
    int ConnectTimeoutMs = 1000;
    // The longest wait for the next data from the server once the request is under way.
    int ResponseTimeoutMs = 5000;
    // The longest the whole request may take, connecting, challenges and redirects included;
    // 0 takes the connect and response time-outs together.
    int TotalTimeoutMs = 0;
    // Cuts the request short (see HttpCancelCheck); empty: only the time-outs end it.
    HttpCancelCheck Cancelled;
    // Receives the final response's body as it arrives; returning false aborts the request.
    // Without it the body is collected into HttpResult::Body.
    std::function<bool(const char* aData, size_t aSize)> OnBody;
};

struct HttpResult {
    bool Completed = false;  // a response was received, whatever its status
    bool Cancelled = false;  // the owner cut the request short
    QString ErrorMessage;    // the client's message when not Completed
    int StatusCode = 0;
    QByteArray StatusLine;  // "HTTP/1.1 404 Not Found"
    QByteArray ReasonPhrase;
    QByteArray ContentType;
    QByteArray Body;
};

// The message of a request its owner cut short.
constexpr const char kHttpCancelledMessage[] = "Request cancelled";

// Runs one request on the calling thread. Never raises.
HttpResult PerformHttpRequest(const HttpRequestSettings& aSettings);

// The JSON as it goes out: line breaks removed (the lines are joined), encoded as UTF-8.
QByteArray JsonRequestBody(const QString& aJson);

// The body decoded by the charset of the content type; UTF-8 when none is named.
QString HttpBodyText(const QByteArray& aBody, const QByteArray& aContentType);

}  // namespace qel
