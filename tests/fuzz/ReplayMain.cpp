// Feeds every file of the committed corpus (the seeds and every input a fuzzer ever found
// a fault with) to the target's entry point, so the ordinary test run replays them.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i)
        folders.emplace_back(argv[i]);
    if (folders.empty())
        folders.emplace_back(MIRAVELA_FUZZ_CORPUS);

    std::vector<std::filesystem::path> inputs;
    for (const auto& folder : folders) {
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "no corpus folder %s\n", folder.c_str());
            return 1;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
