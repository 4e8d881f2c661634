/*
 * Checks the initials taken from a name and how an avatar follows the pictures kept in the store.
 * The avatar tests save or delete a picture through run() and then turn the event loop until the
 * avatar has reacted. Where nothing should happen, they pump events for a while and check that a
 * count has not moved.
 */
#include "app/ui/shared/peer_avatar.h"

#include "app/services/vault_test_support.h"
#include "ui_state_guard.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>

using corvane::PeerAvatar;
using corvane::initialsFor;
using vault_test::run;

namespace {

// Words are split at any run of whitespace, and a name without words gives "?". A grapheme may be
// several code points: the family emoji and the flag stay whole, 𝐀 is a surrogate pair, and e with
// a combining accent is capitalised with its accent.
TEST(Initials, TakeTheFirstGraphemeOfTheFirstTwoWords)
{
    const struct {
        QString name;
        QString initials;
    } cases[] = {
        {QString(), QStringLiteral("?")},
        {QStringLiteral(" \t\n "), QStringLiteral("?")},
        {QStringLiteral("  north \t  wind  "), QStringLiteral("NW")},
        {QStringLiteral("anna maria lopez"), QStringLiteral("AM")},
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("😀 Anna"), QStringLiteral("😀A")},
        {QStringLiteral("🇫🇷 Paris"), QStringLiteral("🇫🇷P")},
        {QStringLiteral("👨‍👩‍👧 home"), QStringLiteral("👨‍👩‍👧H")},
        {QStringLiteral("𝐀lice"), QStringLiteral("𝐀")},
        {QStringLiteral("e\u0301mile zola"), QStringLiteral("E\u0301Z")},
        {QStringLiteral("علي حسن"), QStringLiteral("عح")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(initialsFor(c.name), c.initials) << c.name.toStdString();
}

// PNG is lossless, so a solid colour comes back exactly and one pixel tells which picture is
// shown.
QByteArray pngBytes(QColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PeerAvatarTest : public vault_test::VaultTest {
protected:
    testing_support::UiStateGuard ui;
    const QString peer = QStringLiteral("cv1peer");
};

TEST_F(PeerAvatarTest, FollowsThePictureSavedAndRemovedWhileShown)
{
    auto *fallback = new QLabel(QStringLiteral("fallback"));
    PeerAvatar avatar({.peer = peer, .name = QStringLiteral("Anna"), .radius = 20, .fallback = fallback});
    avatar.show();
    QSignalSpy redraws(&avatar, &PeerAvatar::pictureChanged);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !avatar.picture(); }));
    // Asked relative to the avatar, so the answer is about the fallback's own hiding and not about
    // the window's state.
    EXPECT_TRUE(fallback->isVisibleTo(&avatar));

    run(store().saveContactAvatar(peer, pngBytes(Qt::red)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return avatar.picture().has_value(); }));
    EXPECT_FALSE(fallback->isVisibleTo(&avatar));
    const QImage shown = avatar.grab().toImage();
    // The centre, away from the rounded edge where the colour may be blended.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    // Another contact's change bumps the same revision; the bytes stay the
    // same object, so nothing is redrawn.
    const int before = redraws.size();
    run(store().saveContactAvatar(QStringLiteral("cv1other"), pngBytes(Qt::blue)));
    testing_support::pumpEvents(20);
    EXPECT_EQ(redraws.size(), before);

    // The stored key is the contact prefix followed by the peer, so the prefix has to be added
    // here, while saveContactAvatar() takes the bare peer.
    run(store().deleteAvatar(corvane::SecureStore::kContactAvatarPrefix + peer, store().contactsRevision()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !avatar.picture(); }));
    EXPECT_TRUE(fallback->isVisibleTo(&avatar));
}

TEST_F(PeerAvatarTest, TheBuilderGetsNoneAndThenThePicture)
{
    // One entry for each time the builder runs, so the size counts the rebuilds.
    QList<std::optional<QByteArray>> calls;
    PeerAvatar avatar({.builder = [&](QWidget *, const std::optional<QByteArray> &picture) -> QWidget * {
                           calls << picture;
                           return new QLabel(picture ? QStringLiteral("picture") : QStringLiteral("none"));
                       },
                       .peer = QStringLiteral("app.id"),
                       .linkedApp = true});
    testing_support::pumpEvents(10);
    // The first build happens without a picture; the saved one then causes exactly one more.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].has_value());

    const QByteArray bytes = pngBytes(Qt::green);
    run(store().saveClientAvatar(QStringLiteral("app.id"), bytes));
    ASSERT_TRUE(testing_support::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls[1], bytes);
    // A contact's picture is not this avatar's concern.
    run(store().saveContactAvatar(QStringLiteral("app.id"), pngBytes(Qt::blue)));
    // The id is the same but was saved as a contact's. With linkedApp set the avatar reads the
    // client pictures, so the count stays at 2.
    testing_support::pumpEvents(20);
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(PeerAvatarTest, AnotherPeerLoadsItsOwnPicture)
{
    run(store().saveContactAvatar(QStringLiteral("cv1b"), pngBytes(Qt::blue)));
    PeerAvatar avatar({.peer = QStringLiteral("cv1a"), .name = QStringLiteral("A")});
    testing_support::pumpEvents(10);
    EXPECT_FALSE(avatar.picture());
    // The picture was saved before the avatar existed, so no store change can bring it in:
    // setPeer() itself has to start the load.
    avatar.setPeer(QStringLiteral("cv1b"), QStringLiteral("B"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return avatar.picture().has_value(); }));
}

} // namespace
