// harbrook-cli: the queue file and the engine without a window.
#include "cli/cli_common.h"
#include "cli/verbs.h"
#include "harbrook_version.h"

#include <iostream>
#include <string_view>

namespace {

struct Verb {
    std::string_view name;
    // Gets only the words after the verb; its return value becomes the exit code of the process.
    int (*run)(const std::vector<std::string> &args);
    std::string_view usage;
};

// Dispatch and the help text both read this table, so a verb added here is callable and listed at
// once. The usage strings omit the program name, which printUsage puts in front.
constexpr Verb kVerbs[] = {
    {"show", VerbShow, "show QUEUE_FILE [--json]"},
    {"add", VerbAdd,
     "add QUEUE_FILE --save DIR [--resume|--overwrite|--ask] "
     "[--wait-on-error|--abandon-on-error] PATH..."},
    {"run", VerbRun,
     "run QUEUE_FILE [--answer resume|overwrite|cancel] [--credentials FILE] [--json]"},
    {"schedule", VerbSchedule, "schedule QUEUE_FILE N"},
    {"pause", VerbPause, "pause QUEUE_FILE N"},
    {"reset", VerbReset, "reset QUEUE_FILE N"},
    {"delete", VerbDelete, "delete QUEUE_FILE N"},
};

void printUsage(std::ostream &out)
{
    out << "usage:\n";
    for (const Verb &verb : kVerbs)
        out << "  harbrook-cli " << verb.usage << '\n';
    out << "  harbrook-cli --version\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return cli::Fail(cli::kExitUsage, "no verb given (see harbrook-cli help)");
    const std::string_view name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(std::cout);
        return cli::kExitOk;
    }
    if (name == "--version" || name == "-v") {
        // The version is joined by literal concatenation, so the macro must expand to a string
        // literal.
        std::cout << "harbrook-cli " HARBROOK_VERSION "\n";
        return cli::kExitOk;
    }
    for (const Verb &verb : kVerbs) {
        if (verb.name == name)
            return verb.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    return cli::Fail(cli::kExitUsage,
                     "unknown verb " + std::string(name) + " (see harbrook-cli help)");
}
