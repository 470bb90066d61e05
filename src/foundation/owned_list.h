#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/exception.h"

namespace qel {

// A list that owns its items, addressed by a checked 32-bit index: an index outside the list
// raises EArgumentOutOfRangeException naming aWhat, as the lists of the published objects do.
template <typename T>
class OwnedList {
public:
    explicit OwnedList(const char* aWhat) : FWhat(aWhat) {}
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

    T& At(int32_t anIndex) { return *FItems[CheckedIndex(anIndex)]; }
    const T& At(int32_t anIndex) const { return *FItems[CheckedIndex(anIndex)]; }

    // Appends anItem and returns it.
    T& Add(std::unique_ptr<T> anItem) {
        FItems.push_back(std::move(anItem));
        return *FItems.back();
    }
    void RemoveAt(int32_t anIndex) {
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(anIndex)));
    }
    void Clear() { FItems.clear(); }

    // Items in list order.
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    size_t CheckedIndex(int32_t anIndex) const {
        if (anIndex < 0 || anIndex >= Count()) {
            throw EArgumentOutOfRangeException(QStringLiteral("%1 index %2 is outside 0 to %3")
                                                   .arg(QLatin1String(FWhat))
                                                   .arg(anIndex)
                                                   .arg(Count() - 1));
        }
        return static_cast<size_t>(anIndex);
    }

    const char* FWhat;
    std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace qel
