/*
 * Loads a peer's picture asynchronously from the secure store and paints it cropped to a circle,
 * or shows a fallback widget or initials without one. A store revision or a new peer starts
 * load(), whose coroutine hands the bytes to take(); that keeps and decodes them, lets
 * rebuildContent() adjust the child widgets and emits pictureChanged(). The ticket in m_load
 * decides which of several overlapping loads may deliver. With a builder the child widget it
 * returns draws everything and paintEvent() does nothing. The two functions at the end choose
 * options and fallback for chats and for the own profile.
 */
#include "app/ui/shared/peer_avatar.h"

#include "app/facetkit/icons.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/app_logo.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace corvane {

using platform::ui::Theme;

namespace {

// The first extended grapheme cluster of a word, so that an emoji, a flag,
// a letter outside the BMP or a letter with its combining mark stays whole.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    // toNextBoundary() answers -1 when there is no further boundary; the whole word is then
    // returned.
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
}

bool sameBytes(const std::optional<QByteArray> &a, const std::optional<QByteArray> &b)
{
    if (!a || !b)
        return !a && !b;
    // Compares the buffer, not the contents, so the cost doesn't grow with the picture. Equal
    // bytes in two separate buffers count as different, which costs one extra decode and redraw.
    return a->isSharedWith(*b);
}

// The notes chat's avatar: a bookmark on a disc of the accent.
class NotesMark : public QWidget {
public:
    NotesMark(qreal radius, const facetkit::PeerAvatarStyle &style, QWidget *parent = nullptr)
        : QWidget(parent), m_radius(radius), m_style(style)
    {
        // Rounded up so that a fractional radius still fits: 10.3 gives 20.6, hence a side of 21.
        const int side = qCeil(2 * radius);
        setFixedSize(side, side);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.notesFill.color());
        painter.drawEllipse(QRectF(rect()));
        const int iconSize = qRound(m_radius) + m_style.notesIconGrowth;
        const QPixmap icon = facetkit::iconPixmap(QStringLiteral("bookmark_border"), iconSize,
                                                  m_style.notesIcon.color(), layoutDirection(), devicePixelRatioF());
        // The pixmap's size is in device pixels while the painter works in logical ones. At ratio
        // 2, a 40-pixel icon is 20 wide and starts at x = 10 in a 40-wide widget.
        const QSizeF logical = QSizeF(icon.size()) / icon.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), icon);
    }

private:
    qreal m_radius;
    facetkit::PeerAvatarStyle m_style;
};

} // namespace

QString initialsFor(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString initials;
    // Takes two words at most: "ada king lovelace" gives "AK". Upper-casing can lengthen a
    // grapheme, as "ß" becomes "SS".
    for (qsizetype i = 0; i < qMin<qsizetype>(2, words.size()); ++i)
        initials += firstGrapheme(words[i]).toUpper();
    return initials;
}

PeerAvatar::PeerAvatar(Options options, QWidget *parent, const facetkit::PeerAvatarStyle &style)
    : QWidget(parent), m_options(std::move(options)), m_style(style)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a builder the size isn't fixed here; it follows from the layout and the widget the
    // builder returns.
    if (!m_options.builder) {
        const int side = qCeil(2 * m_options.radius);
        setFixedSize(side, side);
    }
    if (m_options.fallback) {
        m_options.fallback->setParent(this);
        layout->addWidget(m_options.fallback, 0, Qt::AlignCenter);
    }
    platform::ui::TextScale::setTextRole(this, m_style.initialsRole, m_style.initialsWeight);
    setAccessibleName(m_options.name);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));

    SecureStore &store = SecureStore::instance();
    platform::Revision &revision = m_options.linkedApp ? store.linkedAppsRevision() : store.contactsRevision();
    connect(&revision, &platform::Revision::changed, this, [this] { load(); });

    // Must run before the first load answers: it shows the fallback or the builder's empty view
    // meanwhile. If the store has no picture, take() sees no change and returns, so nothing else
    // would build that content.
    rebuildContent();
    load();
}

PeerAvatar::~PeerAvatar() = default;

void PeerAvatar::setPeer(const QString &peer, const QString &name)
{
    const bool otherPeer = peer != m_options.peer;
    m_options.peer = peer;
    m_options.name = name;
    setAccessibleName(name);
    if (otherPeer)
        load();
    update();
}

void PeerAvatar::load()
{
    // Taken before the coroutine starts. If one peer's load holds ticket 4 and setPeer() then
    // draws 5, a late answer for 4 is dropped.
    const quint64 generation = m_load.next();
    // The lambda captures nothing and takes its values as parameters, because those are copied
    // into the coroutine's frame. Captures would live in the lambda object, which is gone once
    // load() returns, while the task may still be waiting. The QPointer turns null if the avatar
    // is destroyed in the meantime.
    auto run = [](QPointer<PeerAvatar> self, QString peer, bool linkedApp,
                  quint64 generation) -> QCoro::Task<void> {
        SecureStore &store = SecureStore::instance();
        auto pending = linkedApp ? store.clientAvatar(peer) : store.contactAvatar(peer);
        const std::optional<QByteArray> picture = co_await std::move(pending);
        // A newer load (a bump or another peer) answers for the avatar.
        if (!self || !self->m_load.isLatest(generation))
            co_return;
        self->take(picture);
    };
    platform::spawn(run(QPointer<PeerAvatar>(this), m_options.peer, m_options.linkedApp, generation),
                    QStringLiteral("[PeerAvatar] load"));
}

void PeerAvatar::take(const std::optional<QByteArray> &picture)
{
    // The store hands back the same bytes until a picture changes, so a bump
    // for somebody else's picture redraws nothing here.
    if (sameBytes(picture, m_picture))
        return;
    m_picture = picture;
    // Bytes that can't be decoded give a null image. The avatar then looks as if it had no
    // picture, although picture() still returns the bytes.
    m_decoded = m_picture ? QImage::fromData(*m_picture) : QImage();
    rebuildContent();
    update();
    Q_EMIT pictureChanged();
}

void PeerAvatar::rebuildContent()
{
    if (m_options.builder) {
        // The old view goes first, so the layout holds one at a time. The builder may return null,
        // which leaves the avatar empty.
        delete m_content;
        m_content = m_options.builder(this, m_picture);
        if (m_content)
            layout()->addWidget(m_content);
        return;
    }
    // Decided by the decoded image rather than the bytes, the same test paintEvent() uses, so
    // fallback and picture are not shown together.
    if (m_options.fallback)
        m_options.fallback->setVisible(m_decoded.isNull());
}

QSize PeerAvatar::sizeHint() const
{
    if (m_options.builder)
        return QWidget::sizeHint();
    const int side = qCeil(2 * m_options.radius);
    return {side, side};
}

void PeerAvatar::paintEvent(QPaintEvent *)
{
    if (m_options.builder)
        return;
    const bool hasPicture = !m_decoded.isNull();
    if (!hasPicture && m_options.fallback)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * m_options.radius, 2 * m_options.radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.background.color());
    // The disc is drawn under a picture too, so transparent parts of it show the background
    // colour.
    painter.drawEllipse(circle);
    if (hasPicture) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Cover the circle, cropping the longer side around its centre.
        const QSizeF cover = QSizeF(m_decoded.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // For a 200 by 100 picture and radius 20, cover is 80 by 40 and the target starts at x =
        // 20 - 40 = -20, so the clip cuts 20 from each side.
        const QRectF target(circle.center().x() - cover.width() / 2, circle.center().y() - cover.height() / 2,
                            cover.width(), cover.height());
        painter.drawImage(target, m_decoded);
        return;
    }
    painter.setPen(m_style.initials.color());
    painter.setFont(font());
    painter.drawText(circle, Qt::AlignCenter, initialsFor(m_options.name));
}

PeerAvatar *chatAvatar(bool isNotesChat, const QString &peer, const QString &name, qreal radius, QWidget *parent)
{
    PeerAvatar::Options options;
    options.peer = peer;
    options.name = name;
    options.radius = radius;
    // Created without a parent; the PeerAvatar constructor adopts it. The peer is still loaded, so
    // the bookmark shows only as long as no picture decodes.
    if (isNotesChat)
        options.fallback = new NotesMark(radius, facetkit::st::peerAvatar());
    return new PeerAvatar(std::move(options), parent);
}

QWidget *ownerAvatarIcon(const std::optional<QString> &ownAddress, QWidget *parent)
{
    const int ownerRadius = facetkit::st::peerAvatar().ownerRadius;
    // Without an address there is nothing to load, so the logo itself is returned instead of an
    // avatar around it.
    if (!ownAddress)
        return appLogo(2 * ownerRadius, parent);
    PeerAvatar::Options options;
    options.peer = *ownAddress;
    options.name = *ownAddress;
    options.radius = ownerRadius;
    options.fallback = appLogo(2 * ownerRadius);
    return new PeerAvatar(std::move(options), parent);
}

} // namespace corvane
