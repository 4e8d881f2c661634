/*
 * Builds the details block of the update sheet, shows the sheet and acts on its answer.
 * showUpdateOfferSheet has updateOfferDetails lay out the date and the notes, and the date passes
 * through writtenDay, which reads it strictly, and formatReleaseDate, which has ICU write it for
 * the interface locale. A date that cannot be read or formatted falls back to the received text,
 * so a bad manifest date still leaves a usable sheet. Once the sheet has closed, the dismissal is
 * stored before the download page is considered.
 */
#include "app/ui/offers/update_offer_details.h"

#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/locale_code.h"
#include "app/l10n/locale_scope.h"
#include "app/ui/offers/offer_sheets_style.h"
#include "app/ui/shared/scaled_label.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace corvane {

namespace {

// Without a LocaleScope this falls back to Qt's default locale.
QLocale interfaceLocale()
{
    return LocaleScope::current() ? LocaleScope::current()->locale() : QLocale();
}

// The calendar day an ISO 8601 date or date-time names, as written.
std::optional<QDate> writtenDay(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})([T ].+)?$"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks digits alone; this rejects days that do not exist, such as 2026-02-30.
    const QDate day = QDate::fromString(match.captured(1), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    // A time part must be a real one, or the whole text is not a date.
    if (match.hasCaptured(2)
        && !QDateTime::fromString(text.trimmed().replace(10, 1, QLatin1Char('T')), Qt::ISODateWithMs).isValid())
        return std::nullopt;
    // The offset is checked but not applied: "2026-09-09T23:30:00-05:00" gives 9 September,
    // although it is already the 10th in UTC.
    return day;
}

// Both sides hold UTF-16, so the units are copied unchanged. The length is passed because ICU's
// buffer need not end in a null.
QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QLabel *plainLabel(const QString &text, TextRole role, int weight, ColorSpec color)
{
    QLabel *label = facetkit::sheetLabel(text, role, weight, color);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

} // namespace

QString formatReleaseDate(const QString &date, const QLocale &locale)
{
    const std::optional<QDate> day = writtenDay(date);
    if (!day)
        return date;
    // ICU reports through this one status. U_FAILURE lets warnings pass, so a locale served from
    // fallback data still gets its date formatted.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray id = l10n::formatLocaleId(locale.name());
    const icu::Locale icuLocale(id.constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    // Checked before the generator is used, since a failed createInstance may leave it null.
    if (U_FAILURE(status))
        return date;
    // The skeleton asks for year, full month name and day; the locale decides order and
    // punctuation, such as "MMMM d, y" for US English and "d MMMM y" for British.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMMd"), status);
    if (U_FAILURE(status))
        return date;
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return date;
    // Noon in UTC, formatted in UTC: the day stays the one written.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const QDateTime noon(*day, QTime(12, 0), Qt::UTC);
    icu::UnicodeString out;
    format.format(UDate(noon.toMSecsSinceEpoch()), out);
    return fromUnicode(out);
}

// The widget comes back without a parent, so the caller has to place it or delete it.
QWidget *updateOfferDetails(QWidget *context, const UpdateInfo &update)
{
    if (!update.date && update.notes.isEmpty())
        return nullptr;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const UpdateOfferStyle &style = st::updateOffer();
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("updateOfferDetails"));
    auto *layout = new QVBoxLayout(details);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (update.date) {
        auto *released = new ScaledLabel(l10n.releasedOnLabel(formatReleaseDate(*update.date, interfaceLocale())),
                                         {.size = style.dateSize});
        released->setWordWrap(true);
        facetkit::setTextColor(released, style.secondary.color());
        released->setObjectName(QStringLiteral("updateReleased"));
        layout->addWidget(released);
    }
    if (!update.notes.isEmpty()) {
        if (update.date)
            layout->addSpacing(style.notesGap);
        QLabel *heading = plainLabel(l10n.whatsNewLabel(), style.headingRole, style.headingWeight, style.text);
        layout->addWidget(heading);
        // The gap goes before each note, which also sets the first one off from the heading. A
        // date and two notes stack as date, notesGap, heading, noteGap, note, noteGap, note.
        for (const QString &note : update.notes) {
            layout->addSpacing(style.noteGap);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(style.bulletGap);
            QLabel *bullet = plainLabel(QStringLiteral("•"), style.noteRole, -1, style.secondary);
            bullet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            row->addWidget(bullet, 0, Qt::AlignTop);
            QLabel *text = plainLabel(note, style.noteRole, -1, style.text);
            text->setObjectName(QStringLiteral("updateNote"));
            // The stretch gives the text all the width the fixed bullet leaves, so further lines
            // of a note stay clear of the bullet.
            row->addWidget(text, 1);
            layout->addLayout(row);
        }
    }
    return details;
}

QCoro::Task<void> showUpdateOfferSheet(QWidget *context, UpdateInfo update)
{
    // The widget may be destroyed while the sheet is open; after the await it is reached through
    // this pointer alone.
    QPointer<QWidget> screen(context);
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.icon = QStringLiteral("install_desktop");
    options.message = l10n.updateAvailableLabel() + QStringLiteral(": ") + update.version + QStringLiteral(" (")
                      + QString::number(update.build) + QLatin1Char(')');
    options.content = updateOfferDetails(context, update);
    const std::optional<bool> answer =
        co_await facetkit::showAppConfirmBottomSheet(context, l10n.close(), l10n.downloadLabel(), options);
    // Seen is seen: this build is not offered again on its own, whatever closed the sheet.
    UpdateCheck::dismissOffer(update);
    // An empty answer, from a sheet closed without a choice, counts as a no.
    if (!answer.value_or(false) || !screen)
        co_return;
    const QString language = l10n::languageCode(interfaceLocale());
    openLinkExternally(screen, UpdateCheck::downloadPage(update, language).toString());
}

} // namespace corvane
