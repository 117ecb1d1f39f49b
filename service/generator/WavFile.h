#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// 16-bit mono PCM in a RIFF/WAVE file, the form espeak-ng writes.
struct WavFile
{
    int sampleRate = 0;
    std::vector<std::int16_t> samples;

    bool read(const std::filesystem::path& path, std::string* error);
    bool write(const std::filesystem::path& path, std::string* error) const;
};
