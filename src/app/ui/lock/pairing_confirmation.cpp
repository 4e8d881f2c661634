/*
 * Asks the user in up to two sheets whether a named companion may pair. The entry point runs the
 * flow inside the dialog gate; the flow raises the window, asks for an unlock while a lock screen
 * is visible, waits until it is gone, and then shows the code sheet. Biometrics are held back from
 * the start until the first question is settled. Without a context to show a sheet on, the request
 * is denied.
 */
#include "app/ui/lock/pairing_confirmation.h"

#include "app/facetkit/sheets.h"
#include "app/l10n/locale_scope.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/lock_style.h"
#include "app/ui/lock/window_focus.h"
#include "platform/core/bidi_text.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The widget sheets are opened from: the root navigator's top route.
QWidget *rootContext()
{
    // The hook may be unset or give no navigator; both end in null, which the flow takes as a
    // denial. With no route on top, the navigator itself serves as the context.
    const LockRootHooks &hooks = lockRootHooks();
    platform::ui::Navigator *navigator = hooks.navigator ? hooks.navigator() : nullptr;
    if (!navigator)
        return nullptr;
    if (platform::ui::Route *route = navigator->currentRoute())
        return route;
    return navigator;
}

QLabel *codeLabel(const QString &code, const QWidget *context)
{
    const facetkit::PairingSheetStyle &style = facetkit::st::pairingSheet();
    // The companion shows these digits left to right; so does every
    // language here.
    auto *label = new QLabel(platform::leftToRightText(spacedPairingCode(code)));
    label->setObjectName(QStringLiteral("pairingCode"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // Roboto's figures are tabular by default, so the digits keep their
    // places whatever they are.
    QFont font = platform::ui::Theme::font(platform::ui::TextRole::displaySmall,
                                           context ? platform::ui::TextScale::resolve(context) : 1.0,
                                           style.codeWeight);
    // The size is set in pixels over the themed font, so the user's text scale has to be applied
    // here again: 34 at a scale of 1.5 gives 51. Without a context the scale is 1.
    const qreal scale = context ? platform::ui::TextScale::resolve(context) : 1.0;
    font.setPixelSize(qRound(style.codeSize * scale));
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.codeLetterSpacing);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.code.color());
    label->setPalette(palette);
    return label;
}

// Parameters are taken by value because the coroutine suspends while sheets are open, and its
// frame has to own what it reads afterwards.
QCoro::Task<bool> pairingFlow(QString name, QString code, std::optional<QByteArray> avatar)
{
    LockScreen::holdBiometrics(true);
    bool held = true;
    // Lifts the hold at most once, whichever exit gets here first. Each way out of the block below
    // has to call it, or the lock screen's biometrics would stay held after the flow has ended.
    const auto release = [&held] {
        if (held) {
            held = false;
            LockScreen::holdBiometrics(false);
        }
    };
    try {
        // Raising the window is a courtesy: a failure is logged and the question is still asked.
        try {
            if (AppWindowFocus *window = AppWindowFocus::current())
                window->showAndFocus();
        } catch (...) {
            platform::logFailure(QStringLiteral("[main] window focus for pairing"), std::current_exception());
        }
        if (LockScreen::isVisible()) {
            QWidget *context = rootContext();
            if (!context) {
                release();
                co_return false;
            }
            const AppLocalizations &l10n = AppLocalizations::of(context);
            facetkit::ConfirmSheetOptions options;
            options.title = l10n.pairRequestTitle();
            options.message = l10n.pairUnlockMessage(name);
            options.content = pairingAvatar(avatar);
            options.isDismissible = false;
            auto asked = facetkit::showAppConfirmBottomSheet(context, l10n.pairDeny(), l10n.pairUnlockAction(),
                                                             std::move(options));
            const std::optional<bool> answer = co_await std::move(asked);
            // Deny ends the flow. A sheet that closed without an answer counts as a denial only
            // while the lock screen is still visible; if it was unlocked meanwhile, the flow goes
            // on to the code.
            if (answer == false || (!answer && LockScreen::isVisible())) {
                release();
                co_return false;
            }
        }
    } catch (...) {
        release();
        throw;
    }
    // The hold has to be gone before the prompt below is tried, as that prompt is itself a
    // biometric one.
    release();

    if (LockScreen::isVisible()) {
        // The prompt is spawned, not awaited: the flow waits for the unlock itself, so it doesn't
        // depend on how this prompt ends.
        if (std::optional<QCoro::Task<void>> prompt = LockScreen::tryBiometricsNow())
            platform::spawn(std::move(*prompt), QStringLiteral("[main] biometrics for pairing"));
        co_await LockScreen::waitUntilUnlocked();
    }

    // Looked up anew, since the top route can have changed during the waits above and the earlier
    // widget may no longer exist.
    QWidget *context = rootContext();
    if (!context)
        co_return false;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.pairRequestTitle();
    options.message = l10n.pairRequestMessage(name) + QStringLiteral("\n\n") + l10n.pairRequestCode(name);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    // Without a usable avatar the column holds the code alone, and the gap is left out with the
    // picture.
    if (QWidget *picture = pairingAvatar(avatar)) {
        column->addWidget(picture);
        column->addSpacing(facetkit::st::pairingSheet().avatarGap);
    }
    column->addWidget(codeLabel(code, context));
    options.content = content;
    options.isDismissible = false;
    auto asked = facetkit::showAppConfirmBottomSheet(context, l10n.pairDeny(), l10n.pairAllow(), std::move(options));
    const std::optional<bool> answer = co_await std::move(asked);
    // Compared with true because the answer is optional: a sheet that closed without one yields
    // false, like Deny.
    co_return answer == true;
}

// The avatar painted as a circle of the style's radius.
class PairingAvatar : public QWidget {
public:
    explicit PairingAvatar(QImage image) : m_image(std::move(image))
    {
        setObjectName(QStringLiteral("pairingAvatar"));
        const int side = 2 * facetkit::st::pairingSheet().avatarRadius;
        setMinimumHeight(side);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int side = 2 * facetkit::st::pairingSheet().avatarRadius;
        // Centred across whatever width the layout gives: with a radius of 28 and a width of 300,
        // the 56 px circle starts at x = 122.
        const QRectF circle((width() - side) / 2.0, 0, side, side);
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Cover the circle, cropping the longer side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // Centring the enlarged picture on the circle crops both ends alike: a 224x112 image
        // becomes 112x56 in a 56 px circle and loses 28 px on each side to the clip.
        const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

QString spacedPairingCode(const QString &code)
{
    QStringList characters;
    for (const QChar c : code)
        characters << QString(c);
    return characters.join(QLatin1Char(' '));
}

QWidget *pairingAvatar(const std::optional<QByteArray> &avatar)
{
    if (!avatar || avatar->isEmpty())
        return nullptr;
    // QBuffer needs a non-const array and reads from it in place, so this copy has to live until
    // the image is decoded.
    QByteArray bytes = *avatar;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A picture from another program: draw it no larger than needed.
    const int side = 4 * facetkit::st::pairingSheet().avatarRadius;
    // The size is asked for before decoding, so a large picture can be scaled while it is read.
    // With a radius of 28 the bound is 112, twice the circle's diameter, and a 1000x500 picture is
    // read as 224x112.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    return new PairingAvatar(image);
}

QCoro::Task<bool> confirmIpcPairing(QString name, QString code, std::optional<QByteArray> avatar)
{
    // The lambda is not a coroutine itself; it passes its captures by value to pairingFlow, whose
    // frame then holds its own copies across every suspension.
    auto flow = BiometricPromptGate::run<bool>([name, code, avatar]() { return pairingFlow(name, code, avatar); });
    co_return co_await std::move(flow);
}

} // namespace corvane
