#pragma once

#include <optional>

// The options that answer on the terminal instead of starting the program: --help (-h) and
// --version (-v), looked for before anything needs a display. Returns the exit status
// when one was given, nothing when the program is to start.
std::optional<int> AnswerTerminalOption(int argc, char **argv);
