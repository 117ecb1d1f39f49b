#pragma once

// Switches on the web engine features the pages use and places local storage and the offline
// databases in the data directory. The engine fixes a page group's storage location when its
// first page is created, so this runs before any web view exists; calling it again is harmless.
void configureWebSettings();

// What the web engine may keep of resources that no page shows any more, and at most.
constexpr int kDeadObjectCacheBytes = 2 * 1024 * 1024;
constexpr int kObjectCacheBytes = 8 * 1024 * 1024;

// Bounds what the web engine and the heap keep over a long run: the engine's caches and the
// number of heap arenas. Part of configureWebSettings; apart so that a test can check it alone.
void boundWebMemory();

// Returns what the last article left behind (cached resources, script garbage, freed heap) when
// the next one opens, so that a day of articles costs what one costs.
void releaseUnusedMemory();
