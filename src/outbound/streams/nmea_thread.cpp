/*
 * Presents one transponder as a GPS receiver over UDP, sending its newest position as NMEA
 * sentences on a worker thread. The constructor fetches the antenna list from the callback and
 * builds the geo reference from the field's three GPS points. run names the OS thread and enters
 * Execute, which makes the socket on the worker and runs FLoop, calling SendPosition once per
 * pass. SendPosition copies the first and newest positions, converts them and hands GPGGA then
 * GPVTG bodies to Send, which frames, writes and logs each sentence. An error in one pass is
 * logged and the next pass tries again; the destructor stops and joins the worker before dropping
 * the callback.
 */
#include "outbound/streams/nmea_thread.h"

#include <pthread.h>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <chrono>
#include <numbers>

#include "foundation/logging/file_logger.h"
#include "foundation/position_records.h"
#include "foundation/settings/server_config.h"
#include "measurement/control/antenna_list.h"
#include "model/field/field.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/queued_call.h"
#include "platform/thread_name.h"

namespace {

// Uses the message of the project's own Exception when the thrown object derives from it, else
// what() read as UTF-8, so every failed pass logs readable text.
QString NmeaErrorText(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException))
        return own->Message();
    return QString::fromUtf8(anException.what());
}

// A literal address as it stands, else the first address the name resolves to.
QHostAddress NmeaResolve(const QString& anAddress) {
    QHostAddress address;
    // setAddress accepts only a literal address; a host name falls through to a blocking lookup.
    // Execute calls this once, so a name is resolved once per thread run, and a failed lookup
    // yields a null address that makes every Send raise.
    if (address.setAddress(anAddress.trimmed()))
        return address;
    const QList<QHostAddress> found = QHostInfo::fromName(anAddress.trimmed()).addresses();
    return found.isEmpty() ? QHostAddress() : found.first();
}

}  // namespace

TqelNMEAThread::TqelNMEAThread(IqelNMEACallback* aCallback, const TqelField* aFieldDef,
                               uint16_t anAntennaID, const QString& aIPAddress, int32_t aPortNr,
                               TqelFileLogger* aDataLogger)
    : FCallBack(aCallback),
      FDataLogger(aDataLogger),
      FAntennaID(anAntennaID),
      FIPAddress(aIPAddress),
      FPortNr(aPortNr) {
    // An id of 3 gives "NMEA 3", which run later passes to the OS as the thread name.
    setObjectName(QStringLiteral("NMEA %1").arg(anAntennaID));
    // Fetched once; without a callback the list stays null and every pass returns at once without
    // sending.
    if (FCallBack)
        FAntennaList = FCallBack->GetAntennaList();
    InitCalculations(aFieldDef);
}

TqelNMEAThread::~TqelNMEAThread() {
    // The worker must be stopped and joined before members it reads are destroyed.
    Terminate();
    wait();
    FCallBack = nullptr;
}

void TqelNMEAThread::Terminate() {
    FTerminated = true;
    FLoop.Wake();
}

void TqelNMEAThread::InitCalculations(const TqelField* aFieldDef) {
    FReference = qel::NmeaGeoReference::Unplaced();
    if (!aFieldDef) {
        LogMessage(QStringLiteral("TqelNMEAThread.InitCalculations: No Field assigned"));
        return;
    }
    // FieldAngle is in radians; the log below shows it in degrees with two decimals and the system
    // separator, so pi/2 appears as 90.00.
    FReference = qel::NmeaGeoReference::FromPoints(aFieldDef->GPSZeroPoint(),
                                                   aFieldDef->GPSPoint1(), aFieldDef->GPSPoint2());
    qel::FormatSettings settings;
    settings.DecimalSeparator = qel::SystemDecimalSeparator();
    LogMessage(QStringLiteral("TqelNMEAThread.InitCalculations: FieldAngle=") +
               qel::FormatFloat(QStringLiteral("0.00"),
                                FReference.FieldAngle * 180 / std::numbers::pi, settings));
}

void TqelNMEAThread::run() {
    // pthread_self names the calling thread, so this must run on the worker rather than in the
    // constructor.
    pthread_setname_np(pthread_self(), qel::ThreadName(objectName()).constData());
    Execute();
}

void TqelNMEAThread::Execute() {
    // Made here so that it belongs to this thread. Unconnected: a receiver that is not
    // listening causes no error.
    QUdpSocket socket;
    const QHostAddress address = NmeaResolve(FIPAddress);
    // The lambdas give the pause, the stop test and the pass; the pass catches everything itself,
    // so a missing address, a bad port or a failed write is logged and the loop keeps running.
    FLoop.Run(
        [] { return std::chrono::milliseconds(UpdateInterval); }, [this] { return Terminated(); },
        [&] {
            try {
                SendPosition(socket, address);
            } catch (const std::exception& e) {
                LogMessage(QStringLiteral("TqelNMEAThread.Execute: Error: ") + NmeaErrorText(e));
            } catch (...) {
                LogMessage(QStringLiteral("TqelNMEAThread.Execute: Error: Unknown exception"));
            }
        });
}

void TqelNMEAThread::SendPosition(QUdpSocket& aSocket, const QHostAddress& aAddress) {
    if (!FAntennaList)
        return;
    RqelPositionRec last;
    // With no copy or an invalid record nothing is sent in this pass, and the first-data line is
    // not logged either.
    if (!FAntennaList->CopyLastKnownPos(FAntennaID, last) || !last.Valid)
        return;
    const qel::NmeaFix fix = qel::NmeaConvert(FReference, last);
    // Logged only once, on the first pass that has a valid position.
    if (!FFirstDataLogged) {
        FFirstDataLogged = true;
        LogMessage(
            QStringLiteral("TqelNMEAThread.Execute: First Data written for TP %1").arg(FAntennaID));
    }
    RqelPositionRec first;
    FAntennaList->CopyFirstKnownPos(FAntennaID, first);
    // Course and speed are derived from the first and the newest known position together with the
    // field angle and FLastDirection.
    const qel::NmeaMotion motion =
        qel::NmeaCourseAndSpeed(first, last, FReference.FieldAngle, FLastDirection);
    // GPGGA carries the UTC time of day in milliseconds and the converted latitude and longitude;
    // GPVTG follows with course and speed.
    Send(aSocket, aAddress,
         qel::NmeaGPGGABody(qel::NmeaUtcMsOfDay(Now()), fix.Latitude, fix.Longitude));
    Send(aSocket, aAddress, qel::NmeaGPVTGBody(motion.CourseDeg, motion.SpeedMS));
}

void TqelNMEAThread::Send(QUdpSocket& aSocket, const QHostAddress& aAddress,
                          const QByteArray& aBody) {
    // Checked on every send rather than once, so each pass raises and logs again while the address
    // or a port outside 1 to 65535 stays wrong; port 0 logs "No port: 0".
    if (aAddress.isNull())
        throw Exception(QStringLiteral("No address for \"%1\"").arg(FIPAddress));
    if (FPortNr <= 0 || FPortNr > 65535)
        throw Exception(QStringLiteral("No port: %1").arg(FPortNr));
    const QByteArray sentence = qel::NmeaFrame(aBody);
    if (aSocket.writeDatagram(sentence, aAddress, static_cast<quint16>(FPortNr)) < 0)
        throw Exception(aSocket.errorString());
    if (FDataLogger)
        FDataLogger->Add(QString::fromLatin1(sentence.first(sentence.size() - 2)));
}

void TqelNMEAThread::LogMessage(const QString& aText) {
    // On the object's own thread the callback is called directly; from the worker the call is
    // queued with this object as context, and FCallBack is tested when it runs because the
    // destructor clears it.
    if (QThread::currentThread() == thread()) {
        if (FCallBack)
            FCallBack->LogMessage(aText);
        return;
    }
    qel::QueueCall(this, [this, aText] {
        if (FCallBack)
            FCallBack->LogMessage(aText);
    });
}
