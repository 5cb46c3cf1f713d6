/*
 * Prints a queue file as text or JSON without changing it. VerbShow reads the file into a Queue
 * and hands it to queueText or queueJson, which each build the whole output as one string before
 * anything is printed. Both give the state and flags as plain numbers, even a state out of range.
 * The text form escapes paths and names to keep them on their line, and the JSON form adds their
 * bytes in hex. A malformed file still prints the part that was read, followed by the error.
 */
#include "cli/cli_common.h"
#include "cli/json_writer.h"
#include "cli/text_escape.h"
#include "cli/verbs.h"

#include <iostream>
#include <sstream>

namespace {

constexpr const char *kUsage = "show QUEUE_FILE [--json]";

const char *stateName(std::int32_t state)
{
    static constexpr const char *kNames[] = {"waiting",  "running",  "paused", "failed",
                                             "retrying", "requeued", "done"};
    // Takes a plain number rather than a JobState, so values outside the table must be caught
    // before indexing: 6 is done, while 7 and -1 are unknown.
    if (state < 0 || state >= static_cast<std::int32_t>(std::size(kNames)))
        return "unknown";
    return kNames[state];
}

void writeSettingsJson(cli::JsonWriter &json, const CDLValue &settings)
{
    json.beginObject();
    json.key("saveFolder");
    json.stringValue(settings.m_strSaveFolder);
    json.key("saveFolderBytes");
    json.stringValue(cli::HexBytes(settings.m_strSaveFolder));
    // The flags are written one by one, not as a single mode, so a record with two or none of a
    // group set stays visible.
    const std::pair<const char *, std::int32_t> flags[] = {
        {"overwrite", settings.m_bOverwrite},
        {"ask", settings.m_bAsk},
        {"resume", settings.m_bResume},
        {"waitOnError", settings.m_bWaitOnError},
        {"abandonOnError", settings.m_bAbandonOnError},
    };
    for (const auto &[name, value] : flags) {
        json.key(name);
        json.intValue(value);
    }
    json.endObject();
}

std::string queueJson(const cli::Queue &queue)
{
    cli::JsonWriter json;
    json.beginObject();
    json.key("jobs");
    json.beginArray();
    for (const auto &job : queue.jobs) {
        json.beginObject();
        json.key("state");
        json.intValue(job->m_nState);
        json.key("computer");
        json.stringValue(job->m_strComputer);
        json.key("computerBytes");
        json.stringValue(cli::HexBytes(job->m_strComputer));
        json.key("askSameFile");
        json.intValue(job->m_bAskSameFile);
        json.key("reserved");
        json.intValue(job->m_nReserved);
        json.key("settings");
        writeSettingsJson(json, job->m_settings);
        json.key("items");
        json.beginArray();
        for (const std::string &item : job->m_listItems)
            json.stringValue(item);
        json.endArray();
        // Invalid UTF-8 is shown as U+FFFD above; these give every path exactly.
        json.key("itemBytes");
        json.beginArray();
        for (const std::string &item : job->m_listItems)
            json.stringValue(cli::HexBytes(item));
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("defaultSettings");
    writeSettingsJson(json, queue.options.defaultSettings);
    json.key("autoShutdown");
    json.intValue(queue.options.autoShutdown);
    json.key("dropWindow");
    json.intValue(queue.options.dropWindow);
    json.endObject();
    return json.text();
}

void writeSettingsText(std::ostream &out, const CDLValue &settings)
{
    out << "  saveFolder: " << cli::EscapedForLine(settings.m_strSaveFolder) << '\n'
        << "  overwrite: " << settings.m_bOverwrite << '\n'
        << "  ask: " << settings.m_bAsk << '\n'
        << "  resume: " << settings.m_bResume << '\n'
        << "  waitOnError: " << settings.m_bWaitOnError << '\n'
        << "  abandonOnError: " << settings.m_bAbandonOnError << '\n';
}

std::string queueText(const cli::Queue &queue)
{
    std::ostringstream out;
    out << "jobs: " << queue.jobs.size() << '\n';
    for (std::size_t i = 0; i < queue.jobs.size(); ++i) {
        const CJob &job = *queue.jobs[i];
        // Rows count from 1 here, matching the row argument of schedule, pause, reset and delete.
        out << "job " << i + 1 << '\n'
            << "  state: " << job.m_nState << " (" << stateName(job.m_nState) << ")\n"
            << "  computer: " << cli::EscapedForLine(job.m_strComputer) << '\n';
        writeSettingsText(out, job.m_settings);
        out << "  askSameFile: " << job.m_bAskSameFile << '\n'
            << "  reserved: " << job.m_nReserved << '\n'
            << "  items: " << job.m_listItems.size() << '\n';
        // Each item takes exactly one line, since a newline in its name is escaped, so the count
        // above tells a reader how many lines follow.
        for (const std::string &item : job.m_listItems)
            out << "    " << cli::EscapedForLine(item) << '\n';
    }
    out << "defaultSettings\n";
    writeSettingsText(out, queue.options.defaultSettings);
    // int{} makes the value print as a number even when its type is as small as a character, and
    // does not compile if the conversion would narrow.
    out << "autoShutdown: " << int{queue.options.autoShutdown} << '\n'
        << "dropWindow: " << int{queue.options.dropWindow} << '\n';
    return out.str();
}

} // namespace

int VerbShow(const std::vector<std::string> &args)
{
    std::string path;
    bool asJson = false;
    for (const std::string &arg : args) {
        if (arg == "--json")
            asJson = true;
        else if (arg.starts_with("--"))
            return cli::UsageError("unknown option " + arg, kUsage);
        else if (path.empty())
            path = arg;
        else
            return cli::UsageError("more than one queue file", kUsage);
    }
    if (path.empty())
        return cli::UsageError("no queue file given", kUsage);

    // Only reads: a malformed file is shown as far as it goes and left where it is.
    cli::Queue queue;
    std::string formatDetail;
    const int status = cli::ReadQueue(path, queue, formatDetail);
    // Nothing is listed on a failure; a malformed file goes on, because queue then holds what was
    // read before the fault.
    if (status == cli::kExitFailure)
        return status;
    // Flushed here so that the partial listing is out before FailMalformed runs.
    std::cout << (asJson ? queueJson(queue) : queueText(queue)) << std::flush;
    if (status == cli::kExitMalformed)
        return cli::FailMalformed(path, formatDetail);
    return cli::kExitOk;
}
