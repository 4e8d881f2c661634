#pragma once

// Alice's vault and archive for the tests of files in a chat, below the
// screens and through them: plain files and containers written under the
// test's folder, and what the archive and the chat store then hold.

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/test_identities.h"
#include "app/models/chat_message.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/vault_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace file_flows_test {

class ArchiveVaultTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        vault_test::run(store().saveIdentity(test_identities::alice(), {}));
        vault_test::run(corvane::ArchiveStore::instance().init(test_identities::alice()));
    }

    // A plain file with `bytes`, named `name`.
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("src/") + name);
        vault_test::writeFile(path, bytes);
        return path;
    }
    // A container sealed by `from` for `to` (and `from`).
    QString sealed(const corvane::IdentityKeys &from, const QStringList &to, const QString &name,
                   const QByteArray &bytes, std::optional<QString> note = std::nullopt)
    {
        const QString plain = source(name, bytes);
        const QString out = dir.filePath(QStringLiteral("in/") + name + QStringLiteral(".cvf"));
        QDir().mkpath(QFileInfo(out).absolutePath());
        vault_test::run(corvane::encryptCvf(plain, std::nullopt, out, to, from, note));
        return out;
    }
    // Every container in the archive folders (hidden partial outputs included).
    QStringList archiveFiles()
    {
        QStringList out;
        const QString root = vault_test::run(corvane::ArchiveStore::instance().root());
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(root).relativeFilePath(it.next());
            if (file.endsWith(QLatin1String(".cvf")) || file.contains(QLatin1String(".cvf-part")))
                out.append(file);
        }
        return out;
    }
    // The file messages of the chat with `peer`.
    QList<corvane::ChatMessage> files(const QString &peer)
    {
        QList<corvane::ChatMessage> out;
        for (const corvane::ChatMessage &message : vault_test::run(corvane::ChatStore::instance().messages(peer))) {
            if (message.isFile())
                out.append(message);
        }
        return out;
    }
};

} // namespace file_flows_test
