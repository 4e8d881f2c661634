#pragma once

// File messages from Bob whose containers lie in Alice's archive, and the
// decrypted copies the media preview cache makes of them: the ground of
// the preview service's tests and of the media screens' tests alike.

#include "app/crypto/cvf.h"
#include "app/crypto/test_identities.h"
#include "app/models/chat_message.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/media_previews.h"
#include "app/services/preview_cache.h"
#include "app/services/vault_test_support.h"
#include "platform/core/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace media_previews_test {

// Alice's vault and archive, with the preview cache and the private
// temporary folder inside the test's own folder.
class PreviewVaultTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        corvane::MediaPreviewCache::resetInstance();
        vault_test::run(store().saveIdentity(test_identities::alice(), {}));
        vault_test::run(corvane::ArchiveStore::instance().init(test_identities::alice()));
    }
    void TearDown() override
    {
        corvane::MediaPreviewCache::resetInstance();
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    QString peer() const { return test_identities::bob().address(); }

    // A file message from Bob whose container lies in the archive, sealed
    // for `to` (Alice by default).
    corvane::ChatMessage stored(const QString &name, const QByteArray &bytes, QStringList to = {})
    {
        if (to.isEmpty())
            to = {test_identities::alice().address()};
        const QString plain = dir.filePath(QStringLiteral("src/") + QString::number(++m_sources));
        vault_test::writeFile(plain, bytes);
        corvane::ChatMessage message;
        message.id = corvane::ChatStore::newId();
        message.at = QDateTime::currentDateTime();
        message.fileName = name;
        message.fileSize = bytes.size();
        message.cvfName = corvane::ArchiveStore::newCvfName();
        const QString container =
            vault_test::run(corvane::ArchiveStore::instance().resolveCvf(peer(), *message.cvfName));
        vault_test::run(corvane::encryptCvf(plain, name, container, to, test_identities::bob()));
        return message;
    }
    QString previewFolder(const corvane::ChatMessage &message) const
    {
        return QDir(corvane::MediaPreviewCache::instance().rootDir()).filePath(message.id);
    }
    bool gone(const QString &path) const
    {
        return testing_support::waitUntil([&] { return !QFileInfo::exists(path); });
    }
    // The preview file of `message`, held for `owner`; the fractions of its
    // decryption go to `progress`.
    std::optional<QString> ensure(const corvane::ChatMessage &message, QList<double> *progress = nullptr)
    {
        return vault_test::run(corvane::ensureMediaPreviewFile(
            &owner, test_identities::alice(), message,
            [progress](double f) {
                if (progress)
                    progress->append(f);
            },
            peer()));
    }

    QObject owner;

private:
    int m_sources = 0;
};

} // namespace media_previews_test
