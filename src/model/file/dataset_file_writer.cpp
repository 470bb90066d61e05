// Writing the dataset file: the container items in the current layout, every block by its own
// class.
#include <QFileInfo>

#include "database/agility/agility_definitions.h"
#include "foundation/stream_strings.h"
#include "foundation/translation.h"
#include "model/blocks/camera.h"
#include "model/blocks/match_info.h"
#include "model/blocks/stitch_file.h"
#include "model/blocks/time_on_ice.h"
#include "model/blocks/time_recorder.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/file/dataset_file.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/transponder/transponder_data.h"
#include "platform/buffered_output.h"
#include "platform/format_text.h"
#include "platform/guid_text.h"
#include "platform/numbers.h"
#include "platform/save_file.h"

namespace qel {

namespace {

// Closes the progress sections a failing store leaves open.
class SectionGuard {
public:
    // Opens the progress section as soon as the guard is built, so the calls that follow report
    // inside it.
    explicit SectionGuard(IlpmProgress& aProgress, int64_t anEndPosition, int64_t aSize)
        : FProgress(aProgress) {
        FProgress.beginSection(anEndPosition, aSize);
    }
    // Only reached with the section still open when End was not called, for example while an
    // exception unwinds.
    ~SectionGuard() {
        if (FOpen) {
            FProgress.endSection();
        }
    }
    void End() {
        // The flag is cleared before endSection, so an endSection that throws is not repeated by
        // the destructor.
        FOpen = false;
        FProgress.endSection();
    }
    // A copy would end the same section a second time.
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    IlpmProgress& FProgress;
    bool FOpen = true;
};

}  // namespace

// Both store overloads call this first, so a recording dataset is refused before the file or
// progress is touched.
void RefuseWhileRecording(const TqelDataset& aDataset) {
    if (aDataset.Recording()) {
        throw Exception(
            QStringLiteral("A dataset file cannot be stored or read while the dataset records"));
    }
}

// Fails through Assert when no sink is given; otherwise both overloads use the returned reference
// throughout.
IlpmProgress& RequireProgress(IlpmProgress* aProgressCallback) {
    Assert(aProgressCallback != nullptr, QStringLiteral("The dataset file needs a progress sink"));
    return *aProgressCallback;
}

// Keeps references only, so the dataset, stream and progress must outlive the writer.
DatasetFileWriter::DatasetFileWriter(TqelDataset& aDataset, BinaryWriter& aStream,
                                     IlpmProgress& aProgress)
    : FDataset(aDataset), FStream(aStream), FProgress(aProgress) {}

void DatasetFileWriter::ProgressMessage(const char* aText) {
    FProgress.updateMessage(Translate(aText));
}

// These calls follow the order of the items in the file; swapping two of them changes the layout.
void DatasetFileWriter::Write() {
    WriteHeader();
    WriteAlgorithmGroup();
    WriteSettings();
    WriteTransponders();
    WriteLists();
    WriteBallPossession();
    WriteTail();
}

// Items 1 to 22.
void DatasetFileWriter::WriteHeader() {
    TqelDataset& d = FDataset;
    // The magic bytes and the version byte come before every other item.
    FStream.writeBytes(DatasetFileMagic, sizeof DatasetFileMagic);
    FStream.writeU8(DatasetFileVersion);
    FStream.writeI32(d.FLastEventID);
    FStream.writeI32(d.FLastGroupID);
    FStream.writeI32(0);
    FStream.writeI32(d.FLastMarkerID);
    FStream.writeI32(d.FLastVideoStreamID);
    FStream.writeI32(d.FLastStitchFileID);
    FStream.writeI32(d.FLastVisualisationID);
    FStream.writeI32(d.FLastViewerOptionID);
    FStream.writeDouble(d.Timestamp());
    FStream.writeI32(d.FSynchronisationLPMTimestamp);
    FStream.writeDouble(d.FSynchronisationNTPTimestamp);
    // Only the low 32 bits of the key fit the item.
    FStream.writeI32(static_cast<int32_t>(static_cast<uint32_t>(d.DBDtsID())));
    WriteStreamString(FStream, GuidToString(d.FDatasetGUID));
    FStream.writeU32(d.FirstSampleTick());
    FStream.writeI32(d.DurationInMS());
    FStream.writeBool(d.UseTelemetryIDs());
    FStream.writeI32(d.SportType());
    FStream.writeI32(d.NameRepresenting());
    WriteStreamString(FStream, d.FExternalID);
    FStream.writeI32(d.FDataSource);
}

// Item 23 in the layout of versions 29 and later.
void DatasetFileWriter::WriteAlgorithmGroup() {
    // The algorithm is stored as a single byte.
    FStream.writeU8(static_cast<uint8_t>(FDataset.PositionAlgorithm()));
    FStream.writeI32(FDataset.PositionSensitivity());
    FStream.writeI32(FDataset.HeartbeatInterval());
    FStream.writeI32(FDataset.DistanceInterval());
    FStream.writeI32(FDataset.SpeedFrameInterval());
    FStream.writeBool(FDataset.UseLastKnownRawIn3DViewer());
}

// Items 24 to 36.
void DatasetFileWriter::WriteSettings() {
    TqelDataset& d = FDataset;
    FStream.writeI32(d.FRecordingType);
    FStream.writeDouble(d.MaxPower());
    FStream.writeBool(d.FWeatherInfoReceived);
    // The temperature is kept as a double but stored whole.
    FStream.writeI32(RoundToInt32Saturated(d.FTemperature));
    FStream.writeI32(d.FHumidity);
    FStream.writeDouble(d.FWindSpeed);
    FStream.writeI32(d.FWindDirection);
    FStream.writeI32(d.FClouds);
    FStream.writeDouble(d.FBeginTraining);
    FStream.writeDouble(d.FEndTraining);
    WriteStreamString(FStream, d.FWeather);
    // The match info, field and agility definitions each write their own blocks inline.
    d.FMatchInfo->writeToStream(FStream);
    // The file always asks for a rebuild, and the dataset keeps asking after the save.
    d.FIndexesNeedsToRebuild = true;
    FStream.writeBool(true);
    WriteStreamString(FStream, d.FTeamName);
    WriteStreamString(FStream, d.FTeamExternalID);
    WriteStreamString(FStream, d.FTeamSystemID);
    d.FField->writeToStream(FStream);
    d.FAgilityDefs->WriteToStream(FStream);
}

// Item 37.
void DatasetFileWriter::WriteTransponders() {
    // The count is written before the transponders, and the same count is the size of the progress
    // section.
    const int32_t count = FDataset.FTransponders.Count();
    FStream.writeI32(count);
    SectionGuard section(FProgress, 90, count);
    for (int32_t i = 0; i < count; ++i) {
        FProgress.updateMessage(Format(Translate("Writing transponder %d"), {i}));
        // The transponder gets the progress sink and may report through it while writing.
        FDataset.FTransponders.At(i)->writeToStream(FStream, &FProgress, false);
        FProgress.updateProgress(i + 1);
    }
    section.End();
    // Sets an empty detail text once the transponder section has ended.
    FProgress.updateDetails(QString());
}

// Items 38 to 47.
void DatasetFileWriter::WriteLists() {
    TqelDataset& d = FDataset;
    ProgressMessage("Writing groups");
    // Each count written must equal the number of blocks that follow it, since every block is
    // written straight after its count.
    FStream.writeI32(d.GroupCount());
    for (const auto& group : d.FGroups) {
        group->writeToStream(FStream, true);
    }
    // From here on, progress values are positions within the section that store opened from 0 to
    // 100.
    FProgress.updateProgress(92);
    ProgressMessage("Writing markers");
    FStream.writeI32(d.MarkerCount());
    for (const auto& marker : d.FMarkers) {
        marker->writeToStream(FStream);
    }
    FProgress.updateProgress(95);
    ProgressMessage("Writing events");
    FStream.writeI32(d.EventCount());
    for (const auto& event : d.FEvents) {
        event->writeToStream(FStream);
    }
    // The modified flag of the events follows right after the event blocks.
    FStream.writeBool(d.EventsModified());
    FProgress.updateProgress(96);
    ProgressMessage("Writing Playlists");
    d.writePlayLists(FStream);
    FProgress.updateProgress(97);
    ProgressMessage("Writing videostream connections");
    FStream.writeI32(d.VideoStreamCount());
    for (const auto& stream : d.FVideoStreams) {
        stream->writeToStream(FStream);
    }
    ProgressMessage("Writing StitchFile connections");
    FStream.writeI32(d.StitchFileCount());
    for (const auto& stitchFile : d.FStitchFiles) {
        stitchFile->writeToStream(FStream);
    }
    FProgress.updateProgress(98);
    FStream.writeI32(0);
    ProgressMessage("Writing games");
    FStream.writeI32(d.GameCount());
    for (const auto& game : d.FGames) {
        game->writeToStream(FStream, false, true);
    }
}

// Items 48 and 49: the slots as one block each.
void DatasetFileWriter::WriteBallPossession() {
    // Works on a copy of the ball data rather than on the dataset's own slots.
    const TqelDataset::BallDataCopy ball = FDataset.CopyBallData();
    // Writes the slot count, the frame, then the slots' bytes exactly as RqelBallData sits in
    // memory, so changing that struct changes the file. For example, 3 slots give 8 bytes followed
    // by 3 × sizeof(RqelBallData).
    const auto writeSlots = [this](const std::vector<RqelBallData>& aSlots, int32_t aFrame) {
        FStream.writeI32(static_cast<int32_t>(aSlots.size()));
        FStream.writeI32(aFrame);
        FStream.writeBytes(aSlots.data(),
                           static_cast<qint64>(aSlots.size() * sizeof(RqelBallData)));
    };
    writeSlots(ball.Slots, ball.TimeFrame);
    writeSlots(ball.External, ball.ExternalFrame);
}

// Items 50 to 54.
void DatasetFileWriter::WriteTail() {
    TqelDataset& d = FDataset;
    ProgressMessage("Writing camara data");
    FStream.writeI32(d.CameraCount());
    // The camera count is written first and must match the number of camera blocks.
    for (int32_t i = 0; i < d.CameraCount(); ++i) {
        FProgress.updateDetails(Format(Translate("camera %d"), {i}));
        d.FCameras[static_cast<size_t>(i)]->writeToStream(FStream);
    }
    FProgress.updateProgress(99);
    d.FTimeOnIce->writeToStream(FStream);
    FStream.writeU8(0);
    d.writeViewerOptionSets(FStream);
    d.FTimer->writeToStream(FStream);
    // Reaches the end of the 0 to 100 section that store opened.
    FProgress.updateProgress(100);
}

}  // namespace qel

// Writes straight to aDevice. Only after the whole write succeeds is the stored version set and
// the modified flag cleared. If Write throws, the guard closes the section and the dataset stays
// marked modified.
void TqelDataset::store(QIODevice& aDevice, IlpmProgress* aProgressCallback) {
    qel::RefuseWhileRecording(*this);
    IlpmProgress& progress = qel::RequireProgress(aProgressCallback);
    qel::SectionGuard section(progress, 0, 100);
    qel::BinaryWriter writer(aDevice);
    qel::DatasetFileWriter(*this, writer, progress).Write();
    section.End();
    FStoredVersion = qel::DatasetFileVersion;
    SetModified(false);
}

void TqelDataset::store(const QString& aFilename, IlpmProgress* aProgressCallback) {
    qel::RefuseWhileRecording(*this);
    IlpmProgress& progress = qel::RequireProgress(aProgressCallback);
    // The name is set before any step that can throw, so it stays changed even when the store
    // fails.
    FFilename = aFilename;
    qel::SectionGuard section(progress, 0, 100);
    const QString folder = QFileInfo(aFilename).absolutePath();
    QString reason;
    // The target folder is created first, and a failure there raises EFCreateError with the
    // system's reason.
    if (!qel::MakeFolder(folder, &reason)) {
        throw EFCreateError(
            QStringLiteral("Cannot create the folder \"%1\". %2").arg(folder, reason));
    }
    // Written beside the old file and renamed over it only when complete: a failure leaves
    // the old file as it was.
    QSaveFile file(aFilename);
    if (!qel::OpenSaveFile(file)) {
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(aFilename, file.errorString()));
    }
    // The buffer sits between the writer and the QSaveFile, so its bytes reach the file only when
    // flushed.
    qel::BufferedOutput buffer(file, qel::DatasetFileBufferSize);
    qel::BinaryWriter writer(buffer);
    // Only EWriteError is rewritten with the file name and error; any other exception passes
    // unchanged. A QSaveFile destroyed without commit discards what was written.
    try {
        qel::DatasetFileWriter(*this, writer, progress).Write();
    } catch (const EWriteError&) {
        // The stream knows neither the file nor why the system refused the bytes.
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(aFilename, file.errorString()));
    }
    // The buffer has to be flushed before commit, or the file would lack its tail. If flushing
    // fails, commit is skipped and the old file stays as it was.
    if (!buffer.flush() || !file.commit()) {
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(aFilename, file.errorString()));
    }
    section.End();
    FStoredVersion = qel::DatasetFileVersion;
    SetModified(false);
}
