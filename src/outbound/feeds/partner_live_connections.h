#pragma once

#include <QString>

#include "outbound/feeds/partner_feed_thread.h"

// The partners that take the live values of a recording as JSON posts over HTTP(S). Each is
// made unstarted with the recording dataset, the recorder's log and its address; see
// qel::PartnerFeedThread for the walk and its threads.

// Nokia: steps of 33, 33 and 34 ms, one post per 1000 ms of data, the transponder id as "id".
class TqelNokiaLiveConnection final : public qel::PartnerFeedThread {
public:
    // The path after the server settings' Nokia address.
    static constexpr const char* kIngressPath = "/data/ingress/y2pilot%2Fpositions";

    // aNokiaURL: the server settings' Nokia address, without the path.
    TqelNokiaLiveConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                            const QString& aNokiaURL);
    ~TqelNokiaLiveConnection() override;

    QString URL() const override { return FURL; }

protected:
    QString ClassName() const override { return QStringLiteral("TqelNokiaLiveConnection"); }
    int32_t StepMS(int32_t aStepCount) const override { return aStepCount % 3 == 0 ? 34 : 33; }
    int32_t DataPerBatchMS() const override { return 1000; }
    qel::FeedIdForm IdForm() const override { return qel::FeedIdForm::TransponderNumber; }
    void SendBatch(const QStringList& aLines, int32_t aBatch) override {
        PostBatch(aLines, aBatch);
    }
    QString FirstPostLine() const override {
        return QStringLiteral("Nokia: First Post sensor data: ");
    }
    QString PostErrorPrefix() const override {
        return QStringLiteral("Nokia: Post sensor data - Error: ");
    }

private:
    const QString FURL;
};

// Qualogy: steps of 100 ms, a post for each, the vest as "id"; posted to the server settings'
// Qualogy address unchanged.
class TqelQualogyLiveConnection final : public qel::PartnerFeedThread {
public:
    TqelQualogyLiveConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                              const QString& aQualogyServer);
    ~TqelQualogyLiveConnection() override;

    QString URL() const override { return FURL; }

protected:
    QString ClassName() const override { return QStringLiteral("TqelQualogyLiveConnection"); }
    int32_t StepMS(int32_t) const override { return 100; }
    int32_t DataPerBatchMS() const override { return 100; }
    qel::FeedIdForm IdForm() const override { return qel::FeedIdForm::VestText; }
    void SendBatch(const QStringList& aLines, int32_t aBatch) override {
        PostBatch(aLines, aBatch);
    }
    QString FirstPostLine() const override {
        return QStringLiteral("Qualogy: First Post sensor data: ");
    }
    QString PostErrorPrefix() const override {
        return QStringLiteral("Qualogy: Post sensor data - Error: ");
    }

private:
    const QString FURL;
};

// The message bus: a queue reached through its HTTPS REST interface (no AMQP is spoken). Steps
// of 5 ms, a post for each, the vest as "id", a fixed shared access signature. The first batch
// is also written to "AMQP.json" in a folder (the system's temporary one).
class TqelAMQPConnection final : public qel::PartnerFeedThread {
public:
    static constexpr const char* kNamespaceHost = "qelvani-live.servicebus.windows.net";
    static constexpr const char* kSignature = "Tq4mWz9XcLr2NvB7kYp0HsE5uJd8GaF1oQx6ViR3nMQ%3d";
    static constexpr const char* kExpiry = "8283469263";
    static constexpr const char* kKeyName = "RootManageSharedAccessKey";

    TqelAMQPConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog);
    ~TqelAMQPConnection() override;

    // Set before the start. The scheme with "://" and the host (the signature's resource).
    void setNamespace(const QString& aScheme, const QString& aHost);
    // The folder of "AMQP.json".
    void setFileFolder(const QString& aFolder) { FFileFolder = aFolder; }
    QString URL() const override;
    QString FileName() const;

protected:
    QString ClassName() const override { return QStringLiteral("TqelAMQPConnection"); }
    int32_t StepMS(int32_t) const override { return 5; }
    int32_t DataPerBatchMS() const override { return 5; }
    qel::FeedIdForm IdForm() const override { return qel::FeedIdForm::VestText; }
    void SendBatch(const QStringList& aLines, int32_t aBatch) override;
    QString Post(const QString& aURL, const QString& aJson) const override;
    QString FirstPostLine() const override {
        return QStringLiteral("AMQP: First Post sensor data: ");
    }
    QString PostErrorPrefix() const override {
        return QStringLiteral("Post sensor data - Error: ");
    }

private:
    QString FScheme = QStringLiteral("https://");
    QString FHost = QString::fromLatin1(kNamespaceHost);
    QString FFileFolder;
};
