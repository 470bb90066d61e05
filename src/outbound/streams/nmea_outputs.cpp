/*
 * Owns the running NMEA threads and the one file logger they share. The logger is made on the
 * first Add and handed to every thread as a plain pointer.
 */
#include "outbound/streams/nmea_outputs.h"

#include <QDir>

#include "foundation/logging/file_logger.h"
#include "foundation/system/relative_paths.h"
#include "outbound/streams/nmea_thread.h"
#include "platform/exception.h"

namespace qel {

NmeaOutputs::NmeaOutputs(IqelNMEACallback* aCallback) : FCallback(aCallback) {}

NmeaOutputs::~NmeaOutputs() {
    // Ends the threads while the logger they write to still exists.
    Clear();
}

TqelNMEAThread* NmeaOutputs::Add(const TqelField* aFieldDef, uint16_t anAntennaID,
                                 const QString& aIPAddress, int32_t aPortNr) {
    auto thread = std::make_unique<TqelNMEAThread>(FCallback, aFieldDef, anAntennaID, aIPAddress,
                                                   aPortNr, DataLogger());
    thread->start();
    FThreads.push_back(std::move(thread));
    return FThreads.back().get();
}

void NmeaOutputs::Clear() {
    for (const auto& thread : FThreads)
        thread->Terminate();
    FThreads.clear();
}

TqelFileLogger* NmeaOutputs::DataLogger() {
    // Opening is tried only once: after a failure, every later thread gets a null logger and no
    // further message is logged.
    if (FDataLoggerTried)
        return FDataLogger.get();
    FDataLoggerTried = true;
    auto logger = std::make_unique<TqelFileLogger>();
    logger->setName(QStringLiteral("NMEA"));
    try {
        logger->setFilename(QDir(ExecutableFolder()).filePath(QStringLiteral("NMEA.log")));
        // The logger is kept only when setFilename did not raise; otherwise it is freed when this
        // function returns.
        FDataLogger = std::move(logger);
    } catch (const std::exception& e) {
        if (FCallback)
            FCallback->LogMessage(QStringLiteral("NMEA log: ") + DescribeException(e));
    }
    return FDataLogger.get();
}

}  // namespace qel
