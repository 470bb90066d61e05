/*
 * Reads NMEA sentences and collects them from a local UDP socket. ReadNmeaSentence checks the
 * frame and the XOR checksum, splits the body into fields, and hands GPGGA to ReadFix and GPVTG to
 * ReadMotion. Those two either fill the typed members of the reading or set its error. ReadDegrees
 * and ReadDecimal hold the strict number formats. FakeNmeaReceiver turns each datagram into one
 * reading, both on readyRead and in every step of waitFor, so readings accumulate in arrival order
 * until cleared.
 */
#include "fakes/fake_nmea_receiver.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <cmath>

#include "platform/queued_call.h"

namespace qel::test {

namespace {

// Empty text counts as not all digits, so an empty field fails every check that uses this.
bool AllDigits(const QByteArray& aText) {
    for (const char c : aText) {
        if (c < '0' || c > '9')
            return false;
    }
    return !aText.isEmpty();
}

// "ddmm.mmmmmmmm" (or dddmm for a longitude) with exactly 8 decimals and anIntDigits digits
// before the point.
std::optional<double> ReadDegrees(const QByteArray& aText, int anIntDigits) {
    // For example, "4807.03800000" with 4 integer digits: the point is at 4 with 8 decimals,
    // degrees come from "48", minutes are 7.038, and the result is 48 + 7.038 / 60 ≈ 48.1173.
    const qsizetype point = aText.indexOf('.');
    if (point != anIntDigits || aText.size() - point - 1 != 8 || !AllDigits(aText.left(point)) ||
        !AllDigits(aText.mid(point + 1)))
        return std::nullopt;
    const int degrees = aText.left(anIntDigits - 2).toInt();
    const double minutes = aText.mid(anIntDigits - 2).toDouble();
    // Minutes of 60 or more are rejected. The degrees are not range-checked.
    if (minutes >= 60)
        return std::nullopt;
    return degrees + minutes / 60;
}

// An empty field, or digits with a point and exactly 3 decimals (at least anIntDigits before).
bool ReadDecimal(const QByteArray& aText, int anIntDigits, std::optional<double>& aValue) {
    // The value is reset first, so an empty or rejected field never leaves an older value behind.
    aValue.reset();
    if (aText.isEmpty())
        return true;
    const qsizetype point = aText.indexOf('.');
    // At least anIntDigits digits must precede the point. With 3 digits, "045.000" and "1045.000"
    // pass but "45.000" fails. A sign fails AllDigits.
    if (point < anIntDigits || aText.size() - point - 1 != 3 || !AllDigits(aText.left(point)) ||
        !AllDigits(aText.mid(point + 1)))
        return false;
    aValue = aText.toDouble();
    return true;
}

void ReadFix(NmeaReading& r) {
    const QList<QByteArray>& f = r.fields;
    // Counted after the type was taken off, so 14 fields follow "GPGGA".
    if (f.size() != 14) {
        r.error = QStringLiteral("GPGGA with %1 fields").arg(f.size());
        return;
    }
    r.time = f[0];
    // Only the "hhmmss.zzz" layout is checked; digit ranges such as 99 seconds are accepted.
    if (r.time.size() != 10 || r.time[6] != '.' || !AllDigits(r.time.left(6)) ||
        !AllDigits(r.time.mid(7))) {
        r.error = QStringLiteral("bad time ") + QString::fromLatin1(r.time);
        return;
    }
    const std::optional<double> latitude = ReadDegrees(f[1], 4);
    const std::optional<double> longitude = ReadDegrees(f[3], 5);
    if (!latitude || !longitude || (f[2] != "N" && f[2] != "S") || (f[4] != "E" && f[4] != "W")) {
        r.error = QStringLiteral("bad position");
        return;
    }
    r.northSouth = f[2][0];
    r.eastWest = f[4][0];
    // The sign comes from the hemisphere letter after both numbers have been parsed unsigned.
    r.latitude = r.northSouth == 'S' ? -*latitude : *latitude;
    r.longitude = r.eastWest == 'W' ? -*longitude : *longitude;
    const QList<QByteArray> tail = f.mid(5);
    // The remaining nine fields must equal these texts exactly, so any other value from the writer
    // is reported as bad fixed fields.
    if (tail != QList<QByteArray>{"4", "10", "1.00", "22.64", "M", "43.00", "M", "0.00", "0000"})
        r.error = QStringLiteral("bad fixed fields");
}

void ReadMotion(NmeaReading& r) {
    const QList<QByteArray>& f = r.fields;
    if (f.size() != 9) {
        r.error = QStringLiteral("GPVTG with %1 fields").arg(f.size());
        return;
    }
    std::optional<double> magnetic;
    // The true and magnetic courses must be the same text (both may be empty). The magnetic value
    // is parsed only to check its format. Knots and km/h must be either both present or both
    // empty.
    if (f[1] != "T" || f[3] != "M" || f[5] != "N" || f[7] != "K" || f[8] != "D" || f[0] != f[2] ||
        !ReadDecimal(f[0], 3, r.course) || !ReadDecimal(f[2], 3, magnetic) ||
        !ReadDecimal(f[4], 1, r.knots) || !ReadDecimal(f[6], 1, r.kmh) ||
        r.knots.has_value() != r.kmh.has_value())
        r.error = QStringLiteral("bad GPVTG fields");
}

}  // namespace

NmeaReading ReadNmeaSentence(const QByteArray& aDatagram) {
    NmeaReading r;
    r.raw = aDatagram;
    // The last '*' must sit exactly five bytes from the end: '*', two hex digits, then CRLF.
    const qsizetype star = aDatagram.lastIndexOf('*');
    if (!aDatagram.startsWith('$') || !aDatagram.endsWith("\r\n") || star < 0 ||
        star != aDatagram.size() - 5) {
        r.error = QStringLiteral("bad frame");
        return r;
    }
    // The body is everything between '$' and '*', both excluded; the checksum is the XOR of these
    // bytes.
    const QByteArray body = aDatagram.mid(1, star - 1);
    int sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    const QByteArray written = aDatagram.mid(star + 1, 2);
    // Expects two uppercase hex digits, so a sum of 10 must be written "0A"; lowercase is
    // rejected.
    if (written != QByteArray::number(sum, 16).toUpper().rightJustified(2, '0')) {
        r.error = QStringLiteral("checksum ") + QString::fromLatin1(written);
        return r;
    }
    r.fields = body.split(',');
    // split yields at least one element, so takeFirst has something to take even when the body is
    // empty.
    r.type = r.fields.takeFirst();
    if (r.type == "GPGGA")
        ReadFix(r);
    else if (r.type == "GPVTG")
        ReadMotion(r);
    else
        r.error = QStringLiteral("unknown sentence");
    return r;
}

FakeNmeaReceiver::FakeNmeaReceiver() {
    // Port 0 lets the system choose the port; port() reports it.
    socket_.bind(QHostAddress::LocalHost, 0);
    connect(&socket_, &QUdpSocket::readyRead, this, [this] { readPending(); });
}

void FakeNmeaReceiver::readPending() {
    // Drains every pending datagram. Each one becomes one reading, including the malformed ones.
    while (socket_.hasPendingDatagrams())
        readings_.push_back(ReadNmeaSentence(socket_.receiveDatagram().data()));
}

bool FakeNmeaReceiver::waitFor(const std::function<bool(const std::vector<NmeaReading>&)>& aDone,
                               int aTimeoutMs) {
    // readPending runs in every step, so datagrams are read even before readyRead is delivered.
    // The result is whatever ProcessMessagesFor returns.
    return qel::ProcessMessagesFor(aTimeoutMs, [&] {
        readPending();
        return aDone(readings_);
    });
}

bool FakeNmeaReceiver::waitForCount(size_t aCount, int aTimeoutMs) {
    // Counts every reading, including those carrying an error.
    return waitFor(
        [aCount](const std::vector<NmeaReading>& aRead) { return aRead.size() >= aCount; },
        aTimeoutMs);
}

}  // namespace qel::test
