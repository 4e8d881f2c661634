/*
 * Takes a seed phrase by typing, pasting or scanning, checks it, and passes valid words to key
 * derivation before the restore page takes over. Free functions do the deciding without a widget:
 * text becomes words, words a decision, and a decision an error line. The field turns a plain
 * Enter into a signal and wipes what a paste has read; the screen runs one submit coroutine for
 * that signal and for the Next button. Each change of the text clears the error and recomputes the
 * field's height. The coroutines hold a QPointer, because the page can be destroyed while they
 * wait.
 */
#include "app/ui/onboarding/seed_import_screen.h"

#include "app/crypto/bip39.h"
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/icons.h"
#include "app/generated/app_localizations.h"
#include "app/ui/onboarding/derive_keys_dialog.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/onboarding/onboarding_style.h"
#include "app/ui/onboarding/restore_backup_screen.h"
#include "app/ui/shared/scan_qr_screen.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace corvane {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

namespace {

// Bounds on the rows the field shows. Shorter text still gets three rows of height; beyond five
// the height stops growing and the text scrolls inside the field.
constexpr int kMinLines = 3;
constexpr int kMaxLines = 5;

// The primary selection holds what was last selected in the field; it is
// the program's to clear only while the program owns it.
void clearOwnSelection()
{
    // On platforms without a primary selection supportsSelection() is false, and nothing is
    // touched.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection() && clipboard->ownsSelection())
        clipboard->setText(QString(), QClipboard::Selection);
}

} // namespace

QStringList parseSeedWords(const QString &text)
{
    // Static, so the pattern is compiled once. Commas and spaces side by side form one separator,
    // and SkipEmptyParts drops the empty pieces at either end: " One,  TWO\nthree," gives "one",
    // "two", "three".
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // QString::toLower follows no locale, so a Turkish interface keeps "I"
    // as "i".
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

SeedSubmitDecision seedSubmitDecision(const QString &text)
{
    // The kind starts as derive, so only a refusal assigns it. The count is tested first, so
    // validateMnemonic is called with exactly 12 words.
    SeedSubmitDecision decision;
    decision.words = parseSeedWords(text);
    decision.count = int(decision.words.size());
    // No other length passes: 24 words are refused with count 24, and an empty field with count 0.
    if (decision.count != 12)
        decision.kind = SeedSubmitDecision::Kind::wrongCount;
    else if (!validateMnemonic(decision.words))
        decision.kind = SeedSubmitDecision::Kind::checksum;
    // A refusal carries the count but not the words, so nothing on the error path holds the
    // phrase.
    if (decision.kind != SeedSubmitDecision::Kind::derive)
        decision.words.clear();
    return decision;
}

QString seedSubmitError(const SeedSubmitDecision &decision, const AppLocalizations &l10n)
{
    // There is no default label, so a compiler can warn when Kind gains a value. Derive falls
    // through to the empty string, which setError takes as "no error".
    switch (decision.kind) {
    case SeedSubmitDecision::Kind::wrongCount: return l10n.seedNeed12Words(decision.count);
    case SeedSubmitDecision::Kind::checksum: return l10n.seedChecksumError();
    case SeedSubmitDecision::Kind::derive: break;
    }
    return QString();
}

// ---- SeedPhraseEdit ----

SeedPhraseEdit::SeedPhraseEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("seedImportField"));
    setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Tab moves on to the next control instead of putting a tab character into the phrase.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The words are Latin whatever the interface's direction.
    const auto applyColors = [this] {
        // The palette stores a resolved colour, not a role, so it has to be set again at every
        // theme change. Starting from the current palette leaves its other colours as they are.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, facetkit::ColorSpec{facetkit::ColorRole::onSurface}.color());
        setPalette(palette);
    };
    applyColors();
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, applyColors);
    // Copies the document's present option and changes only the direction and the wrap mode, so
    // its other settings survive.
    document()->setDefaultTextOption([this] {
        QTextOption option = document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return option;
    }());
}

void SeedPhraseEdit::insertFromMimeData(const QMimeData *source)
{
    QPlainTextEdit::insertFromMimeData(source);
    // A drop also arrives here, called by the base class from within dropEvent, and the flag is
    // the only thing that tells it from a paste.
    if (m_dropping)
        return;
    // Inserted first, then the source it was read from is wiped, so the
    // phrase does not stay where any program can read it.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        // Qt pastes the primary selection while it handles the middle button's release, so the
        // flag is up exactly during that insertion. Other pastes find it down and wipe the
        // ordinary clipboard.
        if (m_middlePaste)
            clipboard->setText(QString(), QClipboard::Selection);
        else
            clipboard->setText(QString(), QClipboard::Clipboard);
    }
}

void SeedPhraseEdit::dropEvent(QDropEvent *event)
{
    // The base class inserts the dropped data before it returns, so raising the flag around this
    // call is enough.
    m_dropping = true;
    QPlainTextEdit::dropEvent(event);
    m_dropping = false;
}

void SeedPhraseEdit::mouseReleaseEvent(QMouseEvent *event)
{
    m_middlePaste = event->button() == Qt::MiddleButton;
    QPlainTextEdit::mouseReleaseEvent(event);
    m_middlePaste = false;
}

void SeedPhraseEdit::keyPressEvent(QKeyEvent *event)
{
    // With Shift, Ctrl or Alt held the key goes to the base class. The keypad modifier is not in
    // the mask, so Enter on the number pad submits too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // Returning without calling the base class keeps a line break out of the text.
        event->accept();
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- SeedImportScreen ----

SeedImportScreen::SeedImportScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("seedImportScreen"));
    const facetkit::SeedCreateStyle &style = facetkit::st::seedCreate();
    const AppLocalizations &l10n = AppLocalizations::of(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(style.margin, style.margin, style.margin, 0);
    column->setSpacing(0);
    column->addWidget(new facetkit::AppFormFieldLabel(l10n.seedPhrase()));

    m_field = new SeedPhraseEdit;
    const auto iconButton = [](const QString &icon, const QString &tooltip, const char *objectName) {
        auto *button = new facetkit::BarIconButton(
            QIcon(facetkit::iconPixmap(icon, 24, facetkit::ColorRole::onSurfaceVariant)), tooltip);
        button->setObjectName(QString::fromLatin1(objectName));
        return button;
    };
    auto *icons = new QWidget;
    auto *iconRow = new QHBoxLayout(icons);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(0);
    m_paste = iconButton(QStringLiteral("content_paste"), l10n.pasteFromClipboard(), "seedImportPaste");
    connect(m_paste, &QAbstractButton::clicked, this, [this] { pasteFromButton(); });
    iconRow->addWidget(m_paste, 0, Qt::AlignTop);
    // Without scanning support no button is made and m_scan stays null, so users of scanButton()
    // must check for it.
    if (ScanQrScreen::supported) {
        m_scan = iconButton(QStringLiteral("qr_code_scanner"), l10n.scanQrAction(), "seedImportScan");
        connect(m_scan, &QAbstractButton::clicked, this,
                [this] { platform::spawn(scan(), QStringLiteral("[SeedImport] scan")); });
        iconRow->addWidget(m_scan, 0, Qt::AlignTop);
    }
    facetkit::FieldDecoration decoration;
    decoration.hintText = l10n.seedImportHint();
    decoration.hintMaxLines = 3;
    decoration.contentPadding = QMargins(12, 12, 2, 12);
    decoration.suffixIcon = icons;
    m_decorated = new facetkit::DecoratedField(m_field, facetkit::appFormFieldDecoration(decoration));
    m_decorated->setObjectName(QStringLiteral("seedImportDecoration"));
    column->addWidget(m_decorated);

    m_error = onboardingLabel(QString(), facetkit::TextRole::bodySmall, facetkit::ColorSpec{facetkit::ColorRole::error});
    m_error->setObjectName(QStringLiteral("seedImportError"));
    m_error->setContentsMargins(6, 0, 0, 6);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);

    // setPlainText emits this signal as well, so a phrase filled in by the paste button or a scan
    // also clears the old error and resizes the field.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        setError(QString());
        growField();
    });
    // A signal handler cannot await, so the coroutine is spawned here. The Next button below is
    // given the task itself.
    connect(m_field, &SeedPhraseEdit::submitted, this,
            [this] { platform::spawn(submit(), QStringLiteral("[SeedImport] submit")); });
    // The height is worked out from the font's line spacing, so it goes stale when the text scale
    // changes.
    connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this, [this] { growField(); });

    QScrollArea *scroll = onboardingScroll(content);
    facetkit::PrimaryButton *next = onboardingNextButton(l10n.nextLabel());
    next->setObjectName(QStringLiteral("seedImportNext"));
    next->setAsyncAction([this] { return submit(); });
    m_next = next;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new facetkit::AuthScaffold(facetkit::appScreenBar(l10n.seedImportTitle()), scroll, next));
    growField();
}

SeedImportScreen::~SeedImportScreen()
{
    // A selection made in the field would outlive the page as the primary
    // selection, which any client can read and clipboard managers keep.
    clearOwnSelection();
}

void SeedImportScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only; when the page is shown again, focus is not pulled
    // back to the field.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_field->setFocus(Qt::OtherFocusReason);
    }
    // The number of wrapped lines depends on the field's width, so the height set in the
    // constructor is worked out again here.
    growField();
}

// Fits the field's height to its wrapped lines. With a line spacing of 20, a document margin of 4
// and four lines, the height is 4 * 20 + 2 * 4 = 88, plus the frame's top and bottom.
void SeedImportScreen::growField()
{
    const QFontMetricsF metrics(m_field->font());
    int lines = 0;
    // A block is one paragraph and may wrap to several lines. One that is empty or not yet laid
    // out counts as a single line.
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // An empty document has one block, so 1 becomes 3; nine lines become 5.
    lines = std::clamp(lines, kMinLines, kMaxLines);
    const QMargins frame = m_field->contentsMargins();
    const int height = int(std::ceil(lines * metrics.lineSpacing() + 2 * m_field->document()->documentMargin()))
                       + frame.top() + frame.bottom();
    // Most keystrokes do not change the line count; skipping them spares the page a new layout
    // pass.
    if (m_field->height() != height)
        m_field->setFixedHeight(height);
}

void SeedImportScreen::setError(const QString &error)
{
    // Runs at every edit. While no error is shown, text and visibility already match and the call
    // ends here.
    if (m_error->text() == error && m_error->isVisible() == !error.isEmpty())
        return;
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_decorated->setHasError(!error.isEmpty());
}

void SeedImportScreen::pasteFromButton()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // A clipboard of nothing but white space counts as empty, and then both the field and the
    // clipboard stay as they are.
    const QString text = clipboard->text().trimmed();
    if (text.isEmpty())
        return;
    // Replaces the whole text, whereas a paste by keyboard inserts at the cursor.
    m_field->setPlainText(text);
    m_field->moveCursor(QTextCursor::End);
    // setPlainText does not pass through insertFromMimeData, so the wipe done there has to be
    // repeated here.
    clipboard->setText(QString());
    setError(QString());
}

QCoro::Task<void> SeedImportScreen::submit()
{
    QPointer<SeedImportScreen> self(this);
    // The text is read once, before any wait; later edits of the field do not change the words
    // being derived.
    const SeedSubmitDecision decision = seedSubmitDecision(m_field->toPlainText());
    if (decision.kind != SeedSubmitDecision::Kind::derive) {
        setError(seedSubmitError(decision, AppLocalizations::of(this)));
        co_return;
    }
    setError(QString());
    // The decision lives in the coroutine's frame, so its words stay valid until the derivation
    // has finished.
    auto deriving = deriveIdentityWithProgress(this, decision.words);
    const bool stored = co_await std::move(deriving);
    // After the wait `this` may be gone, so self is tested before anything of the page is used.
    if (!stored || !self)
        co_return;
    Navigator *navigator = Navigator::maybeOf(self);
    if (!navigator)
        co_return;
    // The restore page replaces the whole flow: no way back to the words.
    navigator->pushRoute(new Route(RouteKind::page, new RestoreBackupScreen), [](Route *) { return false; });
}

QCoro::Task<void> SeedImportScreen::scan()
{
    QPointer<SeedImportScreen> self(this);
    auto scanning = scanQr(this, AppLocalizations::of(this).scanSeedTitle());
    // An empty result leaves the field's text and error untouched.
    const std::optional<QString> text = co_await std::move(scanning);
    if (!text || !self)
        co_return;
    // The scanned text is not checked here; it goes through the same decision as typed words when
    // the user submits.
    self->m_field->setPlainText(*text);
    self->setError(QString());
}

} // namespace corvane
