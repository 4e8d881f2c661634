#pragma once

// The local API served in the test process on a real socket in a scratch
// folder: a stored identity, an active archive, the unlocked state and a user
// who allows every pairing. Shared by the method tests and the tests driven
// by the separate client program.

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/cv_ipc/endpoint.h"
#include "app/cv_ipc/ipc_test_support.h"
#include "vault_test_support.h"

#include <QDir>
#include <QFile>

namespace local_api_test {

using ipc_test::Client;
using ipc_test::object;
using platform::Json;
using vault_test::run;

inline Json error(const std::string &code, const std::string &message)
{
    return object({{"code", code}, {"message", message}});
}

// The vault of every store test, a socket path in its scratch folder, and
// real time: the service's short waits are real.
class LocalApiSocketTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::Clock::setInstance(nullptr);
        path = dir.filePath(QStringLiteral("ipc/cv.sock"));
        qputenv("CV_IPC_SOCKET", QFile::encodeName(path));
    }
    void TearDown() override
    {
        run(service().stop());
        VaultTest::TearDown();
    }

    static corvane::LocalApiService &service() { return corvane::LocalApiService::instance(); }

    QString path;
};

class LocalApiFixture : public LocalApiSocketTest {
protected:
    void SetUp() override
    {
        LocalApiSocketTest::SetUp();
        corvane::AppFlags::setArchiveMigrated();
        run(store().saveIdentity(own, {}));
        run(corvane::ArchiveStore::instance().init(own));
        corvane::setApiUnlocked(true);
        service().setConfirmPairing([](QString, QString, std::optional<QByteArray>) -> QCoro::Task<bool> {
            co_return true;
        });
        run(service().start());
        ASSERT_NE(service().server(), nullptr);
    }

    // Pairs the client; gives its token. The "who" for the user's own
    // missing name is taken off the line.
    QString pair(Client &client)
    {
        const Json answer = client.call(
            1000, QStringLiteral("hello"), object({{"app", "com.example.chat"}, {"name", "Chat"}, {"pairCode", "1234"}}));
        EXPECT_EQ(answer["result"]["paired"], true) << answer.dump();
        const Json who = client.next();
        EXPECT_EQ(who["event"], "who");
        return QString::fromStdString(answer["result"].value("token", std::string()));
    }

    QString exchangeDir() const { return cv_ipc::CvIpcEndpoint::exchangeDirPath(); }
    QString outDir() const { return QDir(exchangeDir()).filePath(QStringLiteral("out")); }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString file = dir.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    // A container the peer sealed for the user, its header naming `name`.
    QString sealedByPeer(const QByteArray &bytes, const QString &name, const corvane::IdentityKeys &sender)
    {
        const QString plain = writeFile(QStringLiteral("plain.bin"), bytes);
        const QString sealed = dir.filePath(QStringLiteral("sealed-%1.cvf").arg(++m_sealed));
        run(corvane::encryptCvf(plain, name, sealed, QStringList{own.address()}, sender));
        return sealed;
    }

    // The files below `folder`, as paths relative to it.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList found;
        const QDir root(folder);
        std::function<void(const QString &)> walk = [&](const QString &at) {
            const QDir here(at);
            for (const QFileInfo &entry : here.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (entry.isDir() && !entry.isSymLink())
                    walk(entry.filePath());
                else
                    found << root.relativeFilePath(entry.filePath());
            }
        };
        walk(folder);
        found.sort();
        return found;
    }

    const corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'o'));
    const corvane::IdentityKeys peer = corvane::identityKeysFromSeed(QByteArray(64, 'p'));

private:
    int m_sealed = 0;
};

} // namespace local_api_test
