/*
 * Builds indented JSON text by appending to one string. Keys, values and opening brackets all pass
 * through beforeValue, which places commas and line breaks from two pieces of state: a stack with
 * one "still empty" flag per open scope, and a flag saying that a key was just written. Strings go
 * through JsonQuoted, which works on UTF-16 units to tell proper surrogate pairs from stray ones.
 */
#include "cli/json_writer.h"

#include "core/codepage.h"

namespace cli {

namespace {

void appendEscapedUnit(std::string &out, char16_t unit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (unit) {
    case u'"':
        out += "\\\"";
        return;
    case u'\\':
        out += "\\\\";
        return;
    case u'\n':
        out += "\\n";
        return;
    case u'\r':
        out += "\\r";
        return;
    case u'\t':
        out += "\\t";
        return;
    case u'\b':
        out += "\\b";
        return;
    case u'\f':
        out += "\\f";
        return;
    default:
        out += "\\u00";
        out += kHex[(unit >> 4) & 0xF];
        out += kHex[unit & 0xF];
    }
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string JsonQuoted(std::string_view utf8)
{
    const std::u16string units = codepage::Utf8ToUtf16(utf8);
    std::string out = "\"";
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit < 0x20 || unit == u'"' || unit == u'\\') {
            appendEscapedUnit(out, unit);
        } else if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // Both halves are converted together, since neither is a character alone: D83D DE00
            // gives the four UTF-8 bytes of U+1F600. The extra increment skips the low half.
            out += codepage::Utf16ToUtf8(std::u16string_view(&units[i], 2));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out += "\xEF\xBF\xBD"; // a byte that was not UTF-8
        } else {
            out += codepage::Utf16ToUtf8(std::u16string_view(&unit, 1));
        }
    }
    out += '"';
    return out;
}

void JsonWriter::newline()
{
    m_text += '\n';
    m_text.append(2 * m_firstInScope.size(), ' ');
}

void JsonWriter::beforeValue()
{
    // The key has already placed the comma and indentation, so its value follows on the same line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_firstInScope.empty())
        return;
    if (!m_firstInScope.back())
        m_text += ',';
    m_firstInScope.back() = false;
    newline();
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    m_text += JsonQuoted(name);
    m_text += ": ";
    m_afterKey = true;
}

void JsonWriter::open(char bracket)
{
    beforeValue();
    m_text += bracket;
    m_firstInScope.push_back(true);
}

void JsonWriter::close(char bracket)
{
    // Needs an open scope, as back() on an empty vector is undefined.
    const bool empty = m_firstInScope.back();
    m_firstInScope.pop_back();
    // Runs after the pop, so the bracket lines up with the line that opened the scope. An empty
    // scope skips it and stays together as {} or [].
    if (!empty)
        newline();
    m_text += bracket;
    if (m_firstInScope.empty())
        m_text += '\n';
}

void JsonWriter::stringValue(std::string_view utf8)
{
    beforeValue();
    m_text += JsonQuoted(utf8);
}

void JsonWriter::intValue(std::int64_t value)
{
    beforeValue();
    m_text += std::to_string(value);
}

} // namespace cli
