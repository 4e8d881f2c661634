/*
 * Runs the Python catalog generator as a separate process and checks its exit code, its error text
 * and the files it writes. Each test gets a fresh temporary folder with copies of the English and
 * Russian fixtures; a test damages a copy, calls run() and then reads m_stderr, which holds the
 * output of the latest run. The unchanged fixture must be accepted, so a refusal in the other
 * tests comes from the damage they did.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the catalog generator on a copy of the two-language fixture in which
// one file was changed, the way the build runs it.
class CatalogGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The folder has to exist before the copies are made, because QFile::copy() does not
        // create it.
        QDir().mkpath(sources());
        for (const char *name : {"app_en.json", "app_ru.json"}) {
            const QString from = QStringLiteral(CORVANE_FIXTURES_DIR "/l10n/") + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(from, sources() + u'/' + QLatin1String(name))) << name;
        }
    }

    QString sources() const { return m_dir.filePath(QStringLiteral("l10n")); }
    // Nothing in the fixture creates this folder; its path is just handed to the generator.
    QString out() const { return m_dir.filePath(QStringLiteral("out")); }

    QByteArray read(const QString &name)
    {
        QFile f(sources() + u'/' + name);
        // An ASSERT cannot be used in a function that returns a value, so a failed open is
        // recorded and the read goes on.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    void write(const QString &name, const QByteArray &content)
    {
        QFile f(sources() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Replaces exactly one occurrence, so a fixture edit that stops matching
    // fails loudly instead of testing nothing.
    void edit(const QString &name, const QByteArray &from, const QByteArray &to)
    {
        QByteArray content = read(name);
        // With zero or several matches the helper returns before writing and the file stays as it
        // was. The calling test carries on, but is already marked as failed.
        ASSERT_EQ(content.count(from), 1) << from.toStdString();
        content.replace(from, to);
        write(name, content);
    }

    int run()
    {
        QProcess p;
        // The arguments go as a list without a shell, so spaces in the paths need no quoting.
        p.start(QStringLiteral(CORVANE_PYTHON),
                {QStringLiteral(CORVANE_L10N_GENERATOR), QStringLiteral("--sources"), sources(),
                 QStringLiteral("--out"), out(), QStringLiteral("--languages"), QStringLiteral("en,ru")});
        EXPECT_TRUE(p.waitForFinished(30000));
        m_stderr = QString::fromUtf8(p.readAllStandardError());
        // A crash gives -1, which differs from both success (0) and an orderly refusal (1), so a
        // crashing generator cannot pass for one that found the error.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString m_stderr;

private:
    QTemporaryDir m_dir;
};

TEST_F(CatalogGenerator, AcceptsTheFixture)
{
    ASSERT_EQ(run(), 0) << m_stderr.toStdString();
    for (const char *name : {"app_localizations.h", "app_localizations.cpp", "app_localizations_en.cpp",
                             "app_localizations_ru.h", "app_localizations_ru.cpp"})
        EXPECT_TRUE(QFile::exists(out() + u'/' + QLatin1String(name))) << name;
}

TEST_F(CatalogGenerator, RefusesBrokenCatalogsNamingFileAndKey)
{
    // The texts to swap are byte arrays because edit() counts and replaces bytes. The expected
    // text needs to be only a part of the error output.
    struct Case {
        const char *what;
        const char *file;
        QByteArray from;
        QByteArray to;
        const char *expected;
    };
    // The offset in the lone brace case counts characters: two Cyrillic letters and a space come
    // before the brace, which makes 3, although they take five bytes in UTF-8.
    const Case cases[] = {
        {"missing key", "app_ru.json", "  \"notNow\": \"Не сейчас\",\n", "",
         "app_ru.json: key \"notNow\": is missing"},
        {"extra key", "app_ru.json", "  \"notNow\"", "  \"notLater\": \"Позже\",\n  \"notNow\"",
         "app_ru.json: key \"notLater\": is not in the English catalog"},
        {"value the English text lacks", "app_ru.json", "где открыт «Talvin Chat»", "где открыт «{appName}»",
         "app_ru.json: key \"cvLoginDone\": has the placeholder {appName}, which the English text does not have"},
        {"unknown value", "app_ru.json", "Выбрано: {count}", "Выбрано: {count} из {total}",
         "app_ru.json: key \"selectedCount\": has the placeholder {total}"},
        {"plural form missing", "app_ru.json", ", \"many\": \"{count} попыток\"", "",
         "app_ru.json: key \"pinWipeAttempts\": has plural forms [one, few, other]; ru needs exactly [one, few, many, other]"},
        {"plural form extra", "app_en.json", "{\"one\": \"{count} attempt\"", "{\"one\": \"{count} attempt\", \"two\": \"both\"",
         "app_en.json: key \"pinWipeAttempts\": has plural forms [one, two, other]; en needs exactly [one, other]"},
        {"plural given as plain text", "app_ru.json",
         "{\"one\": \"{count} попытка\", \"few\": \"{count} попытки\", \"many\": \"{count} попыток\", \"other\": \"{count} попытки\"}",
         "\"{count} попыток\"", "app_ru.json: key \"pinWipeAttempts\": must be an object of plural forms"},
        {"invalid JSON", "app_ru.json", "\"Не сейчас\",", "\"Не сейчас\",,", "app_ru.json: is not valid JSON"},
        {"duplicate key", "app_ru.json", "  \"notNow\"", "  \"notNow\": \"Нет\",\n  \"notNow\"",
         "app_ru.json: key \"notNow\" appears twice"},
        {"lone brace", "app_ru.json", "Не сейчас", "Не {сейчас",
         "app_ru.json: key \"notNow\": has a \"{\" at offset 3 that opens no {name} placeholder"},
        {"metadata in a translation", "app_ru.json", "  \"notNow\"",
         "  \"@selectedCount\": {\"args\": {\"count\": \"int\"}},\n  \"notNow\"",
         "app_ru.json: key \"selectedCount\": metadata belongs in the English catalog only"},
        {"wrong language", "app_ru.json", "\"@@locale\": \"ru\"", "\"@@locale\": \"uk\"",
         "app_ru.json: \"@@locale\" is \"uk\" but the file is for \"ru\""},
        {"English value without metadata", "app_en.json", "\"Not now\"", "\"Not {when}\"",
         "app_en.json: key \"notNow\": uses {when}, which is no argument in its metadata"},
        {"bad argument type", "app_en.json", "{\"args\": {\"count\": \"int\"}}", "{\"args\": {\"count\": \"number\"}}",
         "app_en.json: key \"selectedCount\": argument \"count\" has type \"number\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = QLatin1String(c.file);
        // The untouched content is put back at the end of the round, so the cases do not add up
        // and each run sees a single defect.
        const QByteArray original = read(file);
        edit(file, c.from, c.to);
        EXPECT_EQ(run(), 1);
        EXPECT_TRUE(m_stderr.contains(QString::fromUtf8(c.expected))) << m_stderr.toStdString();
        // The output folder is shared by all cases and not emptied between them, so a header
        // written by one case would make the later ones fail here as well.
        EXPECT_FALSE(QFile::exists(out() + QStringLiteral("/app_localizations.h"))) << "generated despite errors";
        write(file, original);
    }
}

TEST_F(CatalogGenerator, RefusesAByteOrderMarkAndAMissingFile)
{
    // The three bytes are the UTF-8 form of the byte order mark, put in front of otherwise valid
    // content.
    write(QStringLiteral("app_ru.json"), "\xEF\xBB\xBF" + read(QStringLiteral("app_ru.json")));
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(m_stderr.contains(QStringLiteral("app_ru.json: starts with a byte order mark"))) << m_stderr.toStdString();

    // The marked copy need not be restored, since it is deleted here. The command line still asks
    // for ru, so the absent file must be an error and not a language quietly left out.
    QFile::remove(sources() + QStringLiteral("/app_ru.json"));
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(m_stderr.contains(QStringLiteral("app_ru.json: cannot be read"))) << m_stderr.toStdString();
}

} // namespace
