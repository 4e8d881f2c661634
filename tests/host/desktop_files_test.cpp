// The desktop entry and the file types the program installs.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that is missing or cannot be read gives an empty array, so the caller's contains() check
// fails with a message instead of the test stopping here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool to its end; its output, or a failure that names it.
QByteArray runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    // An empty environment means the tool inherits the one of the test process.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    // Both output streams are read as one, so a warning shows up in the result whichever stream
    // the tool writes it to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << output.toStdString();
    return output;
}

TEST(DesktopFiles, TheScriptInstallsAValidEntryAndBothFileTypes)
{
    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Data, configuration and home all point into the temporary folder, so the script changes
    // nothing in the user's own desktop settings. The rest of the environment is kept, because the
    // tools still have to be found through PATH.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), data.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), data.path());
    runTool(QStringLiteral(CORVANE_SOURCE_DIR "/scripts/install-desktop-entry"), {QStringLiteral(CORVANE_PROGRAM)},
            environment);

    const QString entry = data.filePath(QStringLiteral("applications/app.corvane.Corvane.desktop"));
    const QByteArray text = readAll(entry);
    // The line break is part of the match, so nothing may follow the %U placeholder.
    EXPECT_TRUE(text.contains("Exec=" CORVANE_PROGRAM " %U\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("MimeType=application/x-corvane-cvf;application/x-corvane-cvb;"
                              "x-scheme-handler/cv;x-scheme-handler/cvshare;\n"));
    // The validator must also be silent: a mere warning with exit code 0 would pass runTool() but
    // fails this comparison.
    EXPECT_EQ(runTool(QStringLiteral("desktop-file-validate"), {entry}), QByteArray());

    const QByteArray globs = readAll(data.filePath(QStringLiteral("mime/globs2")));
    // A line in globs2 reads weight:type:pattern. The match begins at the first colon, so the
    // weight may change freely.
    EXPECT_TRUE(globs.contains(":application/x-corvane-cvf:*.cvf")) << globs.toStdString();
    EXPECT_TRUE(globs.contains(":application/x-corvane-cvb:*.cvb")) << globs.toStdString();
    EXPECT_TRUE(readAll(data.filePath(QStringLiteral("mime/magic"))).contains("CVF1"));
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("icons/hicolor/scalable/apps/app.corvane.Corvane.svg"))));
    const QByteArray defaults = readAll(data.filePath(QStringLiteral("config/mimeapps.list")));
    EXPECT_TRUE(defaults.contains("x-scheme-handler/cv=app.corvane.Corvane.desktop")) << defaults.toStdString();
}

TEST(DesktopFiles, APathTheEntryCannotHoldIsRefused)
{
    QTemporaryDir data;
    const QString odd = data.filePath(QStringLiteral("with space"));
    QDir().mkpath(odd);
    QFile program(odd + QStringLiteral("/Corvane"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // The file exists and is executable, which leaves the space in its path as the reason for the
    // refusal.
    program.setPermissions(QFile::ExeOwner | QFile::ReadOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    // Started directly and not through runTool(), which would count the expected non-zero exit
    // code as a failure.
    process.start(QStringLiteral(CORVANE_SOURCE_DIR "/scripts/install-desktop-entry"), {odd + QStringLiteral("/Corvane")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    // A refusal must leave no entry behind, not even a partial one.
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("applications/app.corvane.Corvane.desktop"))));
}

} // namespace
