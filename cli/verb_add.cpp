/*
 * Appends one waiting job to a queue file. VerbAdd parses its words into an AddRequest and checks
 * the save folder before it opens the file, so a wrong command line stops before the queue is
 * touched. The job is then built in memory from the paths, the chosen modes and the queue's own
 * defaults, and reaches the file only through QueueEdit's Save. The confirmation is printed after
 * that save has succeeded.
 */
#include "cli/cli_common.h"
#include "cli/item_paths.h"
#include "cli/verbs.h"

#include <filesystem>
#include <iostream>
#include <optional>

namespace {

constexpr const char *kUsage = "add QUEUE_FILE --save DIR [--resume|--overwrite|--ask] "
                               "[--wait-on-error|--abandon-on-error] PATH...";

using SameFileMode = CDLValue::SameFileMode;
using OnErrorMode = CDLValue::OnErrorMode;

struct AddRequest {
    std::string queuePath;
    std::string saveFolder;
    // Empty means that the command line chose nothing in this group, which applyChoices must tell
    // from an explicit choice.
    std::optional<SameFileMode> sameFile;
    std::optional<OnErrorMode> onError;
    std::vector<std::string> paths;
};

template<typename Mode>
struct ModeOption {
    std::string_view name;
    Mode mode;
};

constexpr ModeOption<SameFileMode> kSameFileOptions[] = {{"--resume", SameFileMode::Resume},
                                                         {"--overwrite", SameFileMode::Overwrite},
                                                         {"--ask", SameFileMode::Ask}};
constexpr ModeOption<OnErrorMode> kErrorOptions[] = {{"--wait-on-error", OnErrorMode::Wait},
                                                     {"--abandon-on-error", OnErrorMode::Abandon}};

// Sets mode from arg when arg is one of the group's options. Returns false when it is not;
// a second, different choice of the same group is reported in conflict.
template<typename Mode, std::size_t N>
bool takeModeOption(const ModeOption<Mode> (&options)[N], const std::string &arg,
                    std::optional<Mode> &mode, bool &conflict)
{
    for (const ModeOption<Mode> &option : options) {
        if (arg != option.name)
            continue;
        // The same option twice is accepted, while --resume followed by --ask sets conflict,
        // because the mode already held differs from the new one.
        conflict = conflict || (mode && *mode != option.mode);
        mode = option.mode;
        return true;
    }
    return false;
}

// Parses the words after "add"; returns an error text, empty on success.
std::string parse(const std::vector<std::string> &args, AddRequest &request)
{
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // After a lone -- each further word is positional, which is how a path such as --old can
        // be added. A word with a single dash counts as a path without it.
        if (optionsEnded || !arg.starts_with("--")) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--save") {
            if (i + 1 == args.size())
                return "--save needs a folder";
            // Steps over the folder, so the loop does not take it for an option or a path; a later
            // --save replaces an earlier one.
            request.saveFolder = args[++i];
        } else if (arg.starts_with("--save=")) {
            request.saveFolder = arg.substr(7);
        } else if (bool conflict = false;
                   takeModeOption(kSameFileOptions, arg, request.sameFile, conflict)) {
            if (conflict)
                return "choose one of --resume, --overwrite, --ask";
        } else if (takeModeOption(kErrorOptions, arg, request.onError, conflict)) {
            if (conflict)
                return "choose one of --wait-on-error, --abandon-on-error";
        } else {
            return "unknown option " + arg;
        }
    }
    if (positional.empty())
        return "no queue file given";
    if (request.saveFolder.empty())
        return "no save folder given (--save DIR)";
    // The first positional word is the queue file and the others are paths, wherever the options
    // stood between them.
    request.queuePath = positional.front();
    request.paths.assign(positional.begin() + 1, positional.end());
    if (request.paths.empty())
        return "no path to add";
    for (const std::string &path : request.paths) {
        if (path.empty())
            return "an empty path";
    }
    return {};
}

// The folder as an absolute path without a trailing slash, or nothing when it is not an
// existing folder.
std::optional<std::string> existingFolder(const std::string &folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    // Normalizing resolves . and .. by text alone and can leave a slash at the end: /data/in/../
    // becomes /data/, which the loop below shortens to /data. The size check there keeps the root
    // folder as /.
    std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
    if (error)
        return std::nullopt;
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return absolute;
}

// A group that the command line does not choose keeps the mode that the defaults give it;
// each group ends with exactly one flag set, so the record is always consistent.
void applyChoices(const AddRequest &request, const CDLValue &defaults, CDLValue &settings)
{
    settings.setSameFileMode(request.sameFile.value_or(defaults.sameFileMode()));
    settings.setOnErrorMode(request.onError.value_or(defaults.onErrorMode()));
}

} // namespace

int VerbAdd(const std::vector<std::string> &args)
{
    AddRequest request;
    if (const std::string error = parse(args, request); !error.empty())
        return cli::UsageError(error, kUsage);
    const std::optional<std::string> saveFolder = existingFolder(request.saveFolder);
    if (!saveFolder)
        return cli::Fail(cli::kExitUsage,
                         "the save folder " + request.saveFolder + " is not an existing folder");

    cli::QueueEdit edit;
    if (const int status = edit.Open(request.queuePath); status != cli::kExitOk)
        return status;
    cli::Queue &queue = edit.queue();

    auto job = std::make_unique<CJob>();
    for (const std::string &path : request.paths)
        job->m_listItems.push_back(cli::ItemFromArgument(path));
    // parse has refused an empty path list, so front() has an item; the first one alone decides
    // the job's computer.
    job->SetComputer(cli::ComputerFromPath(job->m_listItems.front()));
    job->m_settings.m_strSaveFolder = *saveFolder;
    applyChoices(request, queue.options.defaultSettings, job->m_settings);
    job->setState(JS_WAITING);
    queue.jobs.push_back(std::move(job));

    if (const int status = edit.Save(); status != cli::kExitOk)
        return status;
    // The new job went to the end, so the queue's size is also its row number counted from 1.
    std::cout << "job " << queue.jobs.size() << " added to " << request.queuePath << '\n';
    return cli::kExitOk;
}
