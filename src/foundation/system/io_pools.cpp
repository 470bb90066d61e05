#include "cameras/drivers/camera_io_pool.h"

#include <QThreadPool>

namespace qel {

namespace {

// A few cameras each with a position query, a configuration read and a lane of commands.
constexpr int kCameraIoThreads = 8;

}  // namespace

QThreadPool& CameraIoPool() {
    static QThreadPool* const pool = [] {
        // Never freed: tasks of cameras freed at exit may still end in it.
        auto* made = new QThreadPool();
        made->setMaxThreadCount(kCameraIoThreads);
        return made;
    }();
    return *pool;
}

}  // namespace qel
