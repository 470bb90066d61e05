/*
 * Tests ObjectPool: Make constructs objects in places owned by the pool, resetting a Pool::Pointer
 * destroys the object and frees its place for a later Make, and Adopt wraps a heap object that is
 * deleted normally instead. The pool is built on a recursive mutex the caller owns. Counted keeps
 * a shared tally of live objects, so each check can see that construction and destruction happened
 * exactly once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/object_pool.h"

namespace {

// Counts the living ones; a negative value is refused by the constructor.
struct Counted {
    // Living is incremented only after the check, so a refused construction never counts.
    Counted(int aValue, int& aLiving) : Value(aValue), Living(aLiving) {
        if (aValue < 0) {
            throw std::runtime_error("refused");
        }
        ++Living;
    }
    ~Counted() { --Living; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    int Value;
    int& Living;
    // Enlarges each object beyond its two members.
    char Filler[52] = {};
};

using Pool = qel::ObjectPool<Counted>;

}  // namespace

TEST(ObjectPool, ObjectsFreedInAnyOrderLeaveTheirPlacesToNewOnesAndTheRestIntact) {
    std::recursive_mutex lock;
    // The pool holds a reference to lock, which is declared first so it is destroyed after the
    // pool.
    Pool pool(lock);
    int living = 0;
    // Several chunks' worth.
    std::vector<Pool::Pointer> objects;
    for (int i = 0; i < 3000; ++i) {
        objects.push_back(pool.Make(i, living));
    }
    EXPECT_EQ(living, 3000);

    std::set<const Counted*> freed;
    // Every third object is freed, indices 0, 3, ..., 2997, leaving 1000 places.
    for (size_t i = 0; i < objects.size(); i += 3) {
        freed.insert(objects[i].get());
        objects[i].reset();
    }
    // If this failed Make kept a freed place, only 999 would be left and one of the 1000 refills
    // below would land elsewhere.
    EXPECT_THROW(pool.Make(-1, living), std::runtime_error);
    for (size_t i = 0; i < objects.size(); i += 3) {
        objects[i] = pool.Make(10000 + static_cast<int>(i), living);
        EXPECT_EQ(freed.count(objects[i].get()), 1u) << "a freed place is taken again";
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        // Refilled indices carry 10000 + i, so index 3 holds 10003, while every other index keeps
        // its own value.
        EXPECT_EQ(objects[i]->Value, static_cast<int>(i % 3 == 0 ? 10000 + i : i));
    }
    EXPECT_EQ(living, 3000);

    // Emptied, the pool starts afresh.
    objects.clear();
    // Clearing the vector releases every pointer, and with it every object.
    EXPECT_EQ(living, 0);
    for (int i = 0; i < 10; ++i) {
        objects.push_back(pool.Make(i, living));
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(objects[static_cast<size_t>(i)]->Value, i);
    }
    objects.clear();
    EXPECT_EQ(living, 0);
}

// An adopted object is deleted, not given to a pool: the pool's own objects are untouched.
TEST(ObjectPool, AnAdoptedObjectIsDeletedBesideThePooledOnes) {
    std::recursive_mutex lock;
    Pool pool(lock);
    int living = 0;
    Pool::Pointer pooled = pool.Make(1, living);
    // The object is built by make_unique outside the pool, and Adopt takes over ownership.
    Pool::Pointer adopted = Pool::Adopt(std::make_unique<Counted>(2, living));
    EXPECT_EQ(living, 2);
    adopted.reset();
    // Only the adopted object is gone; the pooled one still holds its value.
    EXPECT_EQ(living, 1);
    EXPECT_EQ(pooled->Value, 1);
    pooled.reset();
    EXPECT_EQ(living, 0);
}
