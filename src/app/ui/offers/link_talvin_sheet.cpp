/*
 * Offers to link the companion messenger and opens it through its own links, with the integrations
 * page as the fallback. The offer at start passes three gates in order: the stored flag, the
 * paired applications and the installation probe. It then shows the sheet, whose Connect answer
 * runs connectTalvinApp. The empty conversation's line is built separately, from catalog text
 * split around a painted name pill. Failures to launch or probe the companion are logged and
 * turned into false, so they lead to the fallback or to no offer.
 */
#include "app/ui/offers/link_talvin_sheet.h"

#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/cv_login.h"
#include "app/services/secure_store.h"
#include "app/services/url_launcher.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/offers/offer_sheets_style.h"
#include "app/ui/shared/product_links.h"
#include "app/ui/shared/product_marks.h"
#include "app/ui/shared/runs_text.h"
#include "platform/core/log.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace corvane {

namespace {

// Passed to the catalog in place of the companion's name, then searched for in the result to find
// where the pill goes.
constexpr QChar kObjectCharacter(0xFFFC);

QWidget *linkSheetContent(const AppLocalizations &l10n, const LinkTalvinStyle &style)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(productMark(ProductMark::talvin, style.logo), 0, Qt::AlignHCenter);
    layout->addSpacing(style.logoGap);
    QLabel *body = facetkit::sheetLabel(l10n.linkTalvinBody(), style.bodyRole, 400, ColorSpec{ColorRole::onSurface});
    body->setObjectName(QStringLiteral("linkTalvinBody"));
    layout->addWidget(body);
    return content;
}

QCoro::Task<void> openIntegrationsPage()
{
    const bool opened = co_await launchUrl(QUrl(integrationsPage()));
    // Nothing further is tried after this page, so a refusal is only logged.
    if (!opened)
        qDebug().noquote() << "[link_talvin] integrations page failed: no program opened it";
}

// One stored client is enough, whichever program it belongs to.
QCoro::Task<bool> hasPairedApplication()
{
    const QList<IpcClient> clients = co_await SecureStore::instance().loadIpcClients();
    co_return !clients.isEmpty();
}

// Shared by the pill's size and paint functions, so the text is drawn in the font it was measured
// with.
QFont pillFont(const QWidget *view)
{
    const LinkTalvinStyle &style = st::linkTalvin();
    return platform::ui::Theme::font(style.pillRole, platform::ui::TextScale::resolve(view), style.pillWeight);
}

// The companion's name in a pill: its logo and "Talvin Chat" on an opaque
// grey, tappable as a whole.
InlineObject talvinNamePill(std::function<void()> onTap)
{
    InlineObject pill;
    pill.accessibleText = QStringLiteral("Talvin Chat");
    pill.onTap = std::move(onTap);
    pill.size = [](const QWidget *view) {
        const LinkTalvinStyle &style = st::linkTalvin();
        const QFontMetricsF metrics(pillFont(view));
        // With the default style and a text 70 wide and 17 high, the width is 6 + 14 + 4 + 70 + 8
        // = 102 and the height max(14, 17) + 2 + 2 = 21. Rounding up keeps a fractional text width
        // from being cut.
        const qreal width = style.pillPadding.left() + style.pillLogo + style.pillGap
                            + metrics.horizontalAdvance(QStringLiteral("Talvin Chat")) + style.pillPadding.right();
        const qreal height = qMax<qreal>(style.pillLogo, metrics.height()) + style.pillPadding.top()
                             + style.pillPadding.bottom();
        return QSizeF(std::ceil(width), std::ceil(height));
    };
    pill.paint = [](QPainter &painter, const QRectF &rect, const QWidget *view) {
        const LinkTalvinStyle &style = st::linkTalvin();
        const platform::ui::Brightness brightness = platform::ui::Theme::instance().brightness();
        QColor fill = brightness == platform::ui::Brightness::dark ? QColor(style.pillDark)
                                                                    : chatPillBackground(brightness);
        // The pill must cover what lies behind it, whatever alpha the chosen colour carries.
        fill.setAlpha(255);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(rect, style.pillRadius, style.pillRadius);
        painter.fillPath(shape, fill);
        const bool rtl = view->layoutDirection() == Qt::RightToLeft;
        // Right to left, the pill is mirrored, and the left padding stays on the logo's side. In a
        // pill from 0 to 102 with the default style, the logo starts at 6 and the text runs from
        // 24 to 94; mirrored, the logo starts at 82 and the text runs from 8 to 78. Both leave the
        // text the 70 that was measured.
        const qreal logoX = rtl ? rect.right() - style.pillPadding.left() - style.pillLogo
                                : rect.left() + style.pillPadding.left();
        const QRectF logo(logoX, rect.center().y() - style.pillLogo / 2.0, style.pillLogo, style.pillLogo);
        // The pixmap is requested for the device's pixel ratio so that it stays sharp on scaled
        // screens.
        painter.drawPixmap(logo.toRect(), productMarkPixmap(ProductMark::talvin, style.pillLogo,
                                                            painter.device()->devicePixelRatioF()));
        const qreal textLeft = rtl ? rect.left() + style.pillPadding.right() : logo.right() + style.pillGap;
        const qreal textRight = rtl ? logo.left() - style.pillGap : rect.right() - style.pillPadding.right();
        painter.setFont(pillFont(view));
        painter.setPen(style.pillText.color());
        painter.drawText(QRectF(textLeft, rect.top(), textRight - textLeft, rect.height()), Qt::AlignCenter,
                         QStringLiteral("Talvin Chat"));
    };
    return pill;
}

} // namespace

// Used both to open the companion and to probe for it, so the probe asks about the very link that
// Connect will launch.
QString talvinConnectLink()
{
    return QStringLiteral("talvin://cv-connect?v=1");
}

QCoro::Task<void> showLinkTalvinSheet(QWidget *context)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const LinkTalvinStyle &style = st::linkTalvin();
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.linkTalvinTitle();
    options.content = linkSheetContent(l10n, style);
    const std::optional<bool> answer =
        co_await facetkit::showAppConfirmBottomSheet(context, l10n.close(), l10n.linkTalvinConnect(), options);
    // Closing the sheet without an answer counts as Close and launches nothing.
    if (answer.value_or(false))
        co_await connectTalvinApp();
}

QCoro::Task<void> connectTalvinApp()
{
    // Declared outside the try so that a refused launch and a throwing one both reach the fallback
    // below, which could not be awaited inside the handler.
    bool opened = false;
    try {
        opened = co_await launchUrl(QUrl(talvinConnectLink()));
    } catch (...) {
        qDebug().noquote() << "[link_talvin] cv-connect launch failed: " + platform::describe(std::current_exception());
    }
    if (!opened)
        co_await openIntegrationsPage();
}

QCoro::Task<void> openTalvinApp()
{
    bool opened = false;
    try {
        // Uses the return link of the known login target, not the connect link, so no connection
        // is requested.
        opened = co_await returnToTargetApp(knownLoginTargets().value(QStringLiteral("talvin")));
    } catch (...) {
        qDebug().noquote() << "[link_talvin] open failed: " + platform::describe(std::current_exception());
    }
    if (!opened)
        co_await openIntegrationsPage();
}

QCoro::Task<bool> isTalvinInstalled()
{
    try {
        // Awaiting inside the try is what brings a failure of the probe to this handler; returning
        // the task unawaited would let it escape.
        co_return co_await canLaunchUrl(QUrl(talvinConnectLink()));
    } catch (...) {
        qDebug().noquote() << "[link_talvin] canLaunch probe failed: " + platform::describe(std::current_exception());
    }
    co_return false;
}

QCoro::Task<void> maybeOfferLinkTalvin(QWidget *context)
{
    QPointer<QWidget> screen(context);
    if (AppFlags::linkTalvinOfferAsked())
        co_return;
    auto pairedLookup = hasPairedApplication();
    const bool paired = co_await std::move(pairedLookup);
    if (paired) {
        AppFlags::setLinkTalvinOfferAsked();
        co_return;
    }
    auto probe = isTalvinInstalled();
    const bool installed = co_await std::move(probe);
    // The flag stays unset here, so the next start probes again.
    if (!installed)
        co_return;
    // Marked before the sheet opens, so the offer is not repeated even if the screen has gone or
    // the program ends while the sheet is up.
    AppFlags::setLinkTalvinOfferAsked();
    if (!screen)
        co_return;
    co_await showLinkTalvinSheet(screen);
}

TalvinLineParts splitTalvinLine(const QString &text)
{
    // With the placeholder at index 4 of a nine-character text, before takes characters 0 to 3 and
    // after takes 5 to 8. Without a placeholder the whole text is before.
    const qsizetype at = text.indexOf(kObjectCharacter);
    if (at < 0)
        return {text, {}};
    // Only the first placeholder takes the pill; a second one stays text.
    return {text.left(at), text.mid(at + 1)};
}

QWidget *chatEmptyTalvinLine(QWidget *context, std::function<void()> onTap)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const LinkTalvinStyle &style = st::linkTalvin();
    const TalvinLineParts parts = splitTalvinLine(l10n.chatEmptyLinkTalvin(QString(kObjectCharacter)));
    QList<TextRun> runs;
    if (!parts.before.isEmpty())
        runs.append(TextRun{parts.before});
    // The pill is added unconditionally, so a catalog text lacking the placeholder still ends with
    // it. The 0 is the index into the object list given to RunsText below.
    runs.append(TextRun{.object = 0});
    if (!parts.after.isEmpty())
        runs.append(TextRun{parts.after});
    auto *line = new RunsText(runs, style.lineRole, -1, {talvinNamePill(std::move(onTap))});
    line->setColor(style.lineText);
    line->setObjectName(QStringLiteral("chatEmptyTalvinLine"));
    return line;
}

} // namespace corvane
