#pragma once

#include <cstdint>

// Told by the tachymeter import after it has stored a new position for a camera of the server
// settings, so that whatever shows that camera's position shows it again. The import finds it on
// its owner (dynamic_cast) and does not own it. Main thread only.
class IqelTachymeterImportCallback {
public:
    virtual ~IqelTachymeterImportCallback() = default;
    // aCameraIndex: the index into the server settings' camera list.
    virtual void CameraPositionChanged(int32_t aCameraIndex) = 0;
};
