// Corvane against a second implementation of the envelope and .cvf formats,
// written separately in Python from the format description
// (crypto_reference.py beside this file): each side opens what the other
// seals. Skipped where Python 3 with PyNaCl (Debian: python3-nacl) is missing.
#include "crypto/cvf.h"
#include "crypto/envelope.h"
#include "crypto/envelope_parse.h"
#include "crypto/primitives.h"

#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;

namespace {

QString script() { return QStringLiteral(CORVANE_FIXTURES_DIR "/../app/crypto/crypto_reference.py"); }

QString python()
{
    static const QString found = [] {
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates.append(onPath);
        for (const QString &candidate : candidates) {
            if (!QFileInfo(candidate).isExecutable())
                continue;
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import nacl.bindings")});
            if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

QByteArray reference(const QStringList &arguments)
{
    QProcess process;
    process.start(python(), QStringList{script()} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "reference failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ReferenceInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (python().isEmpty())
            GTEST_SKIP() << "Python 3 with PyNaCl is not installed";
    }
    QTemporaryDir dir;
    const IdentityKeys alice = identityKeysFromSeed(QByteArray(64, 'a'));
    const IdentityKeys bob = identityKeysFromSeed(QByteArray(64, 'b'));
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(ReferenceInterop, ContainerSealedHereOpensThere)
{
    for (qint64 size : {qint64(0), qint64(2 * 1024 * 1024 + 123)}) {
        const QByteArray plain = randomBytes(size);
        writeAll(path("plain.bin"), plain);
        runSync(encryptCvf(path("plain.bin"), QStringLiteral("Résumé.pdf"), path("out.cvf"), {bob.address()}, alice,
                           QStringLiteral("a note")));
        const QByteArray printed = reference({QStringLiteral("open-cvf"), path("out.cvf"), path("back.bin"),
                                              QString::fromLatin1(bob.x25519Private().toHex())});
        const QJsonObject header = QJsonDocument::fromJson(printed).object();
        // The reference prints the header's keys in their written order.
        qsizetype last = -1;
        for (const char *key : {"\"name\"", "\"size\"", "\"chunk\"", "\"sentAt\"", "\"note\"", "\"to\""}) {
            const qsizetype at = printed.indexOf(key);
            EXPECT_GT(at, last) << key;
            last = at;
        }
        EXPECT_EQ(readAll(path("back.bin")), plain);
        EXPECT_EQ(header.keys(), (QStringList{"chunk", "name", "note", "sender", "sentAt", "size", "to"}));
        EXPECT_EQ(header.value("name").toString(), QStringLiteral("Résumé.pdf"));
        EXPECT_EQ(header.value("size").toInteger(), size);
        EXPECT_EQ(header.value("sender").toString(), alice.address());
        EXPECT_EQ(header.value("to").toArray(), QJsonArray{bob.address()});
    }
}

TEST_F(ReferenceInterop, ContainerSealedThereOpensHere)
{
    for (qint64 size : {qint64(0), qint64(1024 * 1024), qint64(1024 * 1024 + 7)}) {
        const QByteArray plain = randomBytes(size);
        writeAll(path("plain.bin"), plain);
        reference({QStringLiteral("seal-cvf"), path("plain.bin"), path("in.cvf"),
                   QString::fromLatin1(bob.x25519Private().toHex()), QStringLiteral("photo.jpg"), alice.address()});
        const CvfInfo info = runSync(decryptCvf(path("in.cvf"), path("back.bin"), alice));
        EXPECT_EQ(readAll(path("back.bin")), plain);
        EXPECT_EQ(info.sender, bob.address());
        EXPECT_EQ(info.name, QStringLiteral("photo.jpg"));
        EXPECT_EQ(info.size, size);
        EXPECT_EQ(info.to, QStringList{alice.address()});
        EXPECT_EQ(info.sentAt.toMSecsSinceEpoch(), 1234567890123);
    }
}

TEST_F(ReferenceInterop, EnvelopesBothWays)
{
    const QString text = QStringLiteral("Grüße from both sides 🙂\nsecond line");
    writeAll(path("armor.txt"), encryptEnvelopeNow(text, bob.address(), alice, QStringLiteral("m")).toUtf8());
    const QJsonObject opened = QJsonDocument::fromJson(reference({QStringLiteral("open-envelope"), path("armor.txt"),
                                                                  QString::fromLatin1(bob.x25519Private().toHex())}))
                                   .object();
    EXPECT_EQ(opened.value("text").toString(), text);
    EXPECT_EQ(opened.value("meta").toString(), QStringLiteral("m"));
    EXPECT_EQ(opened.value("sender").toString(), alice.address());
    EXPECT_EQ(opened.value("recipients").toArray(), QJsonArray{bob.address()});

    writeAll(path("text.txt"), text.toUtf8());
    const QString armor = QString::fromUtf8(reference({QStringLiteral("seal-envelope"), path("text.txt"),
                                                       QString::fromLatin1(bob.x25519Private().toHex()),
                                                       alice.address(), QStringLiteral("1700000000999")}));
    const EnvelopeContent content = decryptEnvelopeNow(armor, alice);
    EXPECT_EQ(content.text, text);
    EXPECT_FALSE(content.meta.has_value());
    EXPECT_EQ(content.sentAt.toMSecsSinceEpoch(), 1700000000999);
    EXPECT_EQ(content.recipients, QStringList{alice.address()});
    EXPECT_EQ(senderAddressFromArmor(armor), bob.address());
}
