#pragma once

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace qel::test {

// How long a test waits for an outcome before it fails; never a delay that must pass.
constexpr int kPatienceMs = 10000;

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadFileBytes(const QString& aFileName) {
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file with aBytes; fails the test when it cannot be written.
inline void WriteFileBytes(const QString& aFileName, const QByteArray& aBytes) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << aFileName.toStdString();
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

}  // namespace qel::test
