// The owners of Vulkan objects, with a stand-in destroy function that records its calls: each
// object is destroyed exactly once, by whichever owner holds it last, and a group of owners goes
// in the reverse order of its making.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/VulkanObjects.h"

namespace {

struct Destroyed {
    int* parent;
    int* object;
    bool operator==(const Destroyed&) const = default;
};

std::vector<Destroyed> destroyed;

void destroyStandIn(int* parent, int* object, const VkAllocationCallbacks*) {
    destroyed.push_back({parent, object});
}

using Owner = gpu::Child<int*, int*, destroyStandIn>;

class VulkanObjects : public ::testing::Test {
  protected:
    void SetUp() override { destroyed.clear(); }
    int parent = 0, a = 0, b = 0;
};

TEST_F(VulkanObjects, AnObjectIsDestroyedOnceByItsLastOwner) {
    {
        Owner first(&parent, &a);
        Owner second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &a);

        // Taking another object over destroys the one held before, at once.
        Owner third(&parent, &b);
        third = std::move(second);
        EXPECT_EQ(destroyed, (std::vector<Destroyed>{{&parent, &b}}));
        EXPECT_EQ(third.get(), &a);

        // Moving onto itself keeps the object.
        Owner& same = third;
        third = std::move(same);
        EXPECT_EQ(third.get(), &a);
        EXPECT_EQ(destroyed.size(), 1u);

        third.reset();
        third.reset();
        EXPECT_FALSE(third);
        EXPECT_EQ(destroyed, (std::vector<Destroyed>{{&parent, &b}, {&parent, &a}}));
    }
    // The emptied owners destroy nothing more when they go.
    EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(VulkanObjects, RenewTearsAGroupDownInReverseAndLeavesItEmpty) {
    struct Group {
        Owner madeFirst;
        std::vector<Owner> many;
        Owner madeLast;
    } group;
    int c = 0;
    group.madeFirst = Owner(&parent, &a);
    group.many.emplace_back(&parent, &b);
    group.madeLast = Owner(&parent, &c);
    gpu::renew(group);
    EXPECT_EQ(destroyed, (std::vector<Destroyed>{{&parent, &c}, {&parent, &b}, {&parent, &a}}));
    EXPECT_FALSE(group.madeFirst);
    EXPECT_TRUE(group.many.empty());
    EXPECT_FALSE(group.madeLast);

    // A fresh group can be filled and torn down again.
    group.madeFirst = Owner(&parent, &a);
    gpu::renew(group);
    EXPECT_EQ(destroyed.size(), 4u);
}

} // namespace
