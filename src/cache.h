// Name-keyed resource cache: maps file names to loaded sounds or sprite sheets so that each
// file is read once. The cache knows nothing of what it holds; its owner frees the resources.
#pragma once

#include <stdint.h>

// One name/resource pair. The cache owns `name` (its own copy) and the entry; `resource`
// belongs to whoever added it and is handed to the callback of `cache_free`.
struct CacheEntry {
    char *name;
    void *resource;
    CacheEntry *next;
};

enum { CACHE_BUCKETS = 16 };

// A fixed table of 16 singly linked lists; an empty bucket is null. Never resized.
struct Cache {
    CacheEntry *buckets[CACHE_BUCKETS];
};

// Called by `cache_free` for every entry, with the entry's name (valid only during the call)
// and its resource, which the callback owns and frees.
typedef void (*CacheCallback)(const char *name, void *resource);

// A new, empty cache. Never null: running out of memory is fatal.
Cache *cache_new();

// The resource filed under `name` (exact byte comparison), or null when there is none.
void *cache_find(const Cache *cache, const char *name);

// Files `resource` under a copy of `name` at the head of its bucket. Does not look for an existing
// entry of that name: callers call `cache_find` first.
void cache_add(Cache *cache, const char *name, void *resource);

// Visits bucket 0 to 15, each from head to tail, handing every entry to `callback` (may be null),
// then releases names, entries and the table. The cache must not be used afterwards.
void cache_free(Cache *cache, CacheCallback callback);

// The bucket of `name`, 0 to 15: the low four bits of h = h * 65599 + c over its bytes.
unsigned cache_hash(const char *name);
