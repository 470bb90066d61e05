// The dataset's cameras and video streams, on the main thread.

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "database/prepare_children.h"
#include "database/prepare_recording.h"
#include "model/blocks/camera.h"
#include "model/blocks/stitch_file.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/dataset.h"
#include "platform/exception.h"

namespace {

// Camera index given to streams when the dataset's base name does not end in a digit.
constexpr uint8_t NoVideoCamera = 255;

// The camera a dataset's videos belong to: the last digit of its file name before the
// extension, counted from 1 ("rec3.qel" is camera 2); 0 stays 0.
uint8_t CameraIndexOfFile(const QString& aFilename) {
    // completeBaseName cuts off only the last suffix, so "rec3.qel" gives "rec3" and "a.b7.qel"
    // gives "a.b7".
    const QString base = QFileInfo(aFilename).completeBaseName();
    if (base.isEmpty() || !base.back().isDigit()) {
        return NoVideoCamera;
    }
    const int digit = base.back().digitValue();
    // Digits 1 and 0 both give index 0, and digits 2 to 9 give 1 to 8.
    return static_cast<uint8_t>(digit == 0 ? 0 : digit - 1);
}

}  // namespace

TqelCamera* TqelDataset::CameraAdd(uint8_t aCameraIndex) {
    // A camera that already has this index is reused, so a second call adds no duplicate and only
    // applies the prepared settings again.
    TqelCamera* camera = GetCameraByIndex(aCameraIndex);
    if (!camera) {
        // FCameras owns the camera; the returned pointer stays valid while the camera remains in
        // the list.
        camera = FCameras.emplace_back(std::make_unique<TqelCamera>(this, aCameraIndex)).get();
    }
    // With no prepared recording, or no prepared camera for this index, the camera keeps its
    // current follow lines, follow order and section.
    if (const TqelPrepareCamera* prepared =
            FPrepareRec ? FPrepareRec->CameraByIndex(aCameraIndex) : nullptr) {
        camera->setAutoFollowStartLine(prepared->LineStart());
        camera->setAutoFollowFinishLine(prepared->LineFinish());
        camera->setFollowOrder(prepared->FollowOrder());
        camera->setSectionID(prepared->PrsID());
    }
    return camera;
}

TqelCamera* TqelDataset::GetCamera(int32_t aIndex) const {
    if (aIndex < 0) {
        // A negative position throws, but a position at or past the end only returns nullptr.
        throw EArgumentOutOfRangeException(
            QStringLiteral("Camera position %1 is outside the list").arg(aIndex));
    }
    return aIndex < CameraCount() ? FCameras[aIndex].get() : nullptr;
}

TqelCamera* TqelDataset::GetCameraByID(int32_t aID) const {
    // Linear search; if IDs repeat, the first camera in list order wins.
    for (const auto& camera : FCameras) {
        if (camera->ID() == aID) {
            return camera.get();
        }
    }
    return nullptr;
}

TqelCamera* TqelDataset::GetCameraByIndex(int32_t aIndex) const {
    for (const auto& camera : FCameras) {
        if (camera->CameraIndex() == aIndex) {
            return camera.get();
        }
    }
    return nullptr;
}

TqelVideoStream* TqelDataset::addVideoStream(const QString& aDescription, const QString& aFilename,
                                             int32_t anOffsetInMS) {
    // IDs start again at 1 whenever the list is empty, so after every stream has been deleted or
    // cleared a new stream can get an ID an earlier one had.
    FLastVideoStreamID = FVideoStreams.empty() ? 1 : FLastVideoStreamID + 1;
    auto stream = std::make_unique<TqelVideoStream>(this, FLastVideoStreamID);
    // Not yet initialized: these tell nobody.
    stream->setDescription(aDescription);
    stream->setFilename(aFilename);
    stream->setOffsetInMS(anOffsetInMS);
    // The camera index comes from the dataset's own file name, not from aFilename, so every stream
    // added to one dataset gets the same index.
    stream->setCameraIndex(CameraIndexOfFile(FFilename));
    // The stream is marked initialized only after all of its values are set.
    stream->setInitialized(true);
    TqelVideoStream* result = FVideoStreams.emplace_back(std::move(stream)).get();
    // Listeners are told only once the stream is in FVideoStreams, so a look-up by its ID from
    // inside the notification finds it.
    NotifyItemAdded(result, itemVideoStream, result->ID());
    return result;
}

TqelVideoStream* TqelDataset::getVideoStream(int32_t anIndex) const {
    // Unlike GetCamera, a position outside the list, negative included, only returns nullptr.
    if (anIndex < 0 || anIndex >= VideoStreamCount()) {
        return nullptr;
    }
    return FVideoStreams[anIndex].get();
}

void TqelDataset::notifyVideoStreamChanged(TqelVideoStream* aVideoStream) {
    NotifyItemChanged(aVideoStream, itemVideoStream, aVideoStream->ID());
}

void TqelDataset::DeleteVideoStream(int32_t aIndex) {
    TqelVideoStream* stream = getVideoStream(aIndex);
    // An invalid position is ignored without notice.
    if (!stream) {
        return;
    }
    // The ID is read before the erase because the erase destroys the stream and NotifyItemDeleted
    // still needs the ID.
    const int32_t id = stream->ID();
    // Listeners get the deleting notice while the stream is still alive and still in the list.
    NotifyItemDeleting(stream, itemVideoStream, id);
    FVideoStreams.erase(FVideoStreams.begin() + aIndex);
    NotifyItemDeleted(itemVideoStream, id);
}

void TqelDataset::clearVideoStreams() {
    // Resetting the counter makes the next addVideoStream start again at ID 1.
    FLastVideoStreamID = 0;
    FVideoStreams.clear();
    NotifyItemsCleared(itemVideoStream);
}

TqelVideoStream* TqelDataset::GetVideoStreamByID(int32_t aID) const {
    for (const auto& stream : FVideoStreams) {
        if (stream->ID() == aID) {
            return stream.get();
        }
    }
    return nullptr;
}

TqelVideoStream* TqelDataset::GetVideoStreamByCameraIndex(int32_t aCameraIndex) const {
    for (const auto& stream : FVideoStreams) {
        if (stream->CameraIndex() == aCameraIndex) {
            return stream.get();
        }
    }
    return nullptr;
}

TqelVideoStream* TqelDataset::FirstVideoStreamByTime(int32_t aTimeInMS) const {
    for (const auto& stream : FVideoStreams) {
        // Widened to 64 bits so that a large time plus a large offset cannot overflow. Example:
        // time 5000 with offset -2000 gives a video time of 3000, which matches if the duration is
        // 0 or above 3000.
        const int64_t videoTime = int64_t{aTimeInMS} + stream->OffsetInMS();
        // A duration of 0 sets no upper bound, and a video time of exactly 0 never matches; the
        // first matching stream in list order is returned.
        if (videoTime > 0 && (stream->DurationInMS() == 0 || videoTime < stream->DurationInMS())) {
            return stream.get();
        }
    }
    return nullptr;
}

int32_t TqelDataset::RecordingVideoOffsetInMS() const {
    const TDateTime timestamp = Timestamp();
    // A dataset time at or before the recording start gives 0, so the offset is never negative.
    if (timestamp <= FRecordingStartedAt) {
        return 0;
    }
    // TDateTime differences are in days, so the difference is multiplied by the milliseconds in a
    // day and rounded. Example: 1/86400 of a day gives 1000 ms.
    return static_cast<int32_t>(
        std::llround((timestamp - FRecordingStartedAt) * qel::kMSecsPerDay));
}

namespace {

// The name a found video file is attached under.
QString VideoTargetName(const QString& aFile, const QString& anExt, const QString& aDatasetName,
                        TqelCopyfileOnAttach aCopy) {
    constexpr qsizetype MaxTargetLength = 255;
    // The search ignores case, so "Dome" and "DOME" also match; a renamed target keeps the text
    // from the first match onwards.
    const qsizetype dome = aFile.indexOf(QLatin1String("dome"), 0, Qt::CaseInsensitive);
    // A file is renamed only when it is copied on attach and is not a .ts file.
    if (dome >= 0 && aCopy != coaAttachOnly && anExt != QLatin1String(".ts")) {
        const QFileInfo dataset(aDatasetName);
        const QString stem = dataset.suffix().isEmpty()
                                 ? aDatasetName
                                 : aDatasetName.chopped(dataset.suffix().size() + 1);
        // Example: dataset "Match.qel" and file "Match_x_Dome2.mp4" give "Match_Dome2.mp4"; the
        // result is cut to 255 characters.
        return (stem + u'_' + aFile.mid(dome)).left(MaxTargetLength);
    }
    if (anExt == QLatin1String(".ts")) {
        // anExt is already lower-cased, so "Clip.TS" also becomes "Clip.mp4", and the stem keeps
        // its own case.
        return aFile.chopped(anExt.size()) + QLatin1String(".mp4");
    }
    return aFile;
}

QString NameWithoutExtension(const QString& aName) {
    // Only the last dot counts: "a.b.mp4" gives "a.b", and a name without a dot comes back
    // unchanged.
    const qsizetype dot = aName.lastIndexOf(u'.');
    return dot < 0 ? aName : aName.left(dot);
}

}  // namespace

void TqelDataset::FindMatchingVideoFiles(TqelCopyfileOnAttach aCopyVideoFileOnAttach,
                                         const QString& aVideoPath, QStringList* aVideofiles) {
    const QString datasetName = QFileInfo(FFilename).fileName();
    // A pattern from the dataset's name would treat its brackets as wildcards: compare
    // the prefix by hand.
    const QString prefix = datasetName.left(13);
    const QDir folder(aVideoPath);
    // Hidden files are included, and sorting by name without regard to case sets the order in
    // which new streams get their IDs.
    const QStringList files =
        folder.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        // "dome" has to appear after the shared prefix, so a dataset name that has "dome" in its
        // first characters does not on its own make every file with that prefix match.
        if (!file.startsWith(prefix, Qt::CaseInsensitive) ||
            file.indexOf(QLatin1String("dome"), prefix.size(), Qt::CaseInsensitive) < 0) {
            continue;
        }
        const qsizetype dot = file.lastIndexOf(u'.');
        // ext includes the dot and is lower-case; a name without a dot gives an empty ext.
        const QString ext = dot < 0 ? QString() : file.mid(dot).toLower();
        // Playlist files are skipped and never become streams.
        if (ext == QLatin1String(".asx") || ext == QLatin1String(".m3u8")) {
            continue;
        }
        const QString target = VideoTargetName(file, ext, datasetName, aCopyVideoFileOnAttach);
        bool handled = false;
        // Files are matched against existing streams by file name only; directories are ignored.
        for (const auto& stream : FVideoStreams) {
            const QString attached = QFileInfo(stream->Filename()).fileName();
            // The file is already attached under its target name, so nothing changes and it is not
            // reported.
            if (attached == target) {
                handled = true;
                break;
            }
            // A stream attached under the raw file name is renamed to the target in place, not
            // given a second stream, and is reported as "file=target" unless it is a .ts file.
            if (target != file && attached == file) {
                stream->setFilename(target);
                stream->setDescription(NameWithoutExtension(target));
                if (aVideofiles && ext != QLatin1String(".ts")) {
                    aVideofiles->append(file + u'=' + target);
                }
                handled = true;
                break;
            }
        }
        if (handled) {
            continue;
        }
        // With no cameras, every matching file is attached; with cameras, the target has to name
        // one of them.
        if (!FCameras.empty()) {
            const bool ofACamera =
                std::any_of(FCameras.begin(), FCameras.end(), [&target](const auto& camera) {
                    // Example: camera index 1 needs "dome2." in the target, so "Match_dome2.mp4"
                    // qualifies and "Match_dome12.mp4" does not.
                    return target.contains(
                        QStringLiteral("dome%1.").arg(camera->CameraIndex() + 1));
                });
            if (!ofACamera) {
                continue;
            }
        }
        if (aVideofiles) {
            // Each reported entry takes the form "found name=target name".
            aVideofiles->append(file + u'=' + target);
        }
        // Description and file name are both the target, and the offset is the recording offset at
        // the moment of the call.
        addVideoStream(target, target, RecordingVideoOffsetInMS());
    }
}

TqelStitchFile* TqelDataset::addStitchFile(const QString& aDescription, const QString& aFilename,
                                           int32_t anOffsetInMS) {
    // The counter is pre-incremented and clearStitchFiles does not reset it, so IDs are not reused
    // after clearing.
    auto file = std::make_unique<TqelStitchFile>(this, ++FLastStitchFileID);
    // Not yet in the list: these tell nobody.
    file->setDescription(aDescription);
    file->setFilename(aFilename);
    file->setOffsetInMS(anOffsetInMS);
    TqelStitchFile* result = FStitchFiles.emplace_back(std::move(file)).get();
    // Listeners are told only after the file is in FStitchFiles.
    NotifyItemAdded(result, itemStitchFile, result->ID());
    return result;
}

void TqelDataset::DeleteStitchFile(int32_t aIndex) {
    // GetStitchFile throws for a bad position, so in that case nothing is notified or erased.
    TqelStitchFile* file = GetStitchFile(aIndex);
    const int32_t id = file->ID();
    NotifyItemDeleting(file, itemStitchFile, id);
    FStitchFiles.erase(FStitchFiles.begin() + aIndex);
    NotifyItemDeleted(itemStitchFile, id);
}

void TqelDataset::clearStitchFiles() {
    // Unlike clearVideoStreams, this keeps the ID counter.
    FStitchFiles.clear();
    NotifyItemsCleared(itemStitchFile);
}

TqelStitchFile* TqelDataset::GetStitchFile(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= StitchFileCount()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Stitch file position %1 is outside the list").arg(anIndex));
    }
    return FStitchFiles[anIndex].get();
}

TqelStitchFile* TqelDataset::GetStitchFileByID(int32_t aID) const {
    for (const auto& file : FStitchFiles) {
        if (file->ID() == aID) {
            return file.get();
        }
    }
    return nullptr;
}

void TqelDataset::notifyStitchFileChanged(TqelStitchFile* aStitchFile) {
    // A notice goes out only for a stitch file this dataset owns; any other pointer, null
    // included, is ignored.
    for (const auto& file : FStitchFiles) {
        if (file.get() == aStitchFile) {
            NotifyItemChanged(aStitchFile, itemStitchFile, aStitchFile->ID());
            return;
        }
    }
}
