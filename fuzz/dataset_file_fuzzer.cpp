// Feeds arbitrary bytes to the dataset file reader, as a file of any version would reach it.
// The reader may raise its own exceptions (a short or corrupt file); a crash, a hang, an
// allocation for bytes the input does not hold or a sanitizer report is a finding.
#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <exception>

#include "foundation/system/progress_state.h"
#include "model/dataset/dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > 1 << 20) {
        return 0;
    }
    QByteArray bytes(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TqelDataset dataset;
    qel::ProgressState progress;
    try {
        dataset.retrieve(device, QStringLiteral("fuzz.qel"), &progress);
    } catch (const std::exception&) {
        // A refused file: what matters is that nothing else happened.
    }
    return 0;
}
