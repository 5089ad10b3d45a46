/*
 * Pins down when two pictures count as one. findOrAdd answers the index of a match, or appends and
 * answers the new index; whether bytes are compared depends on the picture having a name.
 */
#include "writer/PictureStore.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(PictureStore, NamedPictureMatchesOnNameAndLengthOnly) {
    PictureStore store;
    EXPECT_EQ(store.findOrAdd("p", "abcd", 4), 0u);
    EXPECT_EQ(store.findOrAdd("p", "wxyz", 4), 0u) << "data of a named picture is not compared";
    EXPECT_EQ(store.findOrAdd("p", "abc", 3), 1u) << "another length is another picture";
    EXPECT_EQ(store.findOrAdd("q", "abcd", 4), 2u);
    ASSERT_EQ(store.count(), 3u);
    EXPECT_EQ(store.name(1), "p");
    EXPECT_EQ(store.dataLength(0), 4u);
    // The first data stays: the match with "wxyz" didn't replace it.
    EXPECT_EQ(std::string(store.data(0).begin(), store.data(0).end()), "abcd");
}

TEST(PictureStore, UnnamedPicturesMatchOnBytes) {
    PictureStore store;
    EXPECT_EQ(store.findOrAdd("", "abcd", 4), 0u);
    // A null name counts as unnamed, like an empty one.
    EXPECT_EQ(store.findOrAdd(nullptr, "abcd", 4), 0u);
    EXPECT_EQ(store.findOrAdd("", "abce", 4), 1u);
    EXPECT_EQ(store.findOrAdd("", nullptr, 0), 2u);
    EXPECT_EQ(store.findOrAdd("", "", 0), 2u);
    size_t index = 99;
    EXPECT_FALSE(store.find("", "zzzz", 4, index));
    // A miss leaves the caller's index untouched.
    EXPECT_EQ(index, 99u);
}

TEST(PictureStore, LaterEntryWins) {
    PictureStore store;
    store.findOrAdd("p", "ab", 2);
    store.findOrAdd("p", "abc", 3);
    size_t index = 99;
    ASSERT_TRUE(store.findByName("p", index));
    EXPECT_EQ(index, 1u);
    // Length 2 rules out the later entry, so the earlier one is found, although "xy" differs from
    // its "ab".
    ASSERT_TRUE(store.find("p", "xy", 2, index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(store.findByName("x", index));
    EXPECT_FALSE(store.findByName(nullptr, index));
}

}  // namespace
}  // namespace vel
