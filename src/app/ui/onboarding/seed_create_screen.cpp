/*
 * Generates one phrase per screen and uses that same list for the word view, copying, printing and
 * key derivation. The check box controls the Next button: ticking it gives the button its action
 * and clearing it takes the action away. Next runs the derivation dialog and, once the identity is
 * stored, replaces the flow with the PIN setup. The destructor clears a copied phrase that is
 * still pending on the clipboard.
 */
#include "app/ui/onboarding/seed_create_screen.h"

#include "app/crypto/bip39.h"
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/check_row.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/icons.h"
#include "app/generated/app_localizations.h"
#include "app/ui/onboarding/derive_keys_dialog.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/onboarding/onboarding_style.h"
#include "app/ui/onboarding/pin_setup_screen.h"
#include "app/ui/onboarding/seed_words_view.h"
#include "app/ui/shared/seed_clipboard.h"
#include "app/ui/shared/seed_print.h"
#include "app/ui/shared/warning_hint_card.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

using facetkit::ColorRole;

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

// The words are generated in the initializer list, so they are ready before the word view below is
// built from them.
SeedCreateScreen::SeedCreateScreen(QWidget *parent) : QWidget(parent), m_words(generateMnemonic())
{
    setObjectName(QStringLiteral("seedCreateScreen"));
    const facetkit::SeedCreateStyle &style = facetkit::st::seedCreate();
    const AppLocalizations &l10n = AppLocalizations::of(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(style.margin, style.margin, style.margin, 0);
    column->setSpacing(0);
    column->addWidget(new facetkit::AppFormFieldLabel(l10n.seedPhrase()));
    m_wordsView = new SeedWordsView(m_words, style);
    column->addWidget(m_wordsView);
    column->addWidget(verticalGap(style.sectionGap));
    column->addWidget(new WarningHintCard(l10n.seedCreateWarningTitle(), l10n.seedCreateWarning()));
    column->addWidget(verticalGap(style.sectionGap));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(style.sectionGap);
    auto *copy = new facetkit::SecondaryButton(l10n.copy());
    copy->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("content_copy"), 24, ColorRole::onSurface)));
    // Joins the words with single spaces into one line, the usual written form of a mnemonic. The
    // join happens at the press, so no joined copy is kept in the page.
    copy->setAction([this] { copySeedToClipboard(this, m_words.join(QLatin1Char(' '))); });
    copy->setObjectName(QStringLiteral("seedCopy"));
    m_copy = copy;
    actionRow->addWidget(copy, 1);
    auto *print = new facetkit::SecondaryButton(l10n.printSeedAction());
    print->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("print"), 24, ColorRole::onSurface)));
    print->setAsyncAction([this] { return printSeedPhrase(this, m_words); });
    print->setObjectName(QStringLiteral("seedPrint"));
    m_print = print;
    actionRow->addWidget(print, 1);
    column->addWidget(actions);
    column->addStretch(1);

    // A copy of the shared check row style; the changes below affect this page alone.
    facetkit::CheckRowStyle checkStyle = facetkit::st::checkRow();
    checkStyle.gap = style.checkGap;
    checkStyle.textRole = style.checkRole;
    checkStyle.text = style.checkText;
    checkStyle.tintBox = false;
    auto *check = new facetkit::CheckRow(l10n.seedAcknowledge(), checkStyle);
    m_acknowledge = check->box();
    m_acknowledge->setObjectName(QStringLiteral("seedAcknowledge"));
    // toggled fires only when the state changes, not for the initial unticked box, so the
    // constructor sets the starting state itself further down.
    connect(m_acknowledge, &QCheckBox::toggled, this, [this](bool on) { setAcknowledged(on); });
    column->addWidget(check);
    column->addWidget(verticalGap(style.nextGap));

    QScrollArea *scroll = onboardingScroll(content);
    facetkit::PrimaryButton *next = onboardingNextButton(l10n.nextLabel());
    next->setObjectName(QStringLiteral("seedNext"));
    m_next = next;
    // Needs m_next, so it follows that assignment. It leaves Next without an action until the box
    // is ticked.
    setAcknowledged(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new facetkit::AuthScaffold(facetkit::appScreenBar(l10n.newKeyTitle()), scroll, next));
}

SeedCreateScreen::~SeedCreateScreen()
{
    // Leaving the phrase leaves nothing of it on the clipboard.
    wipeSeedClipboardIfPending();
}

// Can be called repeatedly: ticking, clearing and ticking again ends with the action in place. The
// cast holds because m_next is assigned from a PrimaryButton in the constructor.
void SeedCreateScreen::setAcknowledged(bool acknowledged)
{
    auto *next = static_cast<facetkit::PrimaryButton *>(m_next);
    if (acknowledged)
        next->setAsyncAction([this] { return deriveAndContinue(); });
    else
        next->clearAction();
}

// A failed or abandoned derivation leaves the page as it was, with the same words, so pressing
// Next again derives from the phrase the user has already written down.
QCoro::Task<void> SeedCreateScreen::deriveAndContinue()
{
    QPointer<SeedCreateScreen> self(this);
    const bool stored = co_await deriveIdentityWithProgress(this, m_words);
    // The page may have been destroyed during the derivation, so self is checked before it is used
    // to find the navigator.
    if (!stored || !self)
        co_return;
    // Without a navigator the coroutine ends here, before a PIN page is created that nothing would
    // own.
    Navigator *navigator = Navigator::maybeOf(self);
    if (!navigator)
        co_return;
    // No way back to the phrase: the PIN setup is the flow's only page.
    navigator->pushRoute(new Route(RouteKind::page, new PinSetupScreen(false)), [](Route *) { return false; });
}

} // namespace corvane
