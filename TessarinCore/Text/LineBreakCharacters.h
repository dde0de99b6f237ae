#pragma once

// The characters that end a line: line feed, carriage return, vertical tab, form feed, next line,
// and the line and paragraph separators.
namespace tessarin {

constexpr bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace tessarin
