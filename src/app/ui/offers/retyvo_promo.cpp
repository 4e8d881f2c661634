/*
 * Promotes a companion product after a conversion, at most once per time window and only while the
 * product is not detected. The offer checks the stored time first, then asks the platform through
 * a method channel, and records the new time before showing the sheet. The detection result is
 * cached for the whole process, so the channel is normally asked once.
 */
#include "app/ui/offers/retyvo_promo.h"

#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/url_launcher.h"
#include "app/ui/offers/offer_sheets_style.h"
#include "app/ui/shared/product_links.h"
#include "app/ui/shared/product_marks.h"
#include "platform/channels/method_channel.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <optional>

namespace corvane {

namespace {

// Empty means not yet asked, which differs from a stored false, the answer for not found or not
// detectable.
std::optional<bool> &cachedInstalled()
{
    static std::optional<bool> installed;
    return installed;
}

QCoro::Task<void> openSite()
{
    co_await launchUrl(QUrl(retyvoSite()));
}

} // namespace

QCoro::Task<void> RetyvoPromo::maybeOfferAfterConversion(QWidget *context)
{
    QPointer<QWidget> screen(context);
    const qint64 last = AppFlags::retyvoLastOffer();
    const qint64 now = platform::Clock::instance().nowMs();
    if (now - last < kOfferWindowMs)
        co_return;
    auto asking = isInstalled();
    const bool installed = co_await std::move(asking);
    if (installed)
        co_return;
    // Stored before the screen is tested, so the window restarts even if the sheet can no longer
    // be shown. When the product is installed, the stored time is left alone.
    AppFlags::setRetyvoLastOffer(now);
    if (!screen)
        co_return;
    co_await showPromoSheet(screen);
}

QCoro::Task<bool> RetyvoPromo::isInstalled()
{
    if (cachedInstalled())
        co_return *cachedInstalled();
    bool installed = false;
    try {
        const platform::MethodChannel channel(QStringLiteral("corvane/system_info"));
        const QVariant answer = co_await channel.invokeMethod(QStringLiteral("isRetyvoInstalled"));
        // Only a real boolean counts: the string "true" would convert with toBool but is read here
        // as not installed.
        installed = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (...) {
        // installed stays false after a failure and is cached like an answer, so the channel is
        // not asked again in this process.
        qDebug().noquote() << "[RetyvoPromo] detect failed: " + platform::describe(std::current_exception());
    }
    // A later call may have answered while this one waited; the first answer stands.
    if (!cachedInstalled())
        cachedInstalled() = installed;
    co_return *cachedInstalled();
}

QCoro::Task<void> RetyvoPromo::showPromoSheet(QWidget *context)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const RetyvoPromoStyle &style = st::retyvoPromo();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(productMark(ProductMark::retyvo, style.logo), 0, Qt::AlignHCenter);
    layout->addSpacing(style.logoGap);
    QLabel *text = facetkit::sheetLabel(l10n.retyvoPromoMessage(), style.textRole, style.textWeight, style.text);
    text->setObjectName(QStringLiteral("retyvoPromoMessage"));
    layout->addWidget(text);
    facetkit::ConfirmSheetOptions options;
    options.title = QStringLiteral("Retyvo");
    options.content = content;
    const std::optional<bool> answer =
        co_await facetkit::showAppConfirmBottomSheet(context, l10n.close(), l10n.retyvoOpenSite(), options);
    // Spawned rather than awaited, so the offer completes when the sheet closes and its caller
    // does not wait for the site to open.
    if (answer.value_or(false))
        platform::spawn(openSite(), QStringLiteral("[RetyvoPromo] open site"));
}

void RetyvoPromo::resetForTests()
{
    // Makes the next isInstalled call ask the channel again.
    cachedInstalled().reset();
}

} // namespace corvane
