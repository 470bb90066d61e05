// Feeds arbitrary bytes to the LPM driver's position intake as its UDP reads do: the input is
// cut into datagrams from a few senders, each read behind the waiting remainder (what does not
// fit into the buffer's room through the overflow, as the datagram receiver hands it over), cut
// into records with the driver's record step, and each record decoded from an exact copy, so
// that a read past a record is a sanitizer report. A plain model of the byte stream (a remainder
// waits for the rest from its own sender, and is dropped when a datagram of whole records comes)
// says what each record must hold. A crash, a sanitizer report, a record or a remainder other
// than the model's, a buffer beyond one record plus the largest datagram plus its initial size,
// or a decoded position that contradicts its record is a finding.
//
// The input: one byte of settings (bits 0-1 the record format, bit 2 three-dimensional
// transponders), two of transponder height, then datagrams, each three bytes of header and
// its bytes. Header byte 0: bits 0-1 the sender, bits 2-4 how often the bytes repeat (1 to 128
// times, so that short inputs reach datagrams beyond the buffer's room), bit 5 the datagram is
// cut to whole records (so that whole datagrams follow remainders often), bit 7 the first record
// fails as a callback failure makes it; bytes 1-2 the length of the bytes.

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/net/udp_datagram.h"
#include "foundation/position_records.h"
#include "measurement/drivers/lpm_position_data.h"

namespace {

constexpr std::array<int32_t, 4> kRecordSizes{qel::kLPMShortRecord, qel::kLPMMiddleRecord,
                                              qel::kLPMLongRecord, qel::kLPMDebugRecord};
constexpr std::array<uint32_t, 4> kSenders{0x0A000001, 0x0A000002, 0xC0A80001, 0};

void LpmFuzzCheck(bool aCondition, const char* aWhat) {
    if (!aCondition) {
        std::fprintf(stderr, "%s\n", aWhat);
        std::abort();
    }
}

// The driver's settings and clock, and what each datagram's records must be.
struct LpmFuzzIntake {
    int32_t DataSize = qel::kLPMMiddleRecord;
    bool Transponder3D = false;
    int32_t TransponderHeightinMM = 0;
    qel::LPMTimeBookkeeping Time;
    int32_t FirstMeasurementMS = 0;
    qel::LPMReassemblyBuffer Buffer;
    // The datagram receiver's overflow: what did not fit into the room.
    std::vector<uint8_t> Overflow = std::vector<uint8_t>(qel::DatagramReceiver::kMaxDatagram);
    int64_t LargestDatagram = 0;
    // The model: the bytes not yet taken as records (from ModelStart on) and whose they are.
    std::vector<uint8_t> Model;
    size_t ModelStart = 0;
    uint32_t ModelSender = 0;
};

// Decodes one record as the driver does, from an exact copy of its bytes.
void DecodeRecord(LpmFuzzIntake& anIntake, const uint8_t* aRecord, int32_t aSize) {
    const auto copy = std::make_unique<uint8_t[]>(static_cast<size_t>(aSize));
    std::memcpy(copy.get(), aRecord, static_cast<size_t>(aSize));
    const uint32_t t = qel::LPMRecordTimeMS(copy.get());
    anIntake.Time.Note(t, anIntake.FirstMeasurementMS);
    qel::LPMDecodeContext context;
    context.TimeStampInMS = anIntake.Time.ToDateTimestamp(t, anIntake.FirstMeasurementMS);
    context.AccelTimeMS = anIntake.Time.LastTimeStampInMS();
    context.Transponder3D = anIntake.Transponder3D;
    context.TransponderHeightinMM = anIntake.TransponderHeightinMM;
    RqelPositionRec position;
    qel::DecodeLPMRecord(copy.get(), aSize, context, position);

    const uint16_t antennaWord = qFromLittleEndian<uint16_t>(copy.get() + 4);
    LpmFuzzCheck(position.AntennaID == (antennaWord & 0x3FFF), "Another antenna than recorded");
    LpmFuzzCheck(position.TimeStampInMS == context.TimeStampInMS, "Another time than the clock's");
    LpmFuzzCheck(position.Valid == (position.DataState == ldsOK), "Valid and the state disagree");
    LpmFuzzCheck(position.Valid == (qel::LPMRecordState(copy.get()) == 0 &&
                                    (position.XinMM != 0 || position.YinMM != 0)),
                 "Valid against the record's state, or at the all-zero position");
    LpmFuzzCheck(position.NumberBS < 32, "More base stations than the field holds");
    LpmFuzzCheck(anIntake.Transponder3D || position.ZinMM == context.TransponderHeightinMM,
                 "A height other than the transponders' on a flat system");
    LpmFuzzCheck(
        aSize >= 30 || (position.VXinMMS == 0 && position.VYinMMS == 0 && position.VZinMMS == 0),
        "A velocity from a record without one");
    LpmFuzzCheck(position.SpeedInMMS == position.Velocity(), "The speed is not the velocity's");
    LpmFuzzCheck(position.BatteryPerc <= 100, "A battery beyond 100 %");
}

// One datagram of aLength bytes from aSender, read and cut into records as the driver does.
void ReceiveDatagram(LpmFuzzIntake& anIntake, const uint8_t* aDatagram, int64_t aLength,
                     uint32_t aSender, bool aFirstRecordFails) {
    qel::LPMReassemblyBuffer& buffer = anIntake.Buffer;
    // The receiver's read: the room first, the rest into the overflow.
    LpmFuzzCheck(buffer.Room() >= 0, "A buffer without room");
    const int64_t inPlace = std::min(aLength, buffer.Room());
    std::memcpy(buffer.WritePosition(), aDatagram, static_cast<size_t>(inPlace));
    std::memcpy(anIntake.Overflow.data(), aDatagram + inPlace,
                static_cast<size_t>(aLength - inPlace));
    anIntake.LargestDatagram = std::max(anIntake.LargestDatagram, aLength);

    const int64_t step = qel::LPMRecordStep(aLength, anIntake.DataSize);
    const bool wholeRecords = aLength > 0 && aLength % step == 0;
    std::vector<uint8_t>& model = anIntake.Model;
    const bool dropped =
        model.size() > anIntake.ModelStart && (aSender != anIntake.ModelSender || wholeRecords);
    if (dropped) {
        model.clear();
        anIntake.ModelStart = 0;
    }
    anIntake.ModelSender = aSender;
    model.insert(model.end(), aDatagram, aDatagram + aLength);
    LpmFuzzCheck(buffer.Received(aLength, aSender, anIntake.Overflow.data(), step) == dropped,
                 "A remainder dropped for its own sender and a cut record, or kept for another "
                 "sender or whole records");
    // Whole records start at the datagram's first byte.
    LpmFuzzCheck(!wholeRecords || buffer.Remainder() == aLength,
                 "Whole records read behind a remainder");

    bool fails = aFirstRecordFails;
    while (const uint8_t* record = buffer.Next(step)) {
        if (model.size() - anIntake.ModelStart < static_cast<size_t>(step) ||
            std::memcmp(record, model.data() + anIntake.ModelStart, static_cast<size_t>(step)) !=
                0) {
            std::fprintf(stderr, "Record of %lld bytes other than the stream's at %zu\n",
                         static_cast<long long>(step), anIntake.ModelStart);
            std::abort();
        }
        DecodeRecord(anIntake, record, static_cast<int32_t>(step));
        if (fails && aLength == anIntake.DataSize) {
            buffer.ConsumeAll();
            anIntake.ModelStart = model.size();
        } else {
            buffer.Consume(step);
            anIntake.ModelStart += static_cast<size_t>(step);
        }
        fails = false;
    }
    const auto left = static_cast<int64_t>(model.size() - anIntake.ModelStart);
    LpmFuzzCheck(buffer.Remainder() == left, "A remainder other than the stream's");
    LpmFuzzCheck(buffer.Finish() == (left > 0), "Finish tells of another remainder");
    model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(anIntake.ModelStart));
    anIntake.ModelStart = 0;
    LpmFuzzCheck(buffer.Remainder() == left && buffer.Remainder() <= buffer.Size(),
                 "The remainder moved badly");
    LpmFuzzCheck(buffer.Size() <= qel::LPMReassemblyBuffer::kInitialSize + qel::kLPMDebugRecord +
                                      anIntake.LargestDatagram,
                 "The buffer grew beyond one record and the largest datagram");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 3 || aSize > 1 << 20) {
        return 0;
    }
    LpmFuzzIntake intake;
    intake.DataSize = kRecordSizes[aData[0] & 3];
    intake.Transponder3D = (aData[0] & 4) != 0;
    intake.TransponderHeightinMM = qFromLittleEndian<int16_t>(aData + 1);
    std::vector<uint8_t> datagram;
    datagram.reserve(static_cast<size_t>(qel::DatagramReceiver::kMaxDatagram));
    size_t at = 3;
    while (at + 3 <= aSize) {
        const uint8_t header = aData[at];
        const size_t length =
            std::min<size_t>(qFromLittleEndian<uint16_t>(aData + at + 1), aSize - at - 3);
        at += 3;
        const int repeats = 1 << ((header >> 2) & 7);
        datagram.clear();
        for (int i = 0; i < repeats; ++i) {
            const size_t take = std::min<size_t>(
                length, static_cast<size_t>(qel::DatagramReceiver::kMaxDatagram) - datagram.size());
            datagram.insert(datagram.end(), aData + at, aData + at + take);
        }
        at += length;
        if ((header & 0x20) != 0) {
            const size_t whole = datagram.size() - datagram.size() % intake.DataSize;
            datagram.resize(whole > 0 ? whole : static_cast<size_t>(intake.DataSize));
        }
        ReceiveDatagram(intake, datagram.data(), static_cast<int64_t>(datagram.size()),
                        kSenders[header & 3], (header & 0x80) != 0);
    }
    return 0;
}
