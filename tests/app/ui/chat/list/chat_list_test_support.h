#pragma once

#include "app/crypto/identity_keys.h"
#include "app/l10n/locale_scope.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/list/chat_list_source.h"
#include "app/facetkit/pane_width.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorofuture.h>

#include <memory>
#include <vector>

namespace chats_test {

inline corvane::IdentityKeys ownKeys()
{
    static const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'o'));
    return keys;
}

// The address of the peer the chat tests talk with.
inline QString peerAddress()
{
    static const QString address = corvane::identityKeysFromSeed(QByteArray(64, 'p')).address();
    return address;
}

// The row of the chat with `address` once `list` shows it; none if it
// never does.
inline QWidget *shownChatRow(const QWidget *list, const QString &address)
{
    QWidget *row = nullptr;
    const bool shown = testing_support::waitUntil([&] {
        row = list->findChild<QWidget *>(QStringLiteral("chatRow:") + address);
        return row && row->isVisible();
    });
    return shown ? row : nullptr;
}

inline corvane::ChatSummary summary(const QString &peer, const QString &lastText = QStringLiteral("hi"),
                                    int unread = 0)
{
    return corvane::ChatSummary{peer, lastText, QDateTime::currentDateTime(), false, unread};
}

// The chats list as the screens read it, without the stores: answers at
// once from `data`, or, while `held` is set, leaves each load waiting until
// the test answers it (in any order).
class FakeChatSource {
public:
    corvane::ChatListData data;
    bool held = false;
    std::vector<std::shared_ptr<QPromise<corvane::ChatListData>>> waiting;
    int loads = 0;

    FakeChatSource()
    {
        corvane::setChatListLoaderForTests([this](QString) { return answer(); });
    }
    ~FakeChatSource() { corvane::setChatListLoaderForTests({}); }

    void answerLoad(size_t index, corvane::ChatListData value)
    {
        waiting[index]->addResult(std::move(value));
        waiting[index]->finish();
    }

private:
    QCoro::Task<corvane::ChatListData> answer()
    {
        ++loads;
        // A copy: QCoro's co_return moves from a plain lvalue.
        if (!held)
            co_return corvane::ChatListData(data);
        auto promise = std::make_shared<QPromise<corvane::ChatListData>>();
        promise->start();
        waiting.push_back(promise);
        QFuture<corvane::ChatListData> future = promise->future();
        co_return co_await future;
    }
};

// The chat history's mirror, left out: these screens only read the list.
class NoArchive final : public corvane::ChatArchive {
public:
    QCoro::Task<bool> appendMessage(QString, corvane::ChatMessage) override { co_return true; }
    QCoro::Task<bool> appendMessages(QString, QList<corvane::ChatMessage>, bool) override { co_return true; }
    QCoro::Task<void> removeMessages(QString, QList<corvane::ChatMessage>) override { co_return; }
    QCoro::Task<void> deletePeer(QString) override { co_return; }
};

// A window with a navigator whose first page holds the screen under test;
// stores on an in-memory keychain, a private preference file, the
// interface language, no animations.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        platform::StandardDirs::setGenericData(dir.filePath(QStringLiteral("data")));
        platform::StandardDirs::setApplicationSupport(dir.filePath(QStringLiteral("support")));
        corvane::SecureStore::resetInstance();
        corvane::ChatStore::resetInstance();
        corvane::ChatStore::setArchive(&archive);
        facetkit::PaneListWidth::resetForTests();
        platform::ui::Navigator::setAnimationsEnabled(false);
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("en_US")));
        window = std::make_unique<QWidget>();
        navigator = new platform::ui::Navigator(window.get());
        resizeWindow(1000);
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        locale.reset();
        corvane::ChatStore::setArchive(nullptr);
        corvane::ChatStore::resetInstance();
        corvane::SecureStore::resetInstance();
        facetkit::PaneListWidth::resetForTests();
        platform::StandardDirs::setApplicationSupport({});
        platform::StandardDirs::setGenericData({});
        platform::Preferences::setInstance(nullptr);
        platform::Keychain::setInstance(nullptr);
    }

    // Shows `content` as the navigator's first page.
    void showPage(QWidget *content)
    {
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, content));
        window->show();
        QCoreApplication::processEvents();
    }
    void resizeWindow(int width, int height = 700)
    {
        window->resize(width, height);
        navigator->setGeometry(0, 0, width, height);
        QCoreApplication::processEvents();
    }

    testing_support::UiStateGuard uiState;
    QTemporaryDir dir;
    NoArchive archive;
    std::unique_ptr<corvane::LocaleScope> locale;
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *navigator = nullptr;
};

} // namespace chats_test
