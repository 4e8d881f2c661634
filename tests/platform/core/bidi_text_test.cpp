// Direction controls in text from elsewhere: isolated runs that stay closed,
// and names with their controls shown or left out.
#include "platform/core/bidi_text.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

const QChar LRI(0x2066), RLI(0x2067), FSI(0x2068), PDI(0x2069), RLO(0x202E), PDF(0x202C), RLM(0x200F);
const QChar MARK(QChar::ReplacementCharacter);

QString s(std::initializer_list<QString> parts)
{
    QString out;
    for (const QString &part : parts)
        out += part;
    return out;
}

TEST(BidiText, IsolatedRunsStayBalanced)
{
    const struct {
        QString text, isolated;
    } cases[] = {
        {QString(), s({FSI, PDI})},
        {QStringLiteral("plain"), s({FSI, QStringLiteral("plain"), PDI})},
        // An override left open is ended by the run's own closer.
        {s({QStringLiteral("invoice"), RLO, QStringLiteral("gnp.exe")}),
         s({FSI, QStringLiteral("invoice"), RLO, QStringLiteral("gnp.exe"), PDI})},
        // A closer with no opener would end the run early: dropped.
        {s({QStringLiteral("a"), PDI, RLO, QStringLiteral("b")}), s({FSI, QStringLiteral("a"), RLO, QStringLiteral("b"), PDI})},
        // Isolates the text opens are closed before the run's closer.
        {s({RLI, QStringLiteral("a"), LRI, QStringLiteral("b")}),
         s({FSI, RLI, QStringLiteral("a"), LRI, QStringLiteral("b"), PDI, PDI, PDI})},
        {s({RLI, QStringLiteral("a"), PDI, PDI, QStringLiteral("b")}),
         s({FSI, RLI, QStringLiteral("a"), PDI, QStringLiteral("b"), PDI})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isolatedText(c.text), c.isolated) << c.text.toStdString();
        QString ltr = c.isolated;
        ltr[0] = LRI;
        EXPECT_EQ(leftToRightText(c.text), ltr) << c.text.toStdString();
    }
}

TEST(BidiText, ControlsShownOrLeftOut)
{
    const struct {
        QString text, shown, without;
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {s({QStringLiteral("invoice"), RLO, QStringLiteral("gnp.exe")}), s({QStringLiteral("invoice"), MARK, QStringLiteral("gnp.exe")}),
         QStringLiteral("invoicegnp.exe")},
        {s({RLM, QStringLiteral("png."), RLM, QStringLiteral("exe")}), s({MARK, QStringLiteral("png."), MARK, QStringLiteral("exe")}),
         QStringLiteral("png.exe")},
        {s({QChar(0x061C), QChar(0x200E), QChar(0x202A), QChar(0x202B), PDF, QChar(0x202D), LRI, RLI, FSI, PDI}),
         QString(10, MARK), QString()},
        // Joiners and Persian's zero-width non-joiner shape words; they stay.
        {QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469"),
         QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469"),
         QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(withBidiControlsShown(c.text), c.shown) << c.text.toStdString();
        EXPECT_EQ(withoutBidiControls(c.text), c.without) << c.text.toStdString();
    }
}

} // namespace
