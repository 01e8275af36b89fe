/*
 * Checks a table from names to resources, both through its calls and by looking into its bucket
 * array. The cases fix which bucket a name falls in, that a lookup needs the exact name, that a
 * new entry goes to the head of its bucket's list, and that freeing goes through the buckets by
 * index and each list from its head. Tests of the freeing order pass record to cache_free and
 * compare the shared visited list afterwards, so they clear it first.
 */
#include "cache.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What a cache_free callback saw, in order; resources here are small integers cast to pointers.
std::vector<std::pair<std::string, intptr_t>> visited;

// Copies the name into a std::string, because the key belongs to the cache and goes with it, while
// the list is compared after cache_free has returned.
void record(const char *name, void *resource) {
    visited.emplace_back(name, reinterpret_cast<intptr_t>(resource));
}

// The pointer stands for a number and must not be followed; record casts it back to the same
// number.
void *res(intptr_t n) {
    return reinterpret_cast<void *>(n);
}

TEST(CacheHash, WorkedValuesAndBuckets) {
    // Later tests rely on these values: data/numbers.png and data/g4.wav share bucket 0, which
    // gives them a list of two.
    const std::pair<const char *, unsigned> cases[] = {
        {"", 0},
        {"a", 1},
        {"data/lights.png", 13},
        {"data/numbers.png", 0},
        {"data/a3.wav", 5},
        {"data/g4.wav", 0},
        {"data/d4.wav", 3},
        {"data/a4.wav", 6},
        {"data/gameover.wav", 9},
        // bytes above 127 count as 0..255, not as negative chars: 0xFF -> h = 255, bucket 15
        {"\xff", 15},
    };
    for (const auto &[name, bucket] : cases)
        EXPECT_EQ(cache_hash(name), bucket) << name;
}

TEST(Cache, FindOnEmptyCacheAndUnknownNames) {
    Cache *cache = cache_new();
    for (const char *name : {"", "a", "data/g4.wav"})
        EXPECT_EQ(cache_find(cache, name), nullptr) << name;
    // The failed lookups above must not have left an entry behind.
    for (CacheEntry *head : cache->buckets)
        EXPECT_EQ(head, nullptr);
    cache_add(cache, "data/g4.wav", res(1));
    EXPECT_EQ(cache_find(cache, "data/G4.wav"), nullptr);
    EXPECT_EQ(cache_find(cache, "data/g4.wa"), nullptr);
    cache_free(cache, nullptr);
}

TEST(Cache, SameBucketNewestFirstAndEachFoundByName) {
    Cache *cache = cache_new();
    // An array, not a literal, so that it can be overwritten after the add.
    char name[] = "data/numbers.png";
    cache_add(cache, name, res(1));
    cache_add(cache, "data/g4.wav", res(2));
    // The cache keeps its own copy of the key.
    name[0] = 'X';
    EXPECT_EQ(cache_find(cache, "data/numbers.png"), res(1));
    EXPECT_EQ(cache_find(cache, "data/g4.wav"), res(2));
    ASSERT_NE(cache->buckets[0], nullptr);
    EXPECT_STREQ(cache->buckets[0]->name, "data/g4.wav");
    ASSERT_NE(cache->buckets[0]->next, nullptr);
    EXPECT_STREQ(cache->buckets[0]->next->name, "data/numbers.png");
    EXPECT_EQ(cache->buckets[0]->next->next, nullptr);
    cache_free(cache, nullptr);
}

TEST(Cache, FreeVisitsBucketsInOrderWithTheGamesNames) {
    visited.clear();
    Cache *sounds = cache_new();
    const char *names[] = {"data/g4.wav", "data/a3.wav", "data/d4.wav", "data/a4.wav",
                           "data/gameover.wav"};
    // The first resource is res(0), a null pointer; its entry must reach the callback all the
    // same.
    for (intptr_t i = 0; i < 5; ++i)
        cache_add(sounds, names[i], res(i));
    cache_free(sounds, record);
    // Buckets 0, 3, 5, 6 and 9 in turn: d4 comes before a3 although a3 was added first.
    const std::vector<std::pair<std::string, intptr_t>> sound_order = {{"data/g4.wav", 0},
                                                                       {"data/d4.wav", 2},
                                                                       {"data/a3.wav", 1},
                                                                       {"data/a4.wav", 3},
                                                                       {"data/gameover.wav", 4}};
    EXPECT_EQ(visited, sound_order);

    visited.clear();
    Cache *sheets = cache_new();
    cache_add(sheets, "data/lights.png", res(7));
    cache_add(sheets, "data/numbers.png", res(8));
    cache_free(sheets, record);
    // lights was added first but lies in bucket 13, after numbers in bucket 0.
    const std::vector<std::pair<std::string, intptr_t>> sheet_order = {{"data/numbers.png", 8},
                                                                       {"data/lights.png", 7}};
    EXPECT_EQ(visited, sheet_order);
}

// A second add under the same name replaces nothing: the newer entry hides the older from
// cache_find, and freeing hands over both.
TEST(Cache, DuplicateNameFindsNewerAndFreesBothNewerFirst) {
    visited.clear();
    Cache *cache = cache_new();
    cache_add(cache, "data/a4.wav", res(1));
    cache_add(cache, "data/a4.wav", res(2));
    EXPECT_EQ(cache_find(cache, "data/a4.wav"), res(2));
    cache_free(cache, record);
    const std::vector<std::pair<std::string, intptr_t>> expected = {{"data/a4.wav", 2},
                                                                    {"data/a4.wav", 1}};
    EXPECT_EQ(visited, expected);
}

TEST(Cache, CaseMattersAndNullCallbackLeavesResources) {
    Cache *cache = cache_new();
    // The address of a local: a cache that tried to free this resource would be releasing stack
    // memory.
    int left_alone = 42;
    cache_add(cache, "Data/A.png", &left_alone);
    cache_add(cache, "data/a.png", res(3));
    EXPECT_EQ(cache_find(cache, "Data/A.png"), &left_alone);
    EXPECT_EQ(cache_find(cache, "data/a.png"), res(3));
    // Only the cache's own memory is released (the sanitizer build checks for leaks and misuse).
    cache_free(cache, nullptr);
    EXPECT_EQ(left_alone, 42);
}

} // namespace
