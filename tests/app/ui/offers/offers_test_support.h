/*
 * Gives the offer tests a window whose surroundings are all replaced: storage, keychain and link
 * opening. SetUp installs the replacements before it builds the window, and TearDown removes the
 * window before them, so widgets don't meet the real services. Tests then find widgets by object
 * name, waiting for them to appear, and read opened links from the fixture or from a WebSink they
 * create themselves.
 */
#pragma once

#include "app/services/secure_store.h"
#include "app/services/url_launcher.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "app/ui/shared/shared_test_support.h"
#include "test_support.h"
#include "xdg_handlers.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace offers_test {

// Stands in for the desktop's web handlers (what openLinkExternally opens).
class WebSink : public QObject {
    Q_OBJECT
public:
    // Takes over https links for the whole process until the destructor gives them back, so a test
    // keeps the object alive while it clicks.
    WebSink()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~WebSink() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
    std::function<void(const QUrl &)> onOpen;

public Q_SLOTS:
    void open(const QUrl &url)
    {
        // Runs before the link is recorded, so a test can see the state at the very moment of
        // opening.
        if (onOpen)
            onOpen(url);
        opened << url;
    }
};

// A window in the interface language, preferences in a private file, the
// in-memory keychain, private desktop handlers, and every link the URL
// launcher opens recorded instead of opened.
class OffersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        corvane::SecureStore::resetInstance();
        corvane::setUrlOpenerForTests([this](const QUrl &url) {
            launched.append(url);
            return true;
        });
        // Built last, over the replaced services. SetUp is no constructor, so an override of
        // locale() in a derived fixture already takes effect here.
        window = std::make_unique<shared_test::Window>(locale());
    }
    void TearDown() override
    {
        window.reset();
        corvane::setUrlOpenerForTests({});
        corvane::SecureStore::resetInstance();
        platform::Preferences::setInstance(nullptr);
        platform::Keychain::setInstance(nullptr);
    }
    virtual QString locale() const { return QStringLiteral("en"); }

    QWidget *page() const { return window->page; }
    void resize(int width) const
    {
        window->window->resize(width, 700);
        shared_test::Window::settle();
    }

    // The visible widget of that name, once shown.
    template <typename T = QWidget>
    T *waitFor(const QString &name)
    {
        // Stays null when the wait runs out, so callers check the result.
        T *found = nullptr;
        testing_support::waitUntil([&] {
            found = window->find<T>(name);
            return found != nullptr;
        });
        return found;
    }
    bool shown(const QString &name) const { return window->find(name) != nullptr; }
    void click(const QString &name)
    {
        // A missing button ends this helper but not the test that called it.
        auto *button = waitFor<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        shared_test::Window::settle();
    }
    QString sheetMessage() const
    {
        auto *label = window->find<QLabel>(QStringLiteral("sheetMessage"));
        return label ? label->text() : QString();
    }
    void key(int key)
    {
        // With no focused widget the key goes to the window itself.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window->window.get();
        QTest::keyClick(target, Qt::Key(key));
        shared_test::Window::settle();
    }

    QTemporaryDir dir;
    testing_support::XdgHandlers handlers;
    QList<QUrl> launched;
    std::unique_ptr<shared_test::Window> window;
};

} // namespace offers_test
