#pragma once

#include <QString>

class TqelZXYField;

namespace qel {

// Field definition files for the fields a ZXY server lists: a default soccer pitch of the listed
// size, moved so that it lies between (0, 0) and (length, width), placed at the listed GPS
// position and rotation. Main thread only (the questions go through Dialogs()).

// The file name for a field's description: the description without the characters a file name
// must not hold, so that the server's text never names a place outside the field folder, and
// ".qfd". Empty when no character is left.
QString ZxyFieldDefinitionName(const QString& aDescription);

// That file name when the file exists in aFieldFolder, else empty.
QString ExistingZxyFieldDefinition(const QString& aFieldFolder, const QString& aDescription);

// Writes the definition of aField into aFieldFolder after the operator's consent to overwriting
// an existing file and to sizes outside the FIFA dimensions. Returns the file name written, empty
// when nothing was written: the operator said no, the description gives no file name or the
// file could not be written (both told through Dialogs()).
QString CreateZxyFieldDefinition(const TqelZXYField& aField, const QString& aFieldFolder);

}  // namespace qel
