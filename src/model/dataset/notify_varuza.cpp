#include "model/dataset/notify_varuza.h"

#include "platform/exception.h"

TNotifyVaruza::TNotifyVaruza() = default;

TNotifyVaruza::~TNotifyVaruza() = default;

std::weak_ptr<void> TNotifyVaruza::AliveToken() const {
    std::call_once(FAliveTokenMade, [this] { FAliveToken = std::make_shared<char>(0); });
    return FAliveToken;
}

void TNotifyVaruza::BeginUpdate() {
    if (FUpdateCount.fetch_add(1) == 0) {
        FChanged = false;
    }
}

void TNotifyVaruza::EndUpdate() {
    qel::Assert(FUpdateCount.load() > 0, QStringLiteral("EndUpdate without BeginUpdate"));
    if (FUpdateCount.fetch_sub(1) == 1) {
        setChanged(FChanged.load());
    }
}

void TNotifyVaruza::setChanged(bool aValue) {
    FChanged = aValue;
}

void TNotifyVaruza::setInitialized(bool aValue) {
    // Plain stores, not the exchanges of the default order: every loaded object passes here, and
    // no reader orders one flag against the other.
    FInitialized.store(aValue, std::memory_order_release);
    if (aValue) {
        FChanged.store(false, std::memory_order_release);
    }
}
