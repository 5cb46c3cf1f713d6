#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The text as a JSON string literal, quotes included. Valid UTF-8 is kept as it is; a byte
// that is not UTF-8 (file names may hold any bytes) becomes U+FFFD.
std::string JsonQuoted(std::string_view utf8);

// Builds one JSON document, indented by two spaces. The caller pairs begin and end calls
// and gives a key before every member of an object.
class JsonWriter final {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    void stringValue(std::string_view utf8);
    void intValue(std::int64_t value);

    // The document so far, with a final newline once the outermost value is complete.
    const std::string &text() const { return m_text; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline();

    std::string m_text;
    std::vector<bool> m_firstInScope; // one per open object or array
    bool m_afterKey = false;
};

} // namespace cli
