#pragma once

#include <QString>

namespace qel {

class TransponderGridModel;

// The camera-selector input: a transponder's shortcut followed by one camera digit 1 to 6.
// Every grid row whose "Shortcut" equals the shortcut is toggled in that camera's check column
// (a checked row stops being followed, an unchecked one is followed) and becomes the focused
// row. Returns true when the digit was accepted, so that the input is emptied; fewer than two
// characters, another digit or a camera without visible check column leave it as it is.
bool ApplyCameraSelector(TransponderGridModel& aGrid, const QString& aText);

}  // namespace qel
