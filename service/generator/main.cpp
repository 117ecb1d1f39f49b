/*
 * Reads option and value pairs into BuildSettings, runs ContentBuilder::build, and exits with 0 on
 * success, 1 when the build fails and 2 on a usage error.
 */
#include "ContentBuilder.h"

#include <cstdlib>
#include <iostream>
#include <string>

// miravela-content-generator --sources DIR --site DIR --output DIR --work DIR
//                            [--espeak PATH] [--ffmpeg PATH] [--font FILE] [--jobs N]
int main(int argc, char** argv)
{
    BuildSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Every option takes the next argument as its value, so an option in last place is a usage
        // error; if an option is repeated, its last value wins.
        if (i + 1 >= argc) {
            std::cerr << "miravela-content-generator: " << option << " needs a value" << std::endl;
            return 2;
        }
        const std::string value = argv[++i];
        // For --jobs, strtoul gives 0 when the value has no leading digits.
        if (option == "--sources")
            settings.sources = value;
        else if (option == "--site")
            settings.site = value;
        else if (option == "--output")
            settings.output = value;
        else if (option == "--work")
            settings.work = value;
        else if (option == "--espeak")
            settings.espeak = value;
        else if (option == "--ffmpeg")
            settings.ffmpeg = value;
        else if (option == "--font")
            settings.fontFile = value;
        else if (option == "--jobs")
            settings.jobs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else {
            std::cerr << "miravela-content-generator: unknown option " << option << std::endl;
            return 2;
        }
    }
    // Only these four are required; the tool paths, the font and the job count keep whatever
    // BuildSettings starts with when they are left out.
    if (settings.sources.empty() || settings.site.empty() || settings.output.empty() ||
        settings.work.empty()) {
        std::cerr << "miravela-content-generator: --sources, --site, --output and --work are required"
                  << std::endl;
        return 2;
    }
    std::string error;
    ContentBuilder builder(settings);
    if (!builder.build(&error)) {
        std::cerr << "miravela-content-generator: " << error << std::endl;
        return 1;
    }
    std::cout << "miravela-content-generator: content written to " << settings.output.string() << std::endl;
    return 0;
}
