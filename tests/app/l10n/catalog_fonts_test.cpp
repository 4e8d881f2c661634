/*
 * Checks that the theme's fonts can draw the texts of the app_*.json catalogs. Both tests load the
 * strings from the source folder, lay them out with a theme font and inspect the resulting glyph
 * runs, because a run names the font that was really used after fallback. The first test looks for
 * missing glyphs, the second for Arabic and Bengali letters drawn by a font outside the kit. Both
 * also demand a minimum amount of text, so an empty folder cannot pass.
 */
#include "platform/ui/theme.h"

#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using platform::ui::TextRole;
using platform::ui::Theme;

namespace {

struct CatalogText {
    QString language;
    QString key;
    QString text;
};

std::vector<CatalogText> catalogTexts()
{
    std::vector<CatalogText> texts;
    const QDir folder(QStringLiteral(CORVANE_SOURCE_DIR "/src/app/l10n"));
    for (const QString &name : folder.entryList({QStringLiteral("app_*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        // An unreadable file adds no texts and no failure here; the minimum counts in the tests
        // are what notice a large loss.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject catalog = QJsonDocument::fromJson(file.readAll()).object();
        const QString language = catalog.value(QStringLiteral("@@locale")).toString();
        for (auto it = catalog.begin(); it != catalog.end(); ++it) {
            // Keys starting with @ hold the locale and metadata. A value that is an object is
            // passed over, so just plain strings are collected.
            if (it.key().startsWith(u'@') || !it.value().isString())
                continue;
            QString text = it.value().toString();
            // Line breaks are laid out as separators, not drawn as glyphs.
            for (QChar &c : text) {
                if (c.category() == QChar::Other_Control)
                    c = u' ';
            }
            texts.push_back({language, it.key(), text});
        }
    }
    return texts;
}

std::vector<QGlyphRun> laidOut(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // createLine() is valid only between beginLayout() and endLayout(), and returns an invalid
    // line once the text is used up. The huge width keeps the text from wrapping.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(1e6);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return {runs.begin(), runs.end()};
}

// Maximal stretches of letters of one of the scripts Roboto lacks.
std::vector<QString> scriptRuns(const QString &text, QChar::Script script)
{
    std::vector<QString> runs;
    QString current;
    for (const QChar c : text) {
        // A space, a digit or a Latin letter belongs to another script and ends the stretch, so
        // two Arabic words with a space between them give two runs.
        if (c.script() == script) {
            current += c;
        } else if (!current.isEmpty()) {
            runs.push_back(current);
            current.clear();
        }
    }
    // Letters at the very end of the text have no following character to close their stretch.
    if (!current.isEmpty())
        runs.push_back(current);
    return runs;
}

TEST(CatalogFonts, EveryCatalogTextHasAGlyphForEveryCharacterInTheKitFonts)
{
    const std::vector<CatalogText> texts = catalogTexts();
    ASSERT_GT(texts.size(), 9 * 100u);
    // Regular and medium weights: the text roles use both.
    for (const QFont &font : {Theme::font(TextRole::bodyMedium), Theme::font(TextRole::titleMedium)}) {
        int missing = 0;
        for (const CatalogText &entry : texts) {
            for (const QGlyphRun &run : laidOut(entry.text, font)) {
                for (const quint32 glyph : run.glyphIndexes()) {
                    // Glyph index 0 is the font's missing-glyph entry. The counter goes on after
                    // five messages: with 8 missing there are five messages, and the check below
                    // reports 8.
                    if (glyph == 0 && ++missing <= 5)
                        ADD_FAILURE() << entry.language.toStdString() << " " << entry.key.toStdString()
                                      << ": a character without a glyph in " << run.rawFont().familyName().toStdString();
                }
            }
        }
        EXPECT_EQ(missing, 0);
    }
}

TEST(CatalogFonts, ArabicAndBengaliLettersComeFromAKitFontThatCoversThem)
{
    const QStringList kitFamilies = Theme::fontFamilies();
    const QFont font = Theme::font(TextRole::bodyMedium);
    const struct {
        QString language;
        QChar::Script script;
    } cases[] = {{QStringLiteral("ar"), QChar::Script_Arabic},
                 {QStringLiteral("fa"), QChar::Script_Arabic},
                 {QStringLiteral("bn"), QChar::Script_Bengali}};
    const std::vector<CatalogText> texts = catalogTexts();
    for (const auto &c : cases) {
        int runsSeen = 0;
        int wrong = 0;
        for (const CatalogText &entry : texts) {
            if (entry.language != c.language)
                continue;
            for (const QString &letters : scriptRuns(entry.text, c.script)) {
                ++runsSeen;
                for (const QGlyphRun &run : laidOut(letters, font)) {
                    const QRawFont raw = run.rawFont();
                    // The font must be of a kit family and support the whole stretch, not just the
                    // part this run drew, so letters split between partly covering fonts are
                    // reported.
                    bool covers = kitFamilies.contains(raw.familyName());
                    for (const QChar ch : letters)
                        covers = covers && raw.supportsCharacter(ch);
                    if (!covers && ++wrong <= 5)
                        ADD_FAILURE() << c.language.toStdString() << " " << entry.key.toStdString() << ": drawn in "
                                      << raw.familyName().toStdString();
                }
            }
        }
        // Without enough stretches the zero below would prove nothing, for example if the locale
        // names stopped matching.
        EXPECT_GT(runsSeen, 100) << c.language.toStdString();
        EXPECT_EQ(wrong, 0) << c.language.toStdString();
    }
}

} // namespace
