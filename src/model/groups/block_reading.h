#pragma once

#include <cstdint>

#include "platform/binary_stream.h"

namespace qel {

// A count of blocks of at least aBlockSize bytes each: a negative one, or more than the bytes
// left can hold, raises EReadError before anything is made.
inline int32_t ReadBlockCount(BinaryReader& aStream, qint64 aBlockSize) {
    const int32_t count = aStream.readI32();
    aStream.checkCount(count, aBlockSize);
    return count;
}

}  // namespace qel
