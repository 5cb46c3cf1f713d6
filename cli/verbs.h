#pragma once

#include <string>
#include <vector>

// The verbs of harbrook-cli. Each takes the words after its name and returns the process's
// exit code (cli/cli_common.h). A new verb is a function here, a file cli/verb_NAME.cpp and
// a line in the table of cli/main.cpp.
int VerbShow(const std::vector<std::string> &args);
int VerbAdd(const std::vector<std::string> &args);
int VerbRun(const std::vector<std::string> &args);
int VerbSchedule(const std::vector<std::string> &args);
int VerbPause(const std::vector<std::string> &args);
int VerbReset(const std::vector<std::string> &args);
int VerbDelete(const std::vector<std::string> &args);
