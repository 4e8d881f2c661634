/*
 * Takes in an envelope's text, shows who sent it, when and what it says in a sheet, and answers
 * with the peer whose chat should open next. importEnvelope drives this: the intake runs first,
 * then intakeMetaRows loads the contacts to name people, and showIntakeSheet waits for the user's
 * choice. buildIntakeSheet cuts each value with elideToLines before it goes into a row. The
 * context widget can vanish during any wait, so importEnvelope holds it in a QPointer and tests it
 * again before using it after one.
 */
#include "app/ui/chat/intake/envelope_import.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/markdown/message_markdown.h"
#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_rows.h"
#include "app/facetkit/style_sheets.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/toast.h"
#include "app/facetkit/tokens.h"
#include "app/l10n/ascii_digits.h"
#include "app/l10n/locale_scope.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/intake/intake_style.h"
#include "platform/core/bidi_text.h"
#include "platform/core/log.h"
#include "platform/ui/theme.h"

#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Marks the log entry of an intake that failed for a reason other than a refused sender.
const QString kIntakeStep = QStringLiteral("[envelope_import] intake");

// More than two lines of any sheet can show, even in the narrowest script.
constexpr qsizetype kElideBudget = 4096;
// The start of a message whose markers the Message row drops: more than the
// row's two lines ever show, so the parse stays small for any message.
constexpr qsizetype kPreviewSource = 4 * kElideBudget;
constexpr int kElideEmoji = 32;

// Pads with one zero below ten: 7 gives "07", 12 stays "12".
void appendTwoDigits(QString &out, int value)
{
    if (value < 10)
        out += QLatin1Char('0');
    out += l10n::AsciiDigits(value).view();
}

// The own address must match exactly to read as "You"; any other address goes through chatTitle,
// so the sheet and the chats agree on names.
QString personName(const AppLocalizations &l10n, const QList<Contact> &contacts, const QString &ownAddress,
                   const QString &address)
{
    if (address == ownAddress)
        return l10n.cvfSenderYou();
    return chatTitle(l10n, contacts, ownAddress, address);
}

// The widest a row's value can be in a sheet opened from `context`: the
// card's width in a wide window, the window's width below that, less the
// sheet's and the row's insets.
int valueWidthFor(const QWidget *context, const IntakeSheetStyle &style)
{
    // Without a context the window is taken to be as wide as the widest card. In a narrow window
    // 400 wide, with 16 for each of the four insets, a value gets 400 - 64 = 336.
    const facetkit::SheetsStyle &sheets = facetkit::st::sheets();
    const QWidget *window = context ? context->window() : nullptr;
    const int windowWidth = window ? window->width() : sheets.maxCardWidth;
    const int sheetWidth = facetkit::twoPaneLayout(qreal(windowWidth))
                               ? qMin(sheets.maxCardWidth, windowWidth - 2 * sheets.cardMargin)
                               : windowWidth;
    const QMargins row = facetkit::st::settingsRow().padding;
    // Insets larger than the sheet would give a negative width, so the result stays at 1 or more.
    return qMax(1, sheetWidth - style.bodyInsets.left() - style.bodyInsets.right() - row.left() - row.right());
}

// elideToLines measures with this font, so it has to match what the row draws, text scale
// included; otherwise values are cut too early or overflow their lines. Without a scaler the
// factor is 1.
QFont valueFontFor(const QWidget *context)
{
    const auto scaler = facetkit::textScalerAt(context);
    return platform::ui::Theme::font(facetkit::st::settingsRow().body, scaler ? scaler->textScaleFactor() : 1.0);
}

} // namespace

// Converts to `zone` before splitting into date and time, since the shift can change the day as
// well. 5 March 2024, 07:09 UTC, in a zone two hours ahead gives "05.03.2024, 09:09".
QString intakeDateText(const QDateTime &sentAt, const QTimeZone &zone, QStringView separator)
{
    const QDateTime local = sentAt.toTimeZone(zone);
    const QDate date = local.date();
    const QTime time = local.time();
    QString out;
    // The length of "dd.MM.yyyy, HH:mm" with the default separator; a longer one just makes the
    // string grow.
    out.reserve(17);
    appendTwoDigits(out, date.day());
    out += QLatin1Char('.');
    appendTwoDigits(out, date.month());
    out += QLatin1Char('.');
    out += l10n::AsciiDigits(date.year()).view();
    out += separator;
    appendTwoDigits(out, time.hour());
    out += QLatin1Char(':');
    appendTwoDigits(out, time.minute());
    return out;
}

QList<IntakeRow> intakeMetaRows(const AppLocalizations &l10n, const QList<Contact> &contacts,
                                const QString &ownAddress, const std::optional<QStringList> &recipients,
                                const QString &sender, const QDateTime &sentAt, const QTimeZone &zone)
{
    QList<IntakeRow> rows;
    rows.append({l10n.cvfImportFrom(), personName(l10n, contacts, ownAddress, sender)});
    // A missing list and an empty one are treated alike: no To row, rather than one with an empty
    // value.
    if (recipients && !recipients->isEmpty()) {
        QStringList names;
        names.reserve(recipients->size());
        // Names keep the order of the recipients, and a repeated address is named again.
        for (const QString &recipient : *recipients)
            names.append(personName(l10n, contacts, ownAddress, recipient));
        rows.append({l10n.cvfImportTo(), names.join(QStringLiteral(", "))});
    }
    rows.append({l10n.cvfImportDate(), intakeDateText(sentAt, zone)});
    return rows;
}

QCoro::Task<QList<IntakeRow>> intakeMetaRows(QWidget *context, IdentityKeys keys,
                                             std::optional<QStringList> recipients, QString sender,
                                             QDateTime sentAt, ContactsSource contacts)
{
    // Loading the contacts suspends, and the widget may be destroyed meanwhile; the QPointer then
    // turns null and the rows come back empty.
    QPointer<QWidget> self(context);
    if (!contacts)
        contacts = [] { return SecureStore::instance().loadContacts(); };
    auto loading = contacts();
    const QList<Contact> list = co_await std::move(loading);
    if (!self)
        co_return QList<IntakeRow>{};
    co_return intakeMetaRows(AppLocalizations::of(self), list, keys.address(), recipients, sender, sentAt,
                             QTimeZone::systemTimeZone());
}

// The cut comes before the parse, so the parser never sees more than 16384 characters. A text of
// 20000 has its first 16384 stripped and gets an ellipsis to show that more follows.
QString intakeMessagePreview(const QString &text)
{
    if (text.size() <= kPreviewSource)
        return facetkit::MessageMarkdown::strip(text);
    return facetkit::MessageMarkdown::strip(text.left(kPreviewSource)) + QChar(0x2026);
}

// Lays out a bounded start of the text and keeps the first `lines` - 1 lines as they wrap.
// Everything after them is joined into one line and elided to the width, so the ellipsis lands at
// the end of the last visible line. Zero lines or an empty text give an empty string.
QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    if (lines <= 0 || text.isEmpty())
        return {};
    // Emoji and stacked marks cost far more to lay out than letters.
    const qsizetype affordable = facetkit::text_rules::affordableLength(text, kElideBudget, kElideEmoji);
    // Remembered because the shortened start may fit completely, and the layout alone could not
    // tell that text was left out.
    const bool cutShort = affordable < text.size();
    QString head = facetkit::text_rules::withBoundedMarkRuns(text.left(affordable));
    // Hard breaks stay breaks; the layout knows only the line separator.
    head.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    // The pair "\r\n" has to be replaced before its single characters, or "a\r\nb" would become
    // two breaks with an empty line between them.
    head.replace(QLatin1Char('\n'), QChar::LineSeparator);
    head.replace(QLatin1Char('\r'), QChar::LineSeparator);

    QTextLayout layout(head, font);
    QTextOption option;
    // A word wider than the line, such as a long address, is broken inside instead of running past
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // These views point into `head`, which must stay unchanged until they have been copied into
    // `out`.
    QList<QStringView> kept;
    qsizetype restStart = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax(1, width));
        // The last allowed line is not kept but only marks where the rest begins. With `lines` 2
        // the first line is kept and the second sets restStart; with `lines` 1 the rest starts at
        // 0.
        if (kept.size() + 1 == lines) {
            restStart = line.textStart();
            break;
        }
        kept.append(QStringView(head).mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();

    // The text ended before the last allowed line was reached. If nothing was cut by the budget,
    // it is returned whole, with its breaks as line separators.
    if (restStart < 0) {
        if (!cutShort)
            return head;
        // The whole start fits: its last line takes the ellipsis.
        restStart = kept.isEmpty() ? 0 : kept.takeLast().data() - head.constData();
    }
    QString out;
    for (QStringView line : std::as_const(kept)) {
        // A line that ended in a hard break may still carry its separator; dropping it first keeps
        // the one appended below from making an empty line.
        while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back().isSpace()))
            line.chop(1);
        out += line;
        out += QChar::LineSeparator;
    }
    // Runs to the end of `head`, not just of this line, so elidedText sees the overflow and adds
    // the ellipsis. Breaks become spaces because the result must stay on one line.
    QString rest = head.mid(qMax<qsizetype>(restStart, 0));
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    rest = rest.simplified();
    if (cutShort)
        rest += QChar(0x2026); // the budget's end is a cut even when it fits
    out += QFontMetrics(font).elidedText(rest, Qt::ElideRight, qMax(1, width));
    return out;
}

namespace {

// The rows' card scrolls when the window is too short for all of it (a
// large text scale, a long name over two lines), rather than being squeezed
// until its rows cut their text.
class IntakeRowsScroll : public facetkit::EdgeFadedVerticalScroll {
public:
    explicit IntakeRowsScroll(QWidget *rows) : EdgeFadedVerticalScroll(rows)
    {
        // The height depends on the width, as values wrap, and the stretch lets the rows take up
        // the height that the heading and buttons leave.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        policy.setVerticalStretch(1);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Asks for the full height of the card, so scrolling starts only when the sheet cannot grant
    // it.
    int heightForWidth(int width) const override
    {
        QWidget *rows = widget();
        if (!rows)
            return 0;
        return rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height();
    }
    // Before the first layout there is no width to measure with, so 400 stands in.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 400)}; }
    // Far below the card's usual height on purpose: this is what allows the layout to shrink the
    // area and let it scroll.
    QSize minimumSizeHint() const override { return {40, 96}; }
};

} // namespace

QWidget *buildIntakeSheet(QWidget *context, const QString &firstLabel, const QList<IntakeRow> &rows,
                          const QString &secondLabel, const QString &title)
{
    const IntakeSheetStyle &style = st::intakeSheet();
    // The button actions are made before the widget they close exists, so they share this holder,
    // which is filled at the end. It holds a QPointer, so an action that runs after the sheet is
    // destroyed does nothing, and the holder does not keep the widget alive.
    auto ref = std::make_shared<QPointer<QWidget>>();
    auto closeWith = [ref](bool value) {
        return [ref, value] {
            if (*ref)
                facetkit::closeSheet(ref->data(), value);
        };
    };

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QLabel *heading = facetkit::sheetLabel(title, style.titleRole, -1, style.title);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    layout->addWidget(heading);
    layout->addSpacing(style.titleGap);

    // Measured from the context's window, because the content has no size of its own until the
    // sheet lays it out.
    const int valueWidth = valueWidthFor(context, style);
    const QFont valueFont = valueFontFor(context);
    auto *card = new facetkit::ListSection({}, QMargins(), nullptr, style.rows);
    card->setObjectName(QStringLiteral("intakeRows"));
    // Dividers go between rows only: three rows get two.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            card->addRow(new facetkit::SectionDivider(false, nullptr, style.rows));
        facetkit::SettingsListRowOptions options;
        options.title = rows[i].label;
        // Isolated, so a date or a name in another script keeps its own order
        // in a right-to-left sheet and the reverse.
        options.value = platform::isolatedText(elideToLines(rows[i].value, valueFont, valueWidth, style.valueLines));
        card->addRow(new facetkit::SettingsListRow(options));
    }
    // Only the rows scroll; the heading and both buttons sit outside and stay in view in a short
    // window.
    layout->addWidget(new IntakeRowsScroll(card), 1);
    layout->addSpacing(style.rowsGap);

    auto *first = new facetkit::PrimaryButton(firstLabel);
    first->setObjectName(QStringLiteral("intakeFirstButton"));
    first->setFullWidth(true);
    first->setMargin({});
    first->setAction(closeWith(true));
    layout->addWidget(first);
    layout->addSpacing(style.buttonGap);

    auto *second = new facetkit::SecondaryButton(secondLabel);
    second->setObjectName(QStringLiteral("intakeSecondButton"));
    second->setMargin({});
    second->setAction(closeWith(false));
    layout->addWidget(second);
    layout->addSpacing(style.bottomGap);

    auto *body = new facetkit::AppBottomSheetBody(content, style.bodyInsets);
    // The shortcut gives the same answer as the first button. This outermost widget is the one
    // returned and the one the actions pass to closeSheet, so `ref` must point to it.
    auto *shortcuts = new facetkit::PrimaryActionShortcuts(closeWith(true), false, {}, true, body);
    *ref = shortcuts;
    return shortcuts;
}

QCoro::Task<std::optional<bool>> showIntakeSheet(QWidget *context, QString firstLabel, QList<IntakeRow> rows,
                                                 QString secondLabel, QString title)
{
    // The builder holds its own copies of the labels and rows, so it does not depend on this
    // coroutine's parameters.
    facetkit::SheetBuilder builder = [firstLabel, rows, secondLabel, title](QWidget *from) {
        return buildIntakeSheet(from, firstLabel, rows, secondLabel, title);
    };
    auto shown = facetkit::showAppBottomSheet<bool>(context, std::move(builder), true);
    co_return co_await std::move(shown);
}

// The message is taken by value, as the coroutine stays suspended until the sheet closes and a
// reference could dangle by then.
QCoro::Task<void> showIntakeErrorSheet(QWidget *context, QString message)
{
    facetkit::InfoSheetOptions options;
    options.icon = QStringLiteral("error_outline");
    options.iconColor = st::intakeError().icon.color();
    auto shown = facetkit::showInfoBottomSheet(context, AppLocalizations::of(context).close(), message, options);
    co_await std::move(shown);
}

QCoro::Task<std::optional<QString>> importEnvelope(QWidget *context, QString text, IdentityKeys keys,
                                                   bool fromAutoScan, EnvelopeImportSources sources)
{
    QPointer<QWidget> self(context);
    // Only the intake is filled in here; an empty contacts source is passed on, and intakeMetaRows
    // replaces it with the store.
    if (!sources.intake)
        sources.intake = [](QString text, IdentityKeys keys) { return intakeIncomingEnvelope(text, keys); };

    // Each path that leaves this empty returns before the code below reads it, so it is
    // dereferenced there without a check.
    std::optional<EnvelopeIntake> intake;
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and its
    // sheet shown after the try block. The toasts for refused senders need no wait and can stay in
    // their handlers.
    std::exception_ptr failure;
    try {
        auto taking = sources.intake(std::move(text), keys);
        intake = co_await std::move(taking);
    } catch (const SenderBlockedException &) {
        if (!fromAutoScan && self)
            facetkit::showAppToast(self, AppLocalizations::of(self).blockedSenderRejected());
        co_return std::nullopt;
    } catch (const UnknownSenderException &) {
        if (!fromAutoScan && self)
            facetkit::showAppToast(self, AppLocalizations::of(self).unknownSenderRejected());
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Logged during an automatic scan too, where the user is told nothing.
        platform::logFailure(kIntakeStep, failure);
        if (!fromAutoScan && self) {
            auto shown = showIntakeErrorSheet(self, AppLocalizations::of(self).decryptFailedDetails());
            co_await std::move(shown);
        }
        co_return std::nullopt;
    }

    // An envelope imported by hand still opens the sheet when its message was already stored, so
    // the user can go to it.
    if (fromAutoScan && !intake->result.isNew)
        co_return std::nullopt;
    if (!self)
        co_return std::nullopt;
    auto building = intakeMetaRows(self, keys, intake->content.recipients, intake->sender, intake->content.sentAt,
                                   sources.contacts);
    // Empty rows also come back when the widget went away during the load, which the next check
    // catches.
    QList<IntakeRow> rows = co_await std::move(building);
    if (!self)
        co_return std::nullopt;
    // Looked up after the last check of the widget and not used again once the sheet is awaited.
    const AppLocalizations &l10n = AppLocalizations::of(self);
    const QString message = intake->content.text.trimmed();
    // A text of nothing but whitespace is empty after trimming and gets no message row; otherwise
    // the row comes last, after the date.
    if (!message.isEmpty())
        rows.append({l10n.cvfImportNote(), intakeMessagePreview(message)});
    auto shown = showIntakeSheet(self, l10n.goToMessageAction(), rows, l10n.close(), l10n.envelopeImportTitle());
    const std::optional<bool> choice = co_await std::move(shown);
    // An empty choice, from a sheet closed another way, also differs from true, so only the first
    // button or its shortcut leads on to the chat.
    if (choice != true)
        co_return std::nullopt;
    // The request is left before the peer is returned, so it is already waiting when the caller
    // opens that chat.
    ChatHighlight::request(intake->result.messageId, intake->result.peer);
    co_return intake->result.peer;
}

} // namespace corvane
