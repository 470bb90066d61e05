#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace qel {

// For vectors of plain records that a read fills whole: resize leaves the new elements as they
// are instead of clearing them first (the read writes every byte). Elements made from a value
// are made as usual.
template <class T>
class UninitializedAllocator : public std::allocator<T> {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };

    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* aPlace, Args&&... anArgs) {
        ::new (static_cast<void*>(aPlace)) U(std::forward<Args>(anArgs)...);
    }
};

}  // namespace qel
