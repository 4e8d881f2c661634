// Prints an armored envelope sealed to the identity of the 12 seed words read
// on standard input, sent by a fixed test identity, so a person trying the
// program by hand has a message to paste. Never installed.
//
// Usage: seal_test_envelope [message text] < words.txt
//        seal_test_envelope --sender   (prints the test sender's address)
// The words may be numbered ("1. word"); numbers and punctuation are skipped.
// Exit status 2 when the input is not a valid seed phrase.

#include "app/crypto/bip39.h"
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "platform/core/log.h"

#include <QByteArray>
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
    const QString text = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Hello from the road test");
    try {
        const IdentityKeys recipient = identityKeysFromSeed(mnemonicToSeed(words));
        const QString armor = encryptEnvelopeNow(text, recipient.address(), testSender());
        std::fputs(armor.toUtf8().constData(), stdout);
        std::fputs("\n", stdout);
        return 0;
    } catch (...) {
        std::fputs(("seal_test_envelope: " + platform::describe(std::current_exception()).toStdString() + "\n").c_str(),
                   stderr);
        return 1;
    }
}
