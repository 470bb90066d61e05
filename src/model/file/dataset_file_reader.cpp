// Reading the dataset file: the container items of every version, their defaults when absent,
// and what happens around the blocks.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "database/agility/agility_definitions.h"
#include "foundation/stream_strings.h"
#include "foundation/translation.h"
#include "model/blocks/camera.h"
#include "model/blocks/match_info.h"
#include "model/blocks/play_list.h"
#include "model/blocks/stitch_file.h"
#include "model/blocks/time_on_ice.h"
#include "model/blocks/time_recorder.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/file/dataset_file.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "platform/guid_text.h"

namespace qel {

namespace {

// The latest sample time a raw sample can carry (its time field counts 1/16 of 0.1 ms in 32
// bits): the ball-possession slots are never sized beyond it.
constexpr int32_t LatestSampleTimeMS = 26843545;
// Part groups are numbered from 1001 in a new dataset; a file without any keeps that floor.
constexpr int32_t FirstPartGroupFloor = 1000;

// Sport ordinals of files before version 59.
TqelSports SportOfOldFile(uint8_t anOrdinal) {
    // Ordinals 3 to 6 are remapped to the sports the current enum gives them; any other ordinal is
    // cast unchanged, so an old ordinal 4 becomes sportIceHockey while 7 stays 7.
    switch (anOrdinal) {
        case 3:
            return sportHockey;
        case 4:
            return sportIceHockey;
        case 5:
            return sportHandball;
        case 6:
            return sportTrack;
        default:
            return static_cast<TqelSports>(anOrdinal);
    }
}

// Rethrows the captured exception only to learn its type. The project Exception gives its Message,
// a standard exception gives what() decoded as local 8-bit, and anything else gives a fixed text.
// Retrieve calls it inside its catch-all, so there is always an exception to rethrow.
QString ExceptionText(std::exception_ptr anException) {
    try {
        std::rethrow_exception(anException);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace

DatasetFileReader::DatasetFileReader(TqelDataset& aDataset, BinaryReader& aStream,
                                     IlpmProgress& aProgress)
    : FDataset(aDataset), FStream(aStream), FProgress(aProgress) {}

// Reports the stream's byte offset. Retrieve opens the progress section as 0 to the device size,
// so the offset reads as the share of the file consumed.
void DatasetFileReader::Position() {
    FProgress.updateProgress(FStream.position());
}

void DatasetFileReader::ProgressMessage(const char* aText) {
    FProgress.updateMessage(Translate(aText));
}

// Every list count of the file goes through here. A negative count is refused at once, and the
// per-item minimum is handed to checkCount so a count the remaining bytes cannot hold is caught
// before any list is sized from it.
int32_t DatasetFileReader::ReadCount(int64_t aMinBytes) {
    const int32_t count = FStream.readI32();
    if (count < 0) {
        throw EDatasetFileCorrupt(QStringLiteral("Negative count %1").arg(count));
    }
    FStream.checkCount(count, aMinBytes);
    return count;
}

// V is set first because every step below tests it. The steps must run in file order, each gated
// by the version that introduced its item. A file of version 30 reads the field but no agility
// definitions, and it reads legacy exercises because it falls in 24 to 41.
void DatasetFileReader::ReadContents(uint8_t aVersion) {
    V = aVersion;
    ReadHeader();
    ReadSportAndNames();
    ReadAlgorithmGroup();
    ReadSettings();
    ReadTeam();
    if (V >= 3) {
        FDataset.FField->readFromStream(FStream);
    }
    if (V >= 87) {
        FDataset.FAgilityDefs->ReadFromStream(FStream);
    }
    Position();
    ReadTransponders();
    ReadGroups();
    ReadMarkers();
    if (V >= 24 && V <= 41) {
        ReadLegacyExercises();
    }
    ReadEvents();
    FDataset.readPlayLists(FStream, V);
    ReadVideoStreams();
    // Files before version 102 get default descriptions. This runs after the play lists and video
    // streams have been read.
    if (V < 102) {
        FDataset.FPlayListRoot->SetItemsDefaultDescription();
    }
    ReadStitchFiles();
    // A word present from version 19 that is read and discarded.
    if (V >= 19) {
        FStream.readI32();
    }
    ReadGames();
    // Part rest times are recalculated only after the games are read, since their parts come with
    // the games.
    FDataset.RecalculatePartsRestTime();
    ReadBallPossession();
    // The per-group hook runs only for version 32 or later, and only when the field tracks team
    // pursuit.
    if (V >= 32 && FDataset.FField->TrackTeamPursuit()) {
        for (const auto& group : FDataset.FGroups) {
            group->OnAfterLoadDataSet();
        }
    }
    ReadCameras();
    ReadTail();
}

// Items 3 to 17 (reading step 3).
void DatasetFileReader::ReadHeader() {
    TqelDataset& d = FDataset;
    // Id counters are present from version 20; the third word is skipped. Older files leave the
    // counters as they were, and the list readers rebuild them.
    if (V >= 20) {
        d.FLastEventID = FStream.readI32();
        d.FLastGroupID = FStream.readI32();
        FStream.readI32();
        d.FLastMarkerID = FStream.readI32();
        d.FLastVideoStreamID = FStream.readI32();
    }
    if (V >= 56) {
        d.FLastStitchFileID = FStream.readI32();
    }
    if (V >= 94) {
        d.FLastVisualisationID = FStream.readI32();
        d.FLastViewerOptionID = FStream.readI32();
    }
    d.FTimestamp = FStream.readDouble();
    // Before version 129 the synchronisation pair is derived: the LPM timestamp becomes 0 and the
    // NTP timestamp becomes the dataset timestamp.
    if (V >= 129) {
        d.FSynchronisationLPMTimestamp = FStream.readI32();
        d.FSynchronisationNTPTimestamp = FStream.readDouble();
    } else {
        d.FSynchronisationLPMTimestamp = 0;
        d.FSynchronisationNTPTimestamp = d.Timestamp();
    }
    int64_t databaseID = 0;
    if (V >= 107) {
        // The database id is read through uint32_t, so a stored 0xFFFFFFFF becomes 4294967295 in
        // the int64_t, not -1.
        databaseID = static_cast<uint32_t>(FStream.readI32());
    }
    if (databaseID == 0) {
        // As a new dataset takes it: the packed date's sign carries into the key.
        databaseID = DateTimeToFileDate(d.Timestamp());
    }
    d.FDatabaseID = databaseID;
    if (V >= 110) {
        d.FDatasetGUID = StringToGuid(ReadStreamString(FStream));
    }
    // The first sample tick counts as set only when the file carries it, from version 74.
    if (V >= 74) {
        d.FFirstSampleTick = FStream.readU32();
        d.FFirstSampleSet = true;
    }
    // A negative duration cannot come from a writer and would give a negative slot count below.
    const int32_t duration = FStream.readI32();
    if (duration < 0) {
        throw EDatasetFileCorrupt(QStringLiteral("Negative duration %1").arg(duration));
    }
    d.FDurationInMS = duration;
    // The ball lock is held while the slot vector is replaced, so a reader under that lock never
    // sees it half-assigned.
    std::unique_lock ballLock(d.FBallDataLock);
    // One slot per time frame, plus one. A duration of 60000 ms with a frame of 40 gives 60000 /
    // 40 + 1 = 1501 slots. A larger duration is capped at the latest sample time first.
    const int32_t slotCount =
        std::min(duration, LatestSampleTimeMS) / d.FBallPossesionTimeFrame + 1;
    d.FPlayerWithBallData.assign(static_cast<size_t>(slotCount), RqelBallData());
}

// Items 18 to 22 (reading step 4).
void DatasetFileReader::ReadSportAndNames() {
    TqelDataset& d = FDataset;
    // Before version 41 the file has no telemetry flag, and it reads as false.
    d.FUseTelemetryIDs = V >= 41 ? FStream.readBool() : false;
    // Files before version 42 carry no sport, so the client configuration's sport stands.
    TqelSports sport = ClientConfig()->Sport();
    if (V >= 42) {
        // Only the low byte of the 32-bit word is kept; a word of 0x105 yields ordinal 5.
        const auto ordinal = static_cast<uint8_t>(FStream.readI32() & 0xFF);
        sport = V < 59 ? SportOfOldFile(ordinal) : static_cast<TqelSports>(ordinal);
    }
    d.FSportType = sport;
    // The maximum speed follows whichever sport was settled on.
    d.FMaxSpeed = MaxSpeedOfSport(sport);
    d.FNameRepresenting = V >= 54 ? static_cast<TqelNameRepresenting>(FStream.readI32() & 0xFF)
                                  : ClientConfig()->NameRepresenting();
    if (V >= 141) {
        d.FExternalID = ReadStreamString(FStream);
    }
    // The data source defaults to 1 before version 139.
    d.FDataSource = V >= 139 ? static_cast<uint8_t>(FStream.readI32() & 0xFF) : 1;
}

// Item 23 by version.
void DatasetFileReader::ReadAlgorithmGroup() {
    TqelDataset& d = FDataset;
    // Versions 8 to 13 skip one word, then read the heartbeat from 10 and the sensitivity from 12.
    // The sensitivity is divided by ten and clamped, so 555 becomes 55 and 5 becomes 0, then 1.
    // Versions below 8 read nothing here.
    if (V >= 8 && V <= 13) {
        FStream.readI32();
        if (V >= 10) {
            d.FHeartbeatInterval = FStream.readI32();
        }
        if (V >= 12) {
            d.FPositionSensitivity = std::clamp(FStream.readI32() / 10, 1, 100);
        }
    } else if (V == 14) {
        // Version 14 only: an algorithm byte above 4 falls back to the weighted average, and three
        // words after it are skipped.
        const uint8_t algorithm = FStream.readU8();
        d.FPositionAlgorithm = algorithm > 4 ? static_cast<uint8_t>(posWeightedAverage) : algorithm;
        FStream.skip(3 * 4);
        d.FHeartbeatInterval = FStream.readI32();
    } else if (V >= 15) {
        d.FPositionAlgorithm = FStream.readU8();
        d.FPositionSensitivity = FStream.readI32();
        // Versions 15 to 27 carry ten bytes that are skipped here.
        if (V <= 27) {
            FStream.skip(1 + 4 + 1 + 4);
        }
        d.FHeartbeatInterval = FStream.readI32();
        if (V >= 18) {
            d.FDistanceInterval = FStream.readI32();
        }
        if (V >= 29) {
            d.FSpeedFrameInterval = FStream.readI32();
        }
        if (V >= 35) {
            d.FUseLastKnownRawIn3DViewer = FStream.readBool();
        }
    }
}

// Items 24 to 31 and the kernels (reading steps 5 and 6).
void DatasetFileReader::ReadSettings() {
    TqelDataset& d = FDataset;
    if (V >= 58) {
        d.FRecordingType = FStream.readI32();
    }
    // Files before version 78 get a maximum power of 50.0.
    d.FMaxPower = V >= 78 ? FStream.readDouble() : 50.0;
    if (V >= 124) {
        d.FWeatherInfoReceived = FStream.readBool();
        d.FTemperature = FStream.readI32();
        d.FHumidity = FStream.readI32();
    }
    if (V >= 128) {
        d.FWindSpeed = FStream.readDouble();
        d.FWindDirection = FStream.readI32();
        d.FClouds = FStream.readI32();
    }
    if (V >= 126) {
        d.FBeginTraining = FStream.readDouble();
        d.FEndTraining = FStream.readDouble();
        d.FWeather = ReadStreamString(FStream);
    }
    if (V >= 145) {
        d.FMatchInfo->readFromStream(FStream, V);
    }
    // A heartbeat still 0, whether absent or stored as 0, is taken from the client configuration
    // before the weights below are built from it.
    if (d.FHeartbeatInterval == 0) {
        d.FHeartbeatInterval = ClientConfig()->CalcHeartbeatInterval();
    }
    Position();
    d.BuildPositionWeights();
    d.BuildHeartbeatWeights();
    Position();
    // Versions 11 to 25 hold a list that is skipped. Each entry is two 8-byte values and a string,
    // which is at least 20 bytes as ReadCount is told.
    if (V >= 11 && V <= 25) {
        const int32_t count = ReadCount(8 + 8 + 4);
        for (int32_t i = 0; i < count; ++i) {
            FStream.skip(8 + 8);
            ReadStreamString(FStream);
        }
    }
    // The rebuild flag defaults to true before version 80; Finish forces it true again below
    // version 125.
    d.FIndexesNeedsToRebuild = V >= 80 ? FStream.readBool() : true;
}

// Items 32 to 34 (reading step 7).
void DatasetFileReader::ReadTeam() {
    // Before version 86 there is no team, and the dataset's team fields are left untouched.
    if (V < 86) {
        return;
    }
    TqelDataset& d = FDataset;
    // The team id is reset so ResolveTeam searches afresh. The external id is cleared because
    // files before version 147 do not carry one.
    d.FTeamID = 0;
    d.FTeamName = ReadStreamString(FStream);
    d.FTeamExternalID.clear();
    if (V >= 147) {
        d.FTeamExternalID = ReadStreamString(FStream);
    }
    if (V >= 148) {
        d.FTeamSystemID = ReadStreamString(FStream);
    }
    ResolveTeam();
}

// Item 38 (reading step 10). Each group joins the list before its block is read: its members
// enter their transponders' group lists as they are read, so a block that fails part-way must
// leave the group where the dataset frees it.
void DatasetFileReader::ReadGroups() {
    TqelDataset& d = FDataset;
    ProgressMessage("Read groups");
    FProgress.updateDetails(QString());
    // Both counters restart and are recomputed from the ids actually read, after the loop.
    d.FLastGroupPartID = 0;
    d.FLastGroupID = 0;
    const int32_t count = ReadCount(1);
    for (int32_t i = 0; i < count; ++i) {
        // Before version 20 groups are constructed with 1, 2, 3 and so on; from version 20 they
        // are constructed with 0.
        if (V < 20) {
            ++d.FLastGroupID;
        }
        TqelGroup* group = nullptr;
        {
            std::lock_guard lock(d.FModelLock);
            group = d.FGroups.emplace_back(std::make_unique<TqelGroup>(&d, d.FLastGroupID, gtGroup))
                        .get();
        }
        group->readFromStream(FStream, V);
        Position();
    }
    // Part groups and other groups keep separate counters. Ids 3, 7 and a part group 1004 give a
    // last group id of 7 and a last part id of 1004. With no part groups the floor of 1000
    // remains, so the next part group is 1001.
    int32_t lastPartGroupID = FirstPartGroupFloor;
    int32_t lastGroupID = 0;
    for (const auto& group : d.FGroups) {
        int32_t& last = group->GroupType() == gtPart ? lastPartGroupID : lastGroupID;
        last = std::max(last, group->ID());
    }
    d.FLastGroupPartID = lastPartGroupID;
    d.FLastGroupID = lastGroupID;
}

// Item 39 (reading step 11): each marker is entered like a new one, with a new GUID.
void DatasetFileReader::ReadMarkers() {
    TqelDataset& d = FDataset;
    // The file's marker counter is captured before LoadMarkers moves it.
    const int32_t lastStored = d.FLastMarkerID;
    const int32_t count = ReadCount(4);
    const int32_t lastRead = d.LoadMarkers(FStream, V, count, [this] { Position(); });
    // With a stored counter of 12 and a returned id of 9, the counter ends at 12. Before version
    // 20 the counter stays as LoadMarkers left it.
    if (V >= 20) {
        // Entering the markers raised the counter once more per marker; the file's counter
        // and ids hold, so that a file read and stored again is the same file.
        d.FLastMarkerID = std::max(lastStored, lastRead);
    }
}

// Items 41 and 42 (reading step 13).
void DatasetFileReader::ReadEvents() {
    if (V < 17) {
        return;
    }
    TqelDataset& d = FDataset;
    const int32_t count = ReadCount(1);
    d.LoadEvents(FStream, V, count);
    // The events-modified flag exists from version 144; older files read as unmodified.
    d.FEventsModified = V >= 144 ? FStream.readBool() : false;
}

// Item 44 (reading step 15).
void DatasetFileReader::ReadVideoStreams() {
    if (V < 9) {
        return;
    }
    TqelDataset& d = FDataset;
    const int32_t count = ReadCount(1);
    for (int32_t i = 0; i < count; ++i) {
        // Streams are built with id -1. Before version 20 they are numbered from the counter, and
        // afterwards the counter is raised to the highest id so later streams do not reuse one.
        auto stream = std::make_unique<TqelVideoStream>(&d, -1);
        stream->readFromStream(FStream, V);
        if (V < 20) {
            stream->setID(++d.FLastVideoStreamID);
        }
        d.FLastVideoStreamID = std::max(d.FLastVideoStreamID, stream->ID());
        d.FVideoStreams.push_back(std::move(stream));
        Position();
    }
}

// Item 45 (reading step 17).
void DatasetFileReader::ReadStitchFiles() {
    if (V < 56) {
        return;
    }
    TqelDataset& d = FDataset;
    const int32_t count = ReadCount(1);
    for (int32_t i = 0; i < count; ++i) {
        auto stitchFile = std::make_unique<TqelStitchFile>(&d, -1);
        stitchFile->readFromStream(FStream, V);
        d.FStitchFiles.push_back(std::move(stitchFile));
        Position();
    }
}

// Item 47 (reading step 19). Each game joins the list before its block is read: its teams and
// part groups point at it and its parts as they are read, so a block that fails part-way must
// leave the game where the dataset frees it.
void DatasetFileReader::ReadGames() {
    // Games are absent before version 33.
    if (V < 33) {
        return;
    }
    TqelDataset& d = FDataset;
    const int32_t count = ReadCount(1);
    for (int32_t i = 0; i < count; ++i) {
        TqelGame* game = nullptr;
        {
            std::lock_guard lock(d.FModelLock);
            // Each game starts with the next free id. The counter is raised to the id the game
            // ends with, so a game read as 9 when the counter is 4 moves the counter to 9.
            game =
                d.FGames.emplace_back(std::make_unique<TqelGame>(&d, d.FLastGameID + 1, gameNone))
                    .get();
        }
        game->readFromStream(FStream, V);
        std::lock_guard lock(d.FModelLock);
        d.FLastGameID = std::max(d.FLastGameID, game->ID());
    }
}

// Items 48 and 49 (reading step 21): the slots as one block each.
void DatasetFileReader::ReadBallPossession() {
    TqelDataset& d = FDataset;
    TqelDataset::BallDataCopy ball = d.CopyBallData();
    // The main slots sized in ReadHeader are dropped, so a file before version 49 ends with no
    // possession slots.
    ball.Slots.clear();
    const auto readSlots = [this](std::vector<RqelBallData>& aSlots, int32_t& aFrame) {
        // The count is checked against the record size, then the records are read as raw bytes in
        // one call. This makes RqelBallData's memory layout the file layout.
        const int32_t count = ReadCount(sizeof(RqelBallData));
        aFrame = FStream.readI32();
        aSlots.resize(static_cast<size_t>(count));
        FStream.readExact(aSlots.data(), int64_t{count} * sizeof(RqelBallData));
    };
    if (V >= 49) {
        readSlots(ball.Slots, ball.TimeFrame);
    }
    if (V >= 140) {
        readSlots(ball.External, ball.ExternalFrame);
    }
    // The copy is stored back whole, replacing the dataset's ball data in one step.
    d.StoreBallData(std::move(ball));
}

// Item 50 (reading step 23).
void DatasetFileReader::ReadCameras() {
    if (V < 51) {
        return;
    }
    TqelDataset& d = FDataset;
    const int32_t count = ReadCount(1);
    for (int32_t i = 0; i < count; ++i) {
        // Progress is reported before each camera, so the value lags one camera behind.
        Position();
        TqelCamera* camera =
            d.FCameras.emplace_back(std::make_unique<TqelCamera>(&d, uint8_t{255})).get();
        camera->setID(d.CameraCount());
        camera->readFromStream(FStream, V);
    }
}

// Items 51 to 54 (reading step 24).
void DatasetFileReader::ReadTail() {
    TqelDataset& d = FDataset;
    if (V >= 63) {
        d.FTimeOnIce->readFromStream(FStream, V);
    }
    if (V >= 64) {
        // A byte present from version 64 that is read and discarded.
        FStream.readU8();
    }
    if (V >= 94) {
        d.readViewerOptionSets(FStream, V);
    }
    if (V >= 99) {
        d.FTimer->readFromStream(FStream, V);
    }
}

// Steps 26 to 28.
void DatasetFileReader::Finish() {
    TqelDataset& d = FDataset;
    // Transponders are renumbered only when the id table has grown past its initial size.
    if (d.FTransponderIDToIndex.Size() > TransponderIDTable::InitialSize) {
        d.RenumberTransponders();
    }
    // Files before version 80 load as modified.
    d.SetModified(V < 80);
    if (V < 125) {
        d.FIndexesNeedsToRebuild = true;
    }
}

// Reading steps 2 to 25 on an open device; the caller has done step 1 and does step 29.
int32_t DatasetFileReader::Retrieve(TqelDataset& aDataset, QIODevice& aDevice,
                                    IlpmProgress& aProgress) {
    BinaryReader reader(aDevice);
    // This tracks whether endSection is still owed. It is cleared just before the normal
    // endSection, so an exception in endSection or Finish does not end the section twice.
    bool sectionOpen = false;
    try {
        aProgress.beginSection(0, aDevice.size());
        sectionOpen = true;
        char magic[sizeof DatasetFileMagic] = {};
        // A file shorter than the magic, or one whose first bytes differ, counts as not a dataset
        // file.
        const qint64 magicRead = aDevice.read(magic, sizeof magic);
        const bool isDatasetFile = magicRead == static_cast<qint64>(sizeof magic) &&
                                   std::memcmp(magic, DatasetFileMagic, sizeof magic) == 0;
        char version = 0;
        if (isDatasetFile) {
            version = static_cast<char>(reader.readU8());
        } else {
            // Even without the magic, one more byte is taken and recorded as the stored version.
            aDevice.getChar(&version);
        }
        aDataset.FStoredVersion = static_cast<uint8_t>(version);
        int32_t result = DatasetLoaded;
        DatasetFileReader fileReader(aDataset, reader, aProgress);
        if (!isDatasetFile) {
            aProgress.setLastError(
                Translate("The file you try to load is not an qel-file. File can not be loaded"));
            result = DatasetNotAFile;
        } else if (static_cast<uint8_t>(version) > DatasetFileVersion) {
            aProgress.setLastError(
                Translate("You try to load a file which is created with a "
                          "newer version. Please update your version"));
            result = DatasetFileTooNew;
        } else {
            fileReader.ReadContents(static_cast<uint8_t>(version));
        }
        sectionOpen = false;
        aProgress.endSection();
        // Finish runs only after a full read, with the section already closed.
        if (result == DatasetLoaded) {
            fileReader.Finish();
        }
        return result;
    } catch (...) {
        const QString text = ExceptionText(std::current_exception());
        if (sectionOpen) {
            aProgress.endSection();
        }
        // The error reads like "a.qel at byte 1234: Negative count -1", where the offset is how
        // far the reader got.
        aProgress.setLastError(QStringLiteral("%1 at byte %2: %3")
                                   .arg(aDataset.Filename())
                                   .arg(reader.position())
                                   .arg(text));
        // The same exception continues to the caller after the sink has its text.
        throw;
    }
}

}  // namespace qel

namespace {

// Step 29: also when the reading ended with an exception.
class LoadingScope {
public:
    // The destructor marks the dataset initialized and no longer loading on every exit, including
    // the missing-file return and thrown exceptions.
    explicit LoadingScope(TqelDataset& aDataset) : FDataset(aDataset) { FDataset.setLoading(true); }
    ~LoadingScope() {
        FDataset.setLoading(false);
        FDataset.setInitialized(true);
    }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    TqelDataset& FDataset;
};

}  // namespace

// A missing file returns code 1 without an exception. A file that exists but will not open sets
// the error and throws.
int32_t TqelDataset::retrieve(const QString& aFilename, IlpmProgress* aProgressCallback) {
    qel::RefuseWhileRecording(*this);
    IlpmProgress& progress = qel::RequireProgress(aProgressCallback);
    LoadingScope loading(*this);
    FFilename = aFilename;
    if (!QFileInfo::exists(aFilename)) {
        progress.setLastError(qel::Translate("The file you try to load doesn't exists"));
        return qel::DatasetFileMissing;
    }
    progress.updateMessage(qel::Translate("loading dataset..."));
    // Qt's own read buffer gathers the many small reads; the sample arrays are read whole.
    QFile file(aFilename);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString text =
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFilename, file.errorString());
        progress.setLastError(text);
        throw EFOpenError(text);
    }
    return qel::DatasetFileReader::Retrieve(*this, file, progress);
}

// The device overload skips the existence check and expects an open device; the name is stored and
// appears only in error text.
int32_t TqelDataset::retrieve(QIODevice& aDevice, const QString& aFilename,
                              IlpmProgress* aProgressCallback) {
    qel::RefuseWhileRecording(*this);
    IlpmProgress& progress = qel::RequireProgress(aProgressCallback);
    LoadingScope loading(*this);
    FFilename = aFilename;
    progress.updateMessage(qel::Translate("loading dataset..."));
    return qel::DatasetFileReader::Retrieve(*this, aDevice, progress);
}
