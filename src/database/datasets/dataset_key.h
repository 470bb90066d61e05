#pragma once

#include <cstdint>

// What a DATASETS row needs of the tracking dataset it mirrors: the dataset's database key.
// Implemented by the data model; the row only points at it.
class IqeldbDatasetKey {
public:
    virtual ~IqeldbDatasetKey() = default;
    virtual int32_t GetDBDtsID() = 0;
    virtual void SetDBDtsID(int32_t Value) = 0;
};
