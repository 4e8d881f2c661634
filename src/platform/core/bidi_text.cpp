#include "platform/core/bidi_text.h"

namespace platform {

namespace {

constexpr QChar kLri(0x2066);
constexpr QChar kFsi(0x2068);
constexpr QChar kPdi(0x2069);

bool opensIsolate(char16_t c)
{
    return c >= 0x2066 && c <= 0x2068; // LRI, RLI, FSI
}

// `opener`, the text with its isolates balanced, and the closer. A PDI
// closes every embedding and override opened inside its isolate, so the
// closer also ends any override the text left open.
QString wrapped(QChar opener, const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += opener;
    qsizetype open = 0;
    for (const QChar c : text) {
        if (opensIsolate(c.unicode())) {
            ++open;
        } else if (c == kPdi) {
            if (open == 0)
                continue; // would close our run early and let the rest out
            --open;
        }
        out += c;
    }
    for (; open > 0; --open)
        out += kPdi;
    out += kPdi;
    return out;
}

template <typename Replace>
QString mapControls(const QString &text, Replace replace)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isBidiControl(c.unicode()))
            replace(out);
        else
            out += c;
    }
    return out;
}

} // namespace

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString isolatedText(const QString &text)
{
    return wrapped(kFsi, text);
}

QString leftToRightText(const QString &text)
{
    return wrapped(kLri, text);
}

QString withBidiControlsShown(const QString &text)
{
    return mapControls(text, [](QString &out) { out += QChar(QChar::ReplacementCharacter); });
}

QString withoutBidiControls(const QString &text)
{
    return mapControls(text, [](QString &) {});
}

} // namespace platform
