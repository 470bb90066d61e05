#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <string>

#include "foundation/model_interfaces.h"
#include "model/dataset/dataset.h"
#include "model/field/field_bytes.h"

namespace qel::test {

// A progress sink that logs every call in order, sections by the meaning of their values.
class RecordingProgress : public IlpmProgress {
public:
    void beginSection(int64_t anEndPosition, int64_t aSize) override {
        calls << QStringLiteral("begin end=%1 size=%2").arg(anEndPosition).arg(aSize);
        ++open;
    }
    void endSection() override {
        calls << QStringLiteral("end");
        --open;
    }
    void setOnCancel(const std::function<void(QObject*)>&) override {}
    void updateCaption(const QString& aCaption) override { calls << "caption " + aCaption; }
    void updateMessage(const QString& aMessage) override { calls << "message " + aMessage; }
    void updateDetails(const QString& aDetails) override { calls << "details " + aDetails; }
    void updateProgress(int64_t aPosition) override {
        calls << QStringLiteral("progress %1").arg(aPosition);
    }
    void IncrementPosition() override {}
    void setLastError(const QString& aValue) override { lastError = aValue; }
    QString LastError() override { return lastError; }
    void Show() override {}
    void LogMessage(const QString&) override {}

    // The calls of one kind ("message", "progress", ...), without the kind.
    QStringList Of(const QString& aKind) const {
        QStringList result;
        for (const QString& call : calls) {
            if (call.startsWith(aKind + ' ')) {
                result << call.mid(aKind.size() + 1);
            }
        }
        return result;
    }

    QStringList calls;
    int open = 0;
    QString lastError;
};

// Bytes as hexadecimal text, so that a failing comparison shows where they part.
inline std::string Hex(const QByteArray& aData) {
    return aData.toHex().toStdString();
}

// What store writes to memory.
inline QByteArray StoredBytes(TqelDataset& aDataset) {
    RecordingProgress progress;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    aDataset.store(buffer, &progress);
    return data;
}

// retrieve from memory.
inline int32_t RetrieveBytes(TqelDataset& aDataset, QByteArray aData,
                             RecordingProgress* aProgress = nullptr) {
    RecordingProgress own;
    QBuffer buffer(&aData);
    buffer.open(QIODevice::ReadOnly);
    return aDataset.retrieve(buffer, QStringLiteral("memory.qel"), aProgress ? aProgress : &own);
}

// With QEL_DATASET_SEEDS set to a folder, the fixtures are also written there as files: the
// seeds of the dataset-file fuzzer (tests/model/file/seeds/ holds them).
inline void WriteSeed(const QString& aName, const QByteArray& aData) {
    const QString folder = qEnvironmentVariable("QEL_DATASET_SEEDS");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/") + aName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(aData);
    }
}

// The fixed identity the fixtures are written with.
inline constexpr TDateTime kFixtureTimestamp = 46000.5;  // 2025-12-09 12:00
inline const QUuid kFixtureGuid{QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}")};

// The field block of a new field of aSport (the field carries the dataset's sport), laid down from
// the field stream's item table (version 27).
inline QByteArray NewFieldBlock(TqelSports aSport = sportGeneric) {
    FieldBytes b;
    b.u16(27).i32(0x008000).u8(2).str(QString()).i32(aSport);
    b.box(-55000, 37000, 55000, -37000);
    b.i32(0).i32(0).u8(0);
    b.pos(0, 0).pos(0, 0);                            // out of bounds
    b.u8(0).u8(0).pos(0, 0).pos(0, 0).i32(0).i32(0);  // no track, horizontal
    b.i32(0).u8(0).pos(0, 0).pos(0, 0).i32(0).i32(0);
    b.u8(0).f64(1.05);
    b.i32(0).i32(0).i32(0).i32(0);  // lanes, sectors, field sectors, objects
    b.box(0, 0, 0, 0).u8(0).f64(0);
    b.str(QString()).str(QString());
    b.f64(4.71238898038469);
    for (int i = 0; i < 6; ++i) {
        b.f64(0);
    }
    b.i32(0).str(QString());
    return b.data();
}

// The 36-byte match information block of an empty match.
inline QByteArray EmptyMatchInfoBlock() {
    FieldBytes b;
    for (int i = 0; i < 6; ++i) {
        b.str(QString());
    }
    b.i32(0).str(QString()).str(QString());
    return b.data();
}

}  // namespace qel::test
