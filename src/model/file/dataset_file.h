#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/shared_enums.h"
#include "platform/binary_stream.h"

class IlpmProgress;
class TqelDataset;
class TqelGame;
class TqelGroup;
class TqelTransponderData;

// A count, length or value of a dataset file that no writer produces.
QEL_DECLARE_EXCEPTION(EDatasetFileCorrupt, EReadError);

namespace qel {

// The ".qel" layout that store writes; retrieve reads every version from 1 up to it.
inline constexpr uint8_t DatasetFileVersion = 151;
inline constexpr char DatasetFileMagic[5] = {'V', 'O', 'D', 'E', 'D'};

// retrieve's results. There is no code 3.
inline constexpr int32_t DatasetLoaded = 0;
inline constexpr int32_t DatasetFileMissing = 1;
inline constexpr int32_t DatasetNotAFile = 2;
inline constexpr int32_t DatasetFileTooNew = 4;

// Buffer of the file streams.
inline constexpr qsizetype DatasetFileBufferSize = 32768;

// Both file operations refuse a recording dataset: its cadence thread would touch it.
void RefuseWhileRecording(const TqelDataset& aDataset);
// The sink both operations need.
IlpmProgress& RequireProgress(IlpmProgress* aProgressCallback);

// The vest comparison of the file reader: both vest ids as integers when both are non-zero
// integers, otherwise the texts by code unit. <0, 0, >0.
int CompareVestIDs(const QString& aLeft, const QString& aRight);
// A stable merge sort by CompareVestIDs. The comparison is no strict order ("2" < "10" as
// numbers, "10" < "1a" < "2" as texts), which std::sort may not be given; a merge sort only
// ever compares and stays within its ranges, so any input ends sorted where the comparison
// is consistent.
void SortByVest(std::vector<std::unique_ptr<TqelTransponderData>>& aTransponders);

// Writes one dataset in the current layout; the dataset's own fields are read directly.
// Main thread, nobody else touching the dataset.
class DatasetFileWriter {
public:
    DatasetFileWriter(TqelDataset& aDataset, BinaryWriter& aStream, IlpmProgress& aProgress);
    // Items 1 to 54; the caller has begun the outer progress section.
    void Write();

private:
    void WriteHeader();
    void WriteAlgorithmGroup();
    void WriteSettings();
    void WriteTransponders();
    void WriteLists();
    void WriteBallPossession();
    void WriteTail();
    void ProgressMessage(const char* aText);

    TqelDataset& FDataset;
    BinaryWriter& FStream;
    IlpmProgress& FProgress;
};

// Reads one dataset file of any version into a dataset. Main thread, nobody else touching the
// dataset.
class DatasetFileReader {
public:
    DatasetFileReader(TqelDataset& aDataset, BinaryReader& aStream, IlpmProgress& aProgress);
    // Reading steps 2 to 28 on an open device: the result code, or the exception of a damaged
    // file after the sections are closed and the sink has the file name and byte offset.
    static int32_t Retrieve(TqelDataset& aDataset, QIODevice& aDevice, IlpmProgress& aProgress);
    // After the magic and version: reading steps 3 to 24.
    void ReadContents(uint8_t aVersion);
    // Steps 26 to 28, once the stream is closed.
    void Finish();

private:
    void ReadHeader();
    void ReadSportAndNames();
    void ReadAlgorithmGroup();
    void ReadSettings();
    void ReadTeam();
    void ResolveTeam();
    void ReadTransponders();
    void ReadCountedTransponders(int32_t aCount);
    void ReadTransponderSlots();
    void SettleTransponderTables();
    void ReadGroups();
    void ReadMarkers();
    void ReadLegacyExercises();
    void ReadEvents();
    void ReadVideoStreams();
    void ReadStitchFiles();
    void ReadGames();
    void ReadBallPossession();
    void ReadCameras();
    void ReadTail();
    void Position();
    void ProgressMessage(const char* aText);
    // A count of the file, refused when negative or when aMinBytes each cannot follow.
    int32_t ReadCount(int64_t aMinBytes);

    TqelDataset& FDataset;
    BinaryReader& FStream;
    IlpmProgress& FProgress;
    int32_t V = 0;
};

}  // namespace qel

// The legacy exercise of versions 24 to 41; turned into a game on reading.
struct RqelExercise {
    int32_t ID = 0;
    QString Description;
    int32_t BeginInMS = 0;
    int32_t EndInMS = 0;
    int32_t Symbol = 0;
    TqelTransponderSet Members;
    // -1: a top-level exercise.
    int32_t Parent = -1;

    // Bytes of the smallest record (an empty description), for checking counts.
    static constexpr int64_t MinBytes = 4 + 4 + 4 + 4 + 4 + 13;
    void readFromStream(qel::BinaryReader& aStream, int32_t aVersion);
};
