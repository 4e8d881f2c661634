#pragma once

#include <QLatin1StringView>

#include <charconv>

namespace corvane::l10n {

// A count as plain ASCII digits (a minus sign for a negative one), whatever
// the language: no grouping, no native digits. Lives on the stack so that a
// text with values allocates only the finished text; use view() within the
// expression that builds it.
class AsciiDigits {
public:
    explicit AsciiDigits(int value)
    {
        const auto result = std::to_chars(m_buffer, m_buffer + sizeof m_buffer, value);
        m_size = result.ptr - m_buffer;
    }
    QLatin1StringView view() const { return QLatin1StringView(m_buffer, m_size); }

private:
    char m_buffer[12];
    qsizetype m_size = 0;
};

} // namespace corvane::l10n
