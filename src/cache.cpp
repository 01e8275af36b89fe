/*
 * Keeps name and pointer pairs in chained hash buckets: adding and finding both pick the list
 * through cache_hash, a new entry is linked in only once it is complete, and a failed allocation
 * ends the program.
 */
#include "cache.h"

#include "fatal.h"
#include "reports.h"

#include <cstdlib>
#include <cstring>

unsigned cache_hash(const char *name) {
    uint32_t h = 0;
    // Bytes are read as unsigned, so the bucket does not depend on whether char is signed. The
    // shifts add up to 65599h: "ab" gives 97 * 65599 + 98 = 6363201, whose low four bits pick
    // bucket 1.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        h = *p + (h << 6) + (h << 16) - h;
    return h & (CACHE_BUCKETS - 1);
}

Cache *cache_new() {
    Cache *cache = static_cast<Cache *>(std::calloc(1, sizeof(Cache)));
    if (!cache)
        fatal_oom(REPORT_CACHE, REPORT_CACHE_TABLE);
    return cache;
}

void *cache_find(const Cache *cache, const char *name) {
    for (const CacheEntry *e = cache->buckets[cache_hash(name)]; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return e->resource;
    return NULL;
}

void cache_add(Cache *cache, const char *name, void *resource) {
    CacheEntry *entry = static_cast<CacheEntry *>(std::malloc(sizeof(CacheEntry)));
    if (!entry)
        fatal_oom(REPORT_CACHE, REPORT_CACHE_ENTRY);
    const size_t size = std::strlen(name) + 1;
    entry->name = static_cast<char *>(std::malloc(size));
    if (!entry->name)
        fatal_oom(REPORT_CACHE, REPORT_CACHE_NAME);
    std::memcpy(entry->name, name, size);
    entry->resource = resource;
    CacheEntry **head = &cache->buckets[cache_hash(name)];
    entry->next = *head;
    *head = entry;
}

void cache_free(Cache *cache, CacheCallback callback) {
    for (unsigned b = 0; b < CACHE_BUCKETS; ++b) {
        for (CacheEntry *e = cache->buckets[b]; e;) {
            // The link is read first, because the entry is freed before the loop moves on.
            CacheEntry *next = e->next;
            if (callback)
                callback(e->name, e->resource);
            std::free(e->name);
            std::free(e);
            e = next;
        }
    }
    std::free(cache);
}
