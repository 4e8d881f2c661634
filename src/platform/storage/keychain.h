#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {

// The secret store for string items of one account (service). Failures of
// the store itself are PlatformException with the store's code and message.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The item's value, or nothing when there is no such item.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an item that does not exist succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Removes every item of the account.
    virtual QCoro::Task<void> removeAll() = 0;

    // The process-wide keychain: by default a VaultKeychain in the folder
    // "keychain" of the program's data folder, its key in the Secret Service.
    static Keychain &instance();
    // Tests put an in-memory keychain in; nullptr restores the default.
    static void setInstance(std::shared_ptr<Keychain> keychain);
    // The Secret Service's service name of the default keychain; the
    // application sets it once at start (until then the application's name).
    static void setServiceName(const QString &name);
    static QString serviceName();
};

// Items in a map: the backend of the tests. It can be told to fail, so the
// error paths of the stores can be tested too.
class MemoryKeychain final : public Keychain {
public:
    // When it answers. `atOnce` finishes every operation before it returns,
    // so nothing suspends; `laterTurn` answers on a later turn of the event
    // loop, as the Secret Service does, so code that loses its awaiter while
    // the keychain works fails here too.
    enum class Answer { atOnce, laterTurn };

    explicit MemoryKeychain(Answer answer = Answer::atOnce) : m_answer(answer) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    const QMap<QString, QString> &items() const { return m_items; }
    // Every operation throws PlatformException(code, message) until cleared
    // with an empty code.
    void failWith(const QString &code, const QString &message = QStringLiteral("Simulated keychain failure"));
    // Only writes fail (reads still work); same clearing rule.
    void failWritesWith(const QString &code, const QString &message = QStringLiteral("Simulated keychain failure"));

    Answer answer() const { return m_answer; }
    void setAnswer(Answer answer) { m_answer = answer; }

private:
    // Waits for the next turn of the loop when answering later.
    QCoro::Task<void> turn() const;
    void check(bool writing) const;
    Answer m_answer;
    QMap<QString, QString> m_items;
    QString m_failCode, m_failMessage;
    bool m_failWritesOnly = false;
};

class SerialQueue;

// The desktop's Secret Service through QtKeychain. The insecure plain-file
// fallback is off: where no Secret Service answers, operations fail.
// removeAll() deletes every item of the service from the Secret Service by
// the attributes QtKeychain gives its items, and fails when any is left; an
// index item of the keys written also serves a backend QtKeychain may pick
// in its place. Operations of one instance run one at a time.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(QString service);
    ~SecretServiceKeychain() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    const QString &service() const { return m_service; }
    // The key of the index item ("<service in lower case>.keychain.index");
    // callers never use it for their own items.
    QString indexKey() const;
    static QString indexKeyOf(const QString &service);
    // The keys an index item's text lists; a damaged index lists none.
    static QStringList keysInIndex(const std::optional<QString> &text);

private:
    QString m_service;
    std::unique_ptr<SerialQueue> m_indexQueue;
};

} // namespace platform
