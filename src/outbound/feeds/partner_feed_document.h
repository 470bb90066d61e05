#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

#include "platform/date_time.h"

class TqeldbPosition;

namespace qel {

// How a partner wants the "id" of an entry: the transponder id as a number, or the vest id as
// a string.
enum class FeedIdForm : uint8_t { TransponderNumber, VestText };

// The date-time as the feeds send it: "2020-08-14T13:05:09.042".
QString FeedNTPText(TDateTime aValue);

// Appends the JSON object of one step to the pending lines of a batch (which start with "["):
// the separator line "," when the batch already holds an object, then the lines of the object
// with one line per live summary, in the given order. An entry's line holds CR LF breaks of its
// own. Texts are JSON strings; numbers use "." whatever the locale.
void AppendFeedObject(QStringList& aPending, int32_t aTimeMS, TDateTime aNTPTime,
                      std::span<const TqeldbPosition> aSummaries, FeedIdForm anIdForm);

// The pending lines as one text, joined by CR LF.
QString FeedBatchText(const QStringList& aPending);
// The lines as a file holds them: each followed by CR LF.
QString FeedFileText(const QStringList& aLines);

}  // namespace qel
