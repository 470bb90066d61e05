#pragma once

#include <QString>
#include <QUuid>

#include "platform/binary_stream.h"

namespace qel {

// The registry text form of a GUID: braces and upper-case hexadecimal groups 8-4-4-4-12,
// 38 characters.
QString GuidToString(const QUuid& aGuid);

// Reads exactly that form (hexadecimal digits in either case). Any other text raises
// EConvertError; it never turns into the null GUID silently.
QUuid StringToGuid(const QString& aText);

// A random (version 4) GUID, as QUuid::createUuid() makes it, drawn from the program's securely
// seeded generator instead of the system's entropy source: loading a file draws thousands.
QUuid NewGuid();

// The 16-byte form, as the GUID lies in memory: a 32-bit, two 16-bit words (little-endian) and
// eight bytes.
void WriteGuidBytes(BinaryWriter& aStream, const QUuid& aGuid);
QUuid ReadGuidBytes(BinaryReader& aStream);

}  // namespace qel
