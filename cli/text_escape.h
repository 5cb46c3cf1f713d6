#pragma once

#include <string>
#include <string_view>

namespace cli {

// A text for one line of the tool's text output: control characters (a newline in a file
// name could forge whole lines) become \n, \r, \t or \xHH; every other byte stays as it is.
std::string EscapedForLine(std::string_view text);

// The bytes of a text as lowercase hex, for scripts that need a name exactly (JSON output
// can carry only valid UTF-8).
std::string HexBytes(std::string_view bytes);

} // namespace cli
