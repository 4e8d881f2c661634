/*
 * Builds the card for one address: a header with title, stored picture and optional buttons, above
 * a QR code, the address, its control digits and optional actions. ContactSheetLayout makes the
 * header and passes the address data on to AddressCardBody, which works out the digits once, when
 * it is constructed. The widgets handed in as trailing and actions become children of the card and
 * are destroyed with it. The title view is replaced, not edited, when the title or the text scale
 * changes, so a pointer to it must not be kept across such a change.
 */
#include "app/ui/contacts/contact_sheet_layout.h"

#include "app/crypto/bech32.h"
#include "app/crypto/identity_keys.h"
#include "app/facetkit/icon_paint.h"
#include "app/facetkit/qr_code.h"
#include "app/facetkit/search_highlight.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/peer_avatar.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/bidi_text.h"
#include "platform/core/spawn.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The "Me" badge over the own card's code: a circle in the accent with a
// rim of the surface colour and the catalog's short word in it.
class MeBadge : public QWidget {
public:
    MeBadge(const QString &text, const facetkit::ContactCardStyle &style, QWidget *parent)
        : QWidget(parent), m_text(text), m_style(style)
    {
        setObjectName(QStringLiteral("meBadge"));
        setFixedSize(style.badgeDiameter, style.badgeDiameter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        platform::ui::TextScale::setTextRole(this, style.badgeRole, style.badgeWeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect());
        // The rim is not stroked: a full circle in the rim colour is covered by a smaller disc, so
        // the rim stays inside the widget's bounds.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.badgeRimColor.color());
        painter.drawEllipse(circle);
        painter.setBrush(m_style.badgeFill.color());
        const qreal rim = m_style.badgeRim;
        painter.drawEllipse(circle.adjusted(rim, rim, -rim, -rim));
        // The word keeps to the circle whatever the text size.
        QFont face = font();
        // What is left between the rims, less 2 pixels of air on each side: a diameter of 40 with
        // a rim of 3 leaves 40 - 6 - 4 = 30. The size then drops one pixel at a time until the
        // word fits or reaches 6, where it stops even if the word is still too wide.
        const qreal room = circle.width() - 2 * rim - 4;
        while (face.pixelSize() > 6 && QFontMetricsF(face).horizontalAdvance(m_text) > room)
            face.setPixelSize(face.pixelSize() - 1);
        painter.setFont(face);
        painter.setPen(m_style.badgeText.color());
        painter.drawText(circle, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    facetkit::ContactCardStyle m_style;
};

QString digitsOf(const QString &address)
{
    // This runs in a constructor's initialiser list, where an exception let through would keep the
    // whole card from being made.
    try {
        return digestDigits(decodeBech32(address));
    } catch (...) {
        // Cards show stored or parsed addresses, which decode; a damaged one
        // shows no digits rather than wrong ones.
        return QString();
    }
}

} // namespace

AddressCardBody::AddressCardBody(Fields fields, QWidget *parent, const facetkit::ContactCardStyle &style)
    : QWidget(parent), m_fields(std::move(fields)), m_digits(digitsOf(m_fields.address))
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    setObjectName(QStringLiteral("addressCardBody"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The badge hides part of the own code, so that code carries more redundancy to stay readable.
    // With nothing on top, the low level does and needs fewer modules for the same text.
    const facetkit::QrErrorLevel level = m_fields.isOwn ? facetkit::QrErrorLevel::quartile
                                                        : facetkit::QrErrorLevel::low;
    m_qr = new facetkit::QrCodeView(m_fields.qrText, level);
    m_qr->setObjectName(QStringLiteral("addressQr"));
    if (m_fields.isOwn) {
        m_badge = new MeBadge(l10n.meBadge(), style, m_qr);
        // The code has not been laid out yet, so its size hint stands in for its size. With a hint
        // of 200, an inset of 4 and a badge of 40, the badge goes to 156 and ends at 196. The
        // centred alignment below keeps the code from being stretched sideways away from that
        // size.
        const QSize side = m_qr->sizeHint();
        // The badge keeps to the code's bottom-right corner in both
        // directions: the code itself is never mirrored.
        m_badge->move(side.width() - style.badgeInset - style.badgeDiameter,
                      side.height() - style.badgeInset - style.badgeDiameter);
    }
    layout->addWidget(m_qr, 0, Qt::AlignHCenter);
    layout->addSpacing(style.qrGap);

    QPointer<AddressCardBody> self(this);
    facetkit::SettingsListRowOptions address;
    address.title = l10n.addressLabel();
    // Address and digits are compared across devices and languages: they
    // read left to right everywhere, or a right-to-left interface would
    // turn the digit groups around.
    address.value = platform::leftToRightText(m_fields.address);
    address.trailingIcon = QStringLiteral("content_copy");
    address.onTap = [self] {
        // What is copied is shareText, not the string in the row, which was prepared for display
        // only.
        if (self)
            copyToClipboard(self, self->m_fields.shareText, AppLocalizations::of(self).addressCopied());
    };
    m_addressRow = new facetkit::SettingsListRow(std::move(address));
    m_addressRow->setObjectName(QStringLiteral("addressRow"));
    layout->addWidget(m_addressRow);
    layout->addWidget(facetkit::settingsSectionDivider(false));

    facetkit::SettingsListRowOptions digits;
    digits.title = l10n.controlDigits();
    // Without digits the value stays empty, and the row with its hint is still there.
    digits.value = m_digits.isEmpty() ? QString() : platform::leftToRightText(m_digits);
    digits.trailingIcon = QStringLiteral("info");
    digits.onTap = [self] {
        if (!self)
            return;
        const AppLocalizations &l10n = AppLocalizations::of(self);
        platform::spawn(facetkit::showInfoBottomSheet(self, l10n.close(), l10n.controlDigitsHint()),
                        QStringLiteral("[ContactCard] digits hint"));
    };
    m_digitsRow = new facetkit::SettingsListRow(std::move(digits));
    m_digitsRow->setObjectName(QStringLiteral("digitsRow"));
    layout->addWidget(m_digitsRow);

    // Without actions the gaps are left out too. Adding the widget to the layout makes it a child
    // of this body.
    if (m_fields.actions) {
        layout->addSpacing(style.actionsGap);
        layout->addWidget(m_fields.actions);
        layout->addSpacing(style.actionsGap);
    }
}

CardRoundButton::CardRoundButton(const QString &icon, const QColor &iconColor, const QString &tooltip,
                                 QWidget *parent, const facetkit::ContactCardStyle &style)
    : QAbstractButton(parent), m_icon(icon), m_iconColor(iconColor), m_style(style)
{
    setToolTip(platform::ui::plainToolTip(tooltip));
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A virtual call in a constructor runs this class's own sizeHint(), which reads m_style,
    // already set in the initialiser list.
    setFixedSize(sizeHint());
}

void CardRoundButton::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}

QSize CardRoundButton::sizeHint() const
{
    return {m_style.roundButton, m_style.roundButton};
}

bool CardRoundButton::event(QEvent *event)
{
    // The overlay depends on underMouse(), so entering and leaving need a repaint. update() only
    // schedules it, and the paint finds the new hover state.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

void CardRoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.fillPath(circle, m_style.roundBackground.color());
    if (const qreal overlay = m_style.states.overlay(isDown(), hasFocus(), underMouse()); overlay > 0)
        painter.fillPath(circle, facetkit::faded(m_iconColor, overlay));
    facetkit::paintNamedIcon(painter, m_icon, QRectF(rect()), m_style.roundIcon, m_iconColor, layoutDirection());
}

ContactSheetLayout::ContactSheetLayout(Fields fields, QWidget *parent, const facetkit::ContactCardStyle &style)
    : QWidget(parent), m_style(style), m_title(fields.title)
{
    setObjectName(QStringLiteral("contactSheetLayout"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header bar: two slots of one width keep the title centred.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("contactSheetHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *startSlot = new QWidget;
    // The slot takes its width even without a close button, or the title would shift to the side.
    startSlot->setFixedSize(style.headerSlot, style.headerSlot);
    if (fields.showClose) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        auto *close = new CardRoundButton(QStringLiteral("close"), style.closeIcon.color(), l10n.close(), startSlot);
        close->setObjectName(QStringLiteral("contactSheetClose"));
        // The slot has no layout, so the button is centred by hand: a slot of 56 and a button of
        // 40 leave 8 on each side.
        close->move((style.headerSlot - close->width()) / 2, (style.headerSlot - close->height()) / 2);
        connect(close, &QAbstractButton::clicked, this, [this] {
            // The route is looked up at the click, since the card is built before it is placed on
            // one. Outside a route the button does nothing.
            if (platform::ui::Route *route = platform::ui::Route::of(this))
                route->pop();
        });
        m_close = close;
    }
    row->addWidget(startSlot);

    auto *middle = new QWidget;
    auto *middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->setSpacing(0);
    middleRow->addStretch(1);
    // The stored picture, and nothing at all without one.
    PeerAvatar::Options avatarOptions;
    avatarOptions.peer = fields.address;
    avatarOptions.name = fields.title;
    avatarOptions.radius = style.avatarRadius;
    auto *avatar = new PeerAvatar(std::move(avatarOptions));
    avatar->setObjectName(QStringLiteral("contactSheetAvatar"));
    // The gap is a widget, not a layout spacing, so it can be hidden with the picture. Hidden
    // widgets take no room, which leaves the title centred alone between the two stretches.
    auto *avatarGap = new QWidget;
    avatarGap->setFixedWidth(style.avatarGap);
    avatar->hide();
    avatarGap->hide();
    connect(avatar, &PeerAvatar::pictureChanged, this, [avatar, avatarGap] {
        const bool shown = avatar->picture().has_value();
        avatar->setVisible(shown);
        avatarGap->setVisible(shown);
    });
    middleRow->addWidget(avatar);
    middleRow->addWidget(avatarGap);
    m_titleView = facetkit::buildHighlightedText(m_title, QString(), facetkit::AppFonts::nameStyle(this));
    m_titleView->setObjectName(QStringLiteral("contactSheetTitle"));
    middleRow->addWidget(m_titleView, 0);
    middleRow->addStretch(1);
    row->addWidget(middle, 1);

    m_endSlot = new QWidget;
    m_endSlot->setFixedSize(style.headerSlot, style.headerSlot);
    row->addWidget(m_endSlot);
    layout->addWidget(header);
    layout->addSpacing(style.headerGap);

    // These values are matched by position, so a change in the order of AddressCardBody's fields
    // must be made here too, or one text could end up in another's place.
    m_body = new AddressCardBody(
        {fields.qrText, fields.shareText, fields.address, fields.isOwn, fields.actions}, nullptr, style);
    layout->addWidget(m_body);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new facetkit::AppBottomSheetBody(column));
    // Needs m_endSlot, which becomes the parent of the trailing widget.
    setTrailing(fields.trailing);
    connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this, [this](QWidget *scope) {
        // The signal names the widget whose scale changed. Only this card or something it sits in
        // matters; a change elsewhere, or without a scope, is passed over.
        if (scope && (scope == this || scope->isAncestorOf(this)))
            rebuildTitle();
    });
}

void ContactSheetLayout::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    rebuildTitle();
}

// The name style at the text scale of where the card now is: the card is
// built before it is placed, and the text size may change while it shows.
void ContactSheetLayout::rebuildTitle()
{
    // Remembered so that showEvent() can tell whether the title was made for another scale.
    m_titleScale = platform::ui::TextScale::resolve(this);
    auto *replacement = facetkit::buildHighlightedText(m_title, QString(), facetkit::AppFonts::nameStyle(this));
    replacement->setObjectName(QStringLiteral("contactSheetTitle"));
    if (QLayout *layout = m_titleView->parentWidget()->layout())
        layout->replaceWidget(m_titleView, replacement);
    // Deletion waits for the event loop, so the old view is hidden at once to keep it from showing
    // beside the new one. m_titleView is switched last because the steps before still need the old
    // view.
    m_titleView->hide();
    m_titleView->deleteLater();
    m_titleView = replacement;
}

void ContactSheetLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A title made at scale 1.0 and shown where 1.3 applies is rebuilt here. The fuzzy comparison
    // keeps a mere rounding difference from causing that.
    if (!qFuzzyCompare(m_titleScale, platform::ui::TextScale::resolve(this)))
        rebuildTitle();
}

void ContactSheetLayout::setTrailing(QWidget *trailing)
{
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    // Null just clears the slot.
    if (!trailing)
        return;
    // The slot has no layout, so the widget is placed by hand at its size hint: 41 wide in a slot
    // of 56 gives 15 / 2 = 7 on the left and 8 on the right.
    trailing->setParent(m_endSlot);
    const QSize size = trailing->sizeHint();
    trailing->setGeometry((m_style.headerSlot - size.width()) / 2, (m_style.headerSlot - size.height()) / 2,
                          size.width(), size.height());
    // setParent() leaves a widget hidden even if it was visible before, so it has to be shown
    // again.
    trailing->show();
}

} // namespace corvane
