#include "foundation/system/io_pools.h"

#include <QThreadPool>

namespace qel {

namespace {

// A few cameras each with a position query, a configuration read and a lane of commands.
constexpr int kCameraIoThreads = 8;
constexpr int kPartnerIoThreads = 4;

// Never freed: tasks of peers freed at exit may still end in it.
QThreadPool* MakePool(int aMaxThreads) {
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(aMaxThreads);
    return pool;
}

}  // namespace

QThreadPool& CameraIoPool() {
    static QThreadPool* const pool = MakePool(kCameraIoThreads);
    return *pool;
}

QThreadPool& PartnerIoPool() {
    static QThreadPool* const pool = MakePool(kPartnerIoThreads);
    return *pool;
}

}  // namespace qel
