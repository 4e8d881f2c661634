/*
 * Builds the user's address card, the scrolling page that can hold it, and the log-out flow that
 * ends in erasing the profile. The card is replaced as a whole on a name, theme or language
 * change; loadName refreshes the name first and then rebuilds, so title, QR code and shared text
 * agree. Chip clicks start coroutines that hold a weak pointer to the card, because it can be
 * destroyed while a sheet is open. Logging out asks up to two questions before
 * wipeProfileAndRestart takes over with the owner check.
 */
#include "app/ui/profile/profile_screen.h"

#include "app/crypto/address_text.h"
#include "app/facetkit/action_chip.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/card_fit.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/rename_sheet.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/services/app_flags.h"
#include "app/ui/backup/backup_transfer.h"
#include "app/ui/contacts/address_share_text.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/profile/delete_account.h"
#include "app/ui/profile/profile_style.h"
#include "app/ui/shared/shared_actions.h"
#include "app/ui/shared/sheet_answers.h"
#include "platform/core/spawn.h"
#include "platform/ui/fill_background.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

namespace {

const QString kComponent = QStringLiteral("[Profile] ");

// The first log-out question: a close button and the title on one row, the
// warning, "Save a backup…" (the sheet stays) and the red erase button.
// Enter answers true, Escape nothing.
// `saved` is set once a backup was written from the sheet.
QWidget *buildLogOutSheet(std::shared_ptr<bool> saved)
{
    const facetkit::ProfileStyle &style = facetkit::st::profile();
    // One handle is shared by the buttons and the answering wrapper. It is made before the sheet
    // exists, so the actions look the sheet up through it when they run.
    const SheetHandle ref = makeSheetHandle();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("logOutSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppLocalizations &l10n = AppLocalizations::of(content);

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *close = new CardRoundButton(QStringLiteral("close"), facetkit::ColorSpec{platform::ui::ColorRole::onSurface}.color(),
                                      l10n.close());
    close->setObjectName(QStringLiteral("logOutClose"));
    QObject::connect(close, &QAbstractButton::clicked, content, dismissSheet(ref));
    row->addWidget(close);
    QLabel *title = facetkit::sheetLabel(l10n.logOutQuestion(), style.sheetTitleRole, style.sheetTitleWeight,
                                         style.sheetText);
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    // Balances the close button so the title sits in the middle.
    auto *balance = new QWidget;
    // Takes the close button's own size hint, so the title stays centred if that button's size
    // changes.
    balance->setFixedSize(close->sizeHint());
    row->addWidget(balance);
    column->addWidget(header);
    column->addSpacing(style.sheetTitleGap);

    QLabel *warning = facetkit::sheetLabel(l10n.logOutWarning(), facetkit::TextRole::bodyMedium, -1, style.sheetText);
    warning->setObjectName(QStringLiteral("logOutWarning"));
    warning->setAlignment(Qt::AlignCenter);
    column->addWidget(warning);
    column->addSpacing(style.sheetButtonGap);

    auto *backup = new facetkit::SecondaryButton(l10n.logOutBackupAction());
    backup->setObjectName(QStringLiteral("logOutBackup"));
    // Runs on a later click, so it takes the handle and the flag by value. The flag is shared with
    // logOut, which reads it after the sheet has closed.
    backup->setAsyncAction([ref, saved]() -> QCoro::Task<void> {
        QPointer<QWidget> sheet = *ref;
        if (!sheet)
            co_return;
        auto exporting = exportBackup(sheet);
        // The flag is only ever raised: a cancelled or failed second export does not undo a backup
        // that was already saved.
        if (co_await std::move(exporting))
            *saved = true;
    });
    column->addWidget(backup);
    column->addSpacing(style.sheetButtonGap);
    auto *wipe = new facetkit::SecondaryButton(l10n.logOutWipeAction());
    wipe->setObjectName(QStringLiteral("logOutWipe"));
    wipe->setColor(style.destructive.color());
    // True is the one answer logOut goes on with; closing the sheet in another way ends the flow
    // there.
    wipe->setAction(closeSheetWith(ref, true));
    column->addWidget(wipe);
    return answeringSheet(ref, true, new facetkit::AppBottomSheetBody(content));
}

} // namespace

// ---- ProfileDetailsContent ----

ProfileDetailsContent::ProfileDetailsContent(IdentityKeys keys, bool showClose, bool isOwn,
                                             std::function<void()> onSendMessage, QWidget *parent)
    : QWidget(parent), m_keys(std::move(keys)), m_showClose(showClose), m_isOwn(isOwn),
      m_onSendMessage(std::move(onSendMessage))
{
    setObjectName(QStringLiteral("profileDetails"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name = AppFlags::displayName();
    // The layout must be in place by now: loadName ends in rebuild, which adds the first card to
    // it.
    loadName();
    connect(&AppFlags::profileRevision(), &platform::Revision::changed, this, [this] { loadName(); });
    // The chips' icons are painted in fixed colours and the texts are fetched while building, so a
    // theme or language change needs a new card, though not a fresh read of the name.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] { rebuild(); });
    followLanguage(this, [this] { rebuild(); });
}

// Reads the stored name again and always rebuilds, even when it is unchanged. Surrounding spaces
// are cut, and a blank name counts as none: "  Ana " becomes "Ana", while "   " becomes no name
// and the title falls back to the "My profile" text.
void ProfileDetailsContent::loadName()
{
    std::optional<QString> name = AppFlags::displayName();
    if (name) {
        *name = name->trimmed();
        if (name->isEmpty())
            name.reset();
    }
    m_name = std::move(name);
    rebuild();
}

// Uses the name as loadName left it, so the code carries the trimmed name or none at all, never a
// blank one.
QString ProfileDetailsContent::qrText() const
{
    return formatAddressQr(m_keys.address(), m_name);
}

// Built around qrText, so the shared text and the QR code on the card hold the same address and
// name.
QString ProfileDetailsContent::shareText() const
{
    return addressShareText(this, true, qrText());
}

// Makes a complete new card from m_keys, m_name and the two flags, then puts it where the old one
// was. It does not read the stored name, so call loadName when that may have changed. Pointers got
// from card() earlier must not be kept across a call.
void ProfileDetailsContent::rebuild()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::ContactCardStyle &cardStyle = facetkit::st::contactCard();
    const facetkit::ProfileStyle &style = facetkit::st::profile();

    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("profileActions"));
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(cardStyle.chipSpacing);
    row->addStretch(1);
    // Adds one chip without a visible label; the localized text goes in as its tip. It captures
    // the locals by reference, which holds because it is called only within this function.
    const auto chip = [&](const char *objectName, const QString &icon, const QColor &color, const QString &tip,
                          std::function<void()> action) {
        auto *button = new facetkit::AppActionChip(QIcon(facetkit::iconPixmap(icon, style.chipIcon, color)), QString(),
                                                   std::move(action), color, tip);
        button->setObjectName(QString::fromLatin1(objectName));
        row->addWidget(button);
    };
    // The actions hold a weak pointer and check it on each click, so a chip that fires after this
    // widget is gone does nothing.
    const QPointer<ProfileDetailsContent> self(this);
    chip("profileSend", QStringLiteral("chat_bubble_outline"),
         cardStyle.sendColor.color(platform::ui::Theme::instance().brightness()), l10n.sendMessageTooltip(), [self] {
             // The callback is looked up at click time, so setSendMessageAction takes effect
             // without a rebuild.
             if (self && self->m_onSendMessage)
                 self->m_onSendMessage();
         });
    chip("profileEditName", QStringLiteral("edit"), facetkit::kitColor(facetkit::KitColor::accent), l10n.myName(),
         [self] {
             if (self)
                 platform::spawn(self->editName(), kComponent + QStringLiteral("edit name"));
         });
    chip("profileShare", QStringLiteral("share"), facetkit::ColorSpec{platform::ui::ColorRole::onSurface}.color(),
         l10n.share(), [self] {
             if (self)
                 self->share();
         });
    chip("profileLogOut", QStringLiteral("logout"), style.destructive.color(), l10n.logOut(), [self] {
        if (self)
            platform::spawn(self->logOut(), kComponent + QStringLiteral("log out"));
    });
    // Together with the stretch before the first chip, this centres the row.
    row->addStretch(1);

    ContactSheetLayout::Fields fields;
    fields.title = m_name.value_or(l10n.myProfile());
    fields.qrText = qrText();
    fields.shareText = shareText();
    fields.address = m_keys.address();
    fields.showClose = m_showClose;
    fields.isOwn = m_isOwn;
    fields.actions = actions;
    auto *card = new ContactSheetLayout(std::move(fields));
    card->setObjectName(QStringLiteral("profileCard"));
    // The first build appends the card; later ones swap it in at the same place in the layout.
    if (m_card) {
        layout()->replaceWidget(m_card, card);
        m_card->hide();
        // Out of the tree at once, so a lookup by name meets only the new
        // card until the old one is deleted.
        m_card->setParent(nullptr);
        // Deletion waits for the event loop, so a handler of the old card that is still running
        // can finish first.
        m_card->deleteLater();
    } else {
        layout()->addWidget(card);
    }
    m_card = card;
}

// Asks for a new name, starting from the current one or an empty field, then stores and shows it.
QCoro::Task<void> ProfileDetailsContent::editName()
{
    QPointer<ProfileDetailsContent> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto asking = facetkit::showRenameSheet(this, l10n.nameLabel(), m_name.value_or(QString()), l10n.myName(),
                                            l10n.profileNameHint());
    const std::optional<QString> name = co_await std::move(asking);
    // Only a sheet closed without an answer stops here. An empty answer goes on to be stored, and
    // loadName treats a blank name as none.
    if (!name)
        co_return;
    // Comes before the check of self on purpose: storing needs no widget, so the name is kept even
    // if the card went away while the sheet was open.
    AppFlags::setDisplayName(*name);
    if (self)
        self->loadName();
}

void ProfileDetailsContent::share()
{
    platform::spawn(shareAddressText(this, shareText()), kComponent + QStringLiteral("share"));
}

// Leads from the log-out sheet to the erasure. Without a saved backup the user passes three
// checks: the sheet, the "no backup" question and the owner check; with one, the middle question
// is skipped. Stopping at any of them leaves the profile as it was.
QCoro::Task<void> ProfileDetailsContent::logOut()
{
    QPointer<ProfileDetailsContent> self(this);
    // Held by both this coroutine and the sheet's backup action, so it stays valid whichever of
    // them ends last.
    const auto saved = std::make_shared<bool>(false);
    auto asking = facetkit::showAppBottomSheet<bool>(this, [saved](QWidget *) { return buildLogOutSheet(saved); });
    const std::optional<bool> answer = co_await std::move(asking);
    // After each wait self is tested before any member is used. Comparing with true turns away
    // both a false answer and a missing one.
    if (!self || answer != true)
        co_return;
    // Asking "without a backup?" right after one was saved from the same
    // sheet would be untrue; the owner check below still stands.
    if (!*saved) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        facetkit::ConfirmSheetOptions options;
        options.title = l10n.logOutNoBackupQuestion();
        options.message = l10n.logOutBackupOfferMessage();
        options.confirmColor = facetkit::kitColor(facetkit::KitColor::destructive);
        auto confirming = facetkit::showAppConfirmBottomSheet(this, l10n.noLabel(), l10n.yesLabel(), options);
        const std::optional<bool> sure = co_await std::move(confirming);
        if (!self || sure != true)
            co_return;
    }
    // The weak pointer was checked just above, with no wait in between, so the text can be fetched
    // through it.
    auto wiping = wipeProfileAndRestart(self, AppLocalizations::of(self).logOut());
    co_await std::move(wiping);
}

// ---- ProfileScreen ----

ProfileScreen::ProfileScreen(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileScreen"));
    const facetkit::ProfileStyle &style = facetkit::st::profile();
    m_content = new ProfileDetailsContent(std::move(keys), showClose, isOwn, std::move(onSendMessage));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(style.pagePadding);
    m_content->setMaximumWidth(style.maxWidth);
    column->addWidget(m_content, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Takes the spare height on a tall page, so the card stays at the top.
    column->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, which lets the card wrap to it and leaves
    // scrolling to the vertical direction.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(inner);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // The viewport and the inner widget lie over the page, so all three are filled. The style is
    // read inside the lambda, so a theme change picks up the new colour.
    const auto applyColors = [this, inner] {
        const QColor background = facetkit::st::profile().background.color();
        platform::ui::fillBackground(this, background);
        platform::ui::fillBackground(m_scroll->viewport(), background);
        platform::ui::fillBackground(inner, background);
    };
    applyColors();
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, applyColors);
}

// Must match the margins and width cap set in the constructor. With a padding of 16 on each side
// and a cap of 520, a width of 600 leaves 568 and is capped to 520, 360 gives 328, and 20 gives 0
// rather than a negative width. A card 400 high then makes the page 432.
int ProfileScreen::heightForWidth(int width) const
{
    const facetkit::ProfileStyle &style = facetkit::st::profile();
    const QMargins padding = style.pagePadding;
    const int inner = qMin(style.maxWidth, qMax(0, width - padding.left() - padding.right()));
    const int card =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : m_content->sizeHint().height();
    return padding.top() + card + padding.bottom();
}

bool ProfileScreen::hasHeightForWidth() const
{
    return facetkit::cardFitsContent(this);
}

} // namespace corvane
