#pragma once

#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/shared_style.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvane {

// The initials of a name: the first grapheme of each of its first two
// words, upper-cased; "?" for a blank name.
QString initialsFor(const QString &name);

// The round avatar of a contact, a chat, the user's own profile or a paired
// application. It shows the picture the keychain store holds for the peer
// and follows the store's changes by itself: the contacts revision, or the
// linked-apps revision for a paired application (`linkedApp`, fixed for the
// avatar's life). Without a picture it shows the fallback, else the
// initials of the name.
class PeerAvatar : public QWidget {
    Q_OBJECT
public:
    // Draws the whole avatar itself from the picture bytes, or none; the
    // returned widget becomes the avatar's only content.
    using Builder = std::function<QWidget *(QWidget *context, const std::optional<QByteArray> &picture)>;

    struct Options {
        Builder builder;
        QString peer;           // an address, or a paired application's identifier
        QString name;           // the initials come from it
        qreal radius = 20;
        QWidget *fallback = nullptr; // taken over; shown without a picture
        bool linkedApp = false;
    };

    explicit PeerAvatar(Options options, QWidget *parent = nullptr,
                        const facetkit::PeerAvatarStyle &style = facetkit::st::peerAvatar());
    ~PeerAvatar() override;

    QString peer() const { return m_options.peer; }
    // Another peer loads its picture afresh; the name only redraws.
    void setPeer(const QString &peer, const QString &name);

    // The picture bytes last loaded (none without a picture).
    const std::optional<QByteArray> &picture() const { return m_picture; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The held picture changed and the avatar was redrawn.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();
    void take(const std::optional<QByteArray> &picture);
    void rebuildContent();

    Options m_options;
    facetkit::PeerAvatarStyle m_style;
    std::optional<QByteArray> m_picture;
    bool m_loaded = false;
    QImage m_decoded;           // of m_picture, decoded once per bytes
    QPointer<QWidget> m_content; // the builder's view or the fallback, when shown
    LatestTicket m_load;
};

// The avatar of a chat row or header: the peer's picture, else initials;
// the user's own notes chat shows a bookmark on the accent instead.
PeerAvatar *chatAvatar(bool isNotesChat, const QString &peer, const QString &name, qreal radius,
                       QWidget *parent = nullptr);

// The small own-profile icon of the shell and the settings: the logo
// without an address, else the own picture with the logo as its fallback.
QWidget *ownerAvatarIcon(const std::optional<QString> &ownAddress, QWidget *parent = nullptr);

} // namespace corvane
