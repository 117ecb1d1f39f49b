#pragma once

#include <cstddef>
#include <cstdint>

// The entry point every fuzz target defines: libFuzzer calls it in the fuzzers, the corpus
// replay (ReplayMain.cpp) calls it for every committed input in the ordinary test run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Drops the program's log lines (the parsers log every refusal), once per process.
void silenceLogs();

// Stops the process the way a sanitizer finding does, so that both runners report it.
[[noreturn]] void fuzzFailure(const char* what);
#define FUZZ_ASSERT(condition)                                                                               \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            fuzzFailure(#condition);                                                                         \
    } while (false)
