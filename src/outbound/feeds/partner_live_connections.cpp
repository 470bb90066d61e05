/*
 * Builds the three HTTP partner feeds and gives the message-bus feed its address, its file copy of
 * the first batch and its signed post. Each destructor calls StopWalk before any of the partner's
 * own members go, so the walk thread never calls an override of an object that is being destroyed.
 */
#include "outbound/feeds/partner_live_connections.h"

#include <QDir>

#include "foundation/net/http_helpers.h"
#include "platform/save_file.h"

// The post address is the given one with kIngressPath appended, fixed for the feed's life.
TqelNokiaLiveConnection::TqelNokiaLiveConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                                                 const QString& aNokiaURL)
    : PartnerFeedThread(aDataset, std::move(aLog)),
      FURL(aNokiaURL + QString::fromLatin1(kIngressPath)) {}

TqelNokiaLiveConnection::~TqelNokiaLiveConnection() {
    StopWalk();
}

TqelQualogyLiveConnection::TqelQualogyLiveConnection(TqelDataset* aDataset,
                                                     TqelLogMessageEvent aLog,
                                                     const QString& aQualogyServer)
    : PartnerFeedThread(aDataset, std::move(aLog)), FURL(aQualogyServer) {}

TqelQualogyLiveConnection::~TqelQualogyLiveConnection() {
    StopWalk();
}

TqelAMQPConnection::TqelAMQPConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog)
    : PartnerFeedThread(aDataset, std::move(aLog)), FFileFolder(QDir::tempPath()) {}

TqelAMQPConnection::~TqelAMQPConnection() {
    StopWalk();
}

// Both parts feed URL() and the signature's resource in Post, which the feed thread reads.
void TqelAMQPConnection::setNamespace(const QString& aScheme, const QString& aHost) {
    FScheme = aScheme;
    FHost = aHost;
}

QString TqelAMQPConnection::URL() const {
    return FScheme + FHost + QStringLiteral("/test/messages");
}

QString TqelAMQPConnection::FileName() const {
    return QDir(FFileFolder).filePath(QStringLiteral("AMQP.json"));
}

// A failed write goes through LogFailure, so the same message is logged only once, and the first
// batch is still posted.
void TqelAMQPConnection::SendBatch(const QStringList& aLines, int32_t aBatch) {
    if (aBatch == 0) {
        // A copy of the first batch to look at; the post goes on without it.
        QString error;
        if (!qel::ReplaceFileContent(FileName(), qel::FeedFileText(aLines).toUtf8(), &error)) {
            LogFailure(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName(), error));
        }
    }
    PostBatch(aLines, aBatch);
}

// The transport error wins; without one the error status is returned, empty when the answer was
// accepted. The cancel check lets a stop cut the post short.
QString TqelAMQPConnection::Post(const QString& aURL, const QString& aJson) const {
    QString error;
    QString answer;
    QString errorStatus;
    HttpPostWithSharedAccessSignature(aURL, aJson, error, QString::fromLatin1(kSignature), FHost,
                                      QString::fromLatin1(kKeyName), QString::fromLatin1(kExpiry),
                                      answer, &errorStatus, [this] { return PostCancelled(); });
    return error.isEmpty() ? errorStatus : error;
}
