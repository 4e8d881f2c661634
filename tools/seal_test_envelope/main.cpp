// Prints an armored envelope sealed to the identity of the 12 seed words read
// on standard input, sent by a fixed test identity, so a person trying the
// program by hand has a message to paste. Never installed.
//
// Usage: seal_test_envelope [message text] < words.txt
//        seal_test_envelope --file PATH [OUTPUT] < words.txt
//            (seals the file into a .cvf container, OUTPUT or PATH.cvf, and
//            prints the container's path)
//        seal_test_envelope --sender   (prints the test sender's address)
// The words may be numbered ("1. word"); numbers and punctuation are skipped.
// Exit status 2 when the input is not a valid seed phrase.

#include "app/crypto/bip39.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

using namespace corvane;

namespace {

// The sender every envelope of this tool comes from: a seed of 64 bytes 's'.
IdentityKeys testSender()
{
    return identityKeysFromSeed(QByteArray(64, 's'));
}

QStringList seedWords(const QString &input)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z]+"));
    return input.toLower().split(separators, Qt::SkipEmptyParts);
}

void fail(const std::exception_ptr &error)
{
    std::fputs(("seal_test_envelope: " + platform::describe(error).toStdString() + "\n").c_str(), stderr);
}

// Seals the file on the event loop (the container's pieces are sealed on
// workers) and leaves the loop with the exit status.
QCoro::Task<void> sealFile(QString input, QString output, IdentityKeys recipient)
{
    try {
        QStringList recipients;
        recipients.append(recipient.address());
        auto sealing = encryptCvf(input, std::nullopt, output, recipients, testSender());
        co_await std::move(sealing);
        std::fputs((output + QStringLiteral("\n")).toUtf8().constData(), stdout);
        QCoreApplication::exit(0);
    } catch (...) {
        fail(std::current_exception());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--sender") {
        std::fputs((testSender().address() + QStringLiteral("\n")).toUtf8().constData(), stdout);
        return 0;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const QStringList words = seedWords(QString::fromUtf8(input));
    if (words.size() != 12 || !validateMnemonic(words)) {
        std::fputs("seal_test_envelope: standard input holds no valid 12-word seed phrase\n", stderr);
        return 2;
    }
    const bool sealingFile = argc > 1 && std::string(argv[1]) == "--file";
    if (sealingFile && argc < 3) {
        std::fputs("seal_test_envelope: --file needs the path of a file\n", stderr);
        return 2;
    }
    const QString text = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Hello from the road test");
    try {
        const IdentityKeys recipient = identityKeysFromSeed(mnemonicToSeed(words));
        if (sealingFile) {
            QCoreApplication app(argc, argv);
            const QString input = QString::fromLocal8Bit(argv[2]);
            const QString output = argc > 3 ? QString::fromLocal8Bit(argv[3]) : input + QStringLiteral(".cvf");
            QTimer::singleShot(0, &app, [=] {
                platform::spawn(sealFile(input, output, recipient), QStringLiteral("[seal_test_envelope] seal"));
            });
            return app.exec();
        }
        const QString armor = encryptEnvelopeNow(text, recipient.address(), testSender());
        std::fputs(armor.toUtf8().constData(), stdout);
        std::fputs("\n", stdout);
        return 0;
    } catch (...) {
        fail(std::current_exception());
        return 1;
    }
}
