/*
 * Answers the help and version options on standard output; a single pass over the arguments
 * decides whether the program ends here or starts.
 */
#include "app/command_line.h"

#include "harbrook_version.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char *kUsage = "usage: harbrook [QUEUE_FILE]\n"
                               "\n"
                               "Pulls files and folder trees from shared folders into local "
                               "folders, one queued job at a time.\n"
                               "\n"
                               "  QUEUE_FILE     work on this queue file for this run instead "
                               "of the stored one\n"
                               "  -h, --help     show this help and end\n"
                               "  -v, --version  show the version and end\n";

} // namespace

std::optional<int> AnswerTerminalOption(int argc, char **argv)
{
    // Starts at 1 because argv[0] is the program name. The first match wins: "-v --help" prints
    // only the version. Other arguments, queue files included, are passed over.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version" || argument == "-v") {
            std::printf("harbrook %s\n", HARBROOK_VERSION);
            return 0;
        }
    }
    // Differs from status 0: main tests whether a value is present, not its size.
    return std::nullopt;
}
