/*
 * Shows a paged introduction: one screen widget walks through its steps, each built from scratch
 * as a column of text, cards and drawn mock-ups. m_step is the shared state: primaryAction
 * advances it, showStep redraws title, content, buttons and dots from it, and the dots read it by
 * reference. Closing before the last step goes through dismissAttempt and a confirmation, whether
 * it starts at the button or at the route's will-pop handler. showAppIntroSheet wraps the screen
 * in a dialog or a page and waits until it is popped; maybeShowAppIntro gates that on a flag.
 */
#include "app/ui/intro/app_intro_sheet.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/services/app_flags.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/intro/intro_mockups.h"
#include "app/ui/intro/intro_style.h"
#include "app/ui/intro/intro_text.h"
#include "app/ui/offers/link_talvin_sheet.h"
#include "app/ui/shared/product_links.h"
#include "app/ui/shared/product_marks.h"
#include "app/ui/shared/runs_text.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvane {

namespace {

using platform::ui::Theme;

// The page's ground: the list background, whatever the theme is now.
class IntroGround : public QWidget {
public:
    explicit IntroGround(QWidget *child)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
        // The colour is read at paint time, so a repaint is enough to follow a theme change.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), facetkit::ListColors::background());
    }
};

// One dot per step, the current one in the accent colour. It keeps a reference to the caller's
// step, so that int must live as long as the dots are painted, and whoever changes it must call
// update().
class IntroDots : public QWidget {
public:
    explicit IntroDots(const int &step)
        : m_step(step)
    {
        const AppIntroStyle &style = st::appIntro();
        // Each dot owns a slot of its own width plus a margin on both sides: a dot of 8 with
        // margins of 4 would give slots of 16, and the widget is kLastStep + 1 slots wide.
        setFixedSize((AppIntroScreen::kLastStep + 1) * (style.dot + 2 * style.dotMargin), style.dot);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppIntroStyle &style = st::appIntro();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i <= AppIntroScreen::kLastStep; ++i) {
            QColor color = facetkit::kitColor(facetkit::KitColor::accent);
            if (i != m_step) {
                color = facetkit::ListColors::secondary();
                color.setAlphaF(style.otherDotAlpha);
            }
            painter.setBrush(color);
            // Painting is not mirrored by the layout direction, so right-to-left is done by hand:
            // with kLastStep at 3, step 1 lands in slot 2 and step 0 in the rightmost slot.
            const int slot = rtl ? AppIntroScreen::kLastStep - i : i;
            const int x = slot * (style.dot + 2 * style.dotMargin) + style.dotMargin;
            painter.drawEllipse(QRect(x, 0, style.dot, style.dot));
        }
    }

private:
    const int &m_step;
};

// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores. The result
// stays the same in each theme.
QColor fixed(QRgb rgb)
{
    return QColor::fromRgba(rgb);
}

// Only with `bold` is the text passed through withBold; otherwise it becomes a single run, shown
// as it stands.
RunsText *bodyText(const QString &text, platform::ui::TextRole role, bool bold = false)
{
    auto *label = new RunsText(bold ? withBold(text) : QList<TextRun>{TextRun{text}}, role, 400);
    return label;
}

// A small inline view of a bullet line, drawn from a pixmap.
InlineObject pixmapObject(std::function<QPixmap(const QWidget *view)> pixmap, int size, QString name)
{
    InlineObject object;
    object.accessibleText = std::move(name);
    object.size = [size](const QWidget *) { return QSizeF(size, size); };
    object.paint = [pixmap = std::move(pixmap)](QPainter &painter, const QRectF &rect, const QWidget *view) {
        painter.drawPixmap(rect.toRect(), pixmap(view));
    };
    return object;
}

// The icon name doubles as the accessible text. The pixmap is made at paint time, so it takes the
// direction and pixel ratio of the view that draws it.
InlineObject iconObject(const QString &icon, int size)
{
    return pixmapObject(
        [icon, size](const QWidget *view) {
            return facetkit::iconPixmap(icon, size, platform::ui::ColorRole::onSurfaceVariant,
                                        view->layoutDirection(), view->devicePixelRatioF());
        },
        size, icon);
}

InlineObject logoObject(int size)
{
    return pixmapObject([size](const QWidget *view) { return appLogoPixmap(size, view->devicePixelRatioF()); }, size,
                        QStringLiteral("Corvane"));
}

// The chat list's add button in miniature: a white plus on an accent disc.
InlineObject miniAddFab()
{
    // The size is copied into the closure, while the accent colour is looked up at each paint and
    // so follows the theme.
    const AppIntroStyle &style = st::appIntro();
    InlineObject object;
    object.accessibleText = QStringLiteral("+");
    object.size = [size = style.miniFab](const QWidget *) { return QSizeF(size, size); };
    object.paint = [](QPainter &painter, const QRectF &rect, const QWidget *view) {
        const AppIntroStyle &style = st::appIntro();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(facetkit::kitColor(facetkit::KitColor::accent));
        painter.drawEllipse(rect);
        const QPixmap plus = facetkit::iconPixmap(QStringLiteral("add"), style.miniFabPlus, QColor(Qt::white),
                                                  view->layoutDirection(), view->devicePixelRatioF());
        // The plus is centred by moving a square of its size onto the disc's centre; a plus of 12
        // in a disc of 20 would start 4 in from each side.
        QRectF target(0, 0, style.miniFabPlus, style.miniFabPlus);
        target.moveCenter(rect.center());
        painter.drawPixmap(target.toRect(), plus);
    };
    return object;
}

// "•", a gap, and the line with its views in place of "[icon]".
QWidget *stepLine(const QString &text, QList<InlineObject> views = {})
{
    const AppIntroStyle &style = st::appIntro();
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style.bulletGap);
    auto *bullet = new QLabel(QStringLiteral("•"));
    bullet->setTextFormat(Qt::PlainText);
    platform::ui::TextScale::setTextRole(bullet, style.lineRole);
    // The bullet keeps its own width and sits at the top, so it stays beside the first line when
    // the text wraps.
    bullet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(bullet, 0, Qt::AlignTop);
    // Counted before the call below, because the order in which arguments are evaluated is
    // unspecified and `views` is moved from in the same call.
    const int count = int(views.size());
    auto *body = new RunsText(stepLineRuns(text, count), style.lineRole, -1, std::move(views));
    body->setObjectName(QStringLiteral("introStepLine"));
    row->addWidget(body, 1);
    return line;
}

// The lines are stacked in one inner widget, so the section receives a single child; the padding
// and spacing come from that inner column, not from the section.
QWidget *bulletCard(const QList<QWidget *> &lines)
{
    const AppIntroStyle &style = st::appIntro();
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(style.cardPadding);
    column->setSpacing(style.lineSpacing);
    for (QWidget *line : lines)
        column->addWidget(line);
    return new facetkit::ListSection({inner}, QMargins());
}

// A row without `onTap` is plain information and shows no chevron.
QWidget *point(const QString &title, const QString &subtitle, QWidget *leading, std::function<void()> onTap = {})
{
    facetkit::SettingsListRowOptions options;
    options.title = title;
    options.subtitle = subtitle;
    options.subtitleMaxLines = std::nullopt;
    options.leading = leading;
    // Must be read before the next line moves `onTap` away, since a moved-from std::function has
    // no dependable state.
    options.showChevron = bool(onTap);
    options.onTap = std::move(onTap);
    return new facetkit::SettingsListRow(options);
}

// The colour is baked into the pixmap here, so a theme change needs a new label; showStep provides
// it by rebuilding the step. The direction is the application's, as the label has no parent yet.
QLabel *pointIcon(const QString &icon, const QColor &color)
{
    const int size = st::appIntro().pointIcon;
    auto *label = new QLabel;
    label->setFixedSize(size, size);
    label->setPixmap(facetkit::iconPixmap(icon, size, color, QGuiApplication::layoutDirection(),
                                          label->devicePixelRatioF()));
    return label;
}

QWidget *pointCard(const QList<QWidget *> &rows)
{
    QList<QWidget *> children;
    for (QWidget *row : rows) {
        // A divider goes before each row but the first, so four rows give seven children, and a
        // single row gets none.
        if (!children.isEmpty())
            children.append(facetkit::settingsSectionDivider());
        children.append(row);
    }
    return new facetkit::ListSection(children, QMargins());
}

// Installs the layout on `owner` with no margins or spacing of its own, so the gaps in a step are
// just those added with addSpacing.
QVBoxLayout *column(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// Title, dots and buttons sit outside the scroll area, so only the step's content scrolls.
// showStep runs last because it uses the title slot, the scroll area, the dots and both buttons.
AppIntroScreen::AppIntroScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appIntroScreen"));
    const AppIntroStyle &style = st::appIntro();
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(style.padding.left(), style.padding.top(), style.padding.right(),
                               qRound(facetkit::effectiveBottomPadding()));
    layout->setSpacing(0);
    m_titleSlot = new QVBoxLayout;
    m_titleSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_titleSlot);
    layout->addSpacing(style.titleGap);
    m_scroll = new facetkit::EdgeFadedVerticalScroll(nullptr, style.fade);
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll, 1);
    layout->addSpacing(style.dotsGap);
    // The dots get a reference to m_step, not a copy, so showStep has nothing to hand them when
    // the step changes.
    m_dots = new IntroDots(m_step);
    layout->addWidget(m_dots, 0, Qt::AlignHCenter);
    layout->addSpacing(style.buttonsGap);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(style.buttonSpacing);
    m_close = new facetkit::SecondaryButton(l10n.close());
    m_close->setObjectName(QStringLiteral("introClose"));
    m_close->setMargin(QMargins());
    m_close->setAction([this] { dismissAttempt(); });
    m_next = new facetkit::PrimaryButton(l10n.nextLabel());
    m_next->setObjectName(QStringLiteral("introNext"));
    m_next->setMargin(QMargins());
    m_next->setAction([this] { primaryAction(); });
    buttons->addWidget(m_close, 1);
    buttons->addWidget(m_next, 1);
    layout->addLayout(buttons);
    // The mock-ups take their colours when they are built.
    connect(&Theme::instance(), &Theme::changed, this, [this] { showStep(); });
    // The close label is set here because showStep only shows or hides that button; the other
    // texts are renewed by showStep itself.
    followLanguage(this, [this] {
        m_close->setLabel(AppLocalizations::of(this).close());
        showStep();
    });
    showStep();
}

// Rebuilds the page for m_step and can be called again for the same step, as the theme and
// language handlers do. It throws the old title and content away, so no pointer into them may be
// kept across a call.
void AppIntroScreen::showStep()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const AppIntroStyle &style = st::appIntro();
    // Indexed with m_step unchecked, so this list needs one title for each step from 0 to
    // kLastStep, in the order used by stepContent.
    const QString titles[] = {l10n.appIntroTitle(), l10n.appIntroStep2Title(), l10n.appIntroStep3Title(),
                              l10n.appIntroStep4Title()};
    // On the first call there is no title and the delete does nothing. Later it also takes the old
    // label out of the slot, so the slot holds one title at a time.
    delete m_title;
    m_title = new RunsText(withBold(titles[m_step]), style.titleRole);
    m_title->setObjectName(QStringLiteral("introTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setMaxLines(style.titleLines);
    m_titleSlot->addWidget(m_title);
    QWidget *content = stepContent(m_step);
    content->setObjectName(QStringLiteral("introStep") + QString::number(m_step + 1));
    // takeWidget hands ownership back to the caller, so the old step must be deleted here or it
    // would leak. It returns null the first time, which delete accepts.
    delete m_scroll->takeWidget();
    // Setting the widget turns its background fill on, so the fill can only be switched off after
    // this call.
    m_scroll->setWidget(content);
    // The scroll area paints its widget's ground; the page's shows through.
    content->setAutoFillBackground(false);
    // The scroll bar outlives the step, so without this a new page could open at the old page's
    // offset.
    m_scroll->verticalScrollBar()->setValue(0);
    const bool last = m_step == kLastStep;
    m_close->setVisible(!last);
    m_next->setLabel(last ? l10n.gotItAction() : l10n.nextLabel());
    m_next->setIconPosition(facetkit::PrimaryButtonIconPosition::right);
    // The empty icon removes the arrow left by an earlier step; the last page has nothing to move
    // on to.
    m_next->setIcon(last ? QIcon()
                         : QIcon(facetkit::iconPixmap(QStringLiteral("arrow_forward"), 18, QColor(Qt::white),
                                                      layoutDirection(), devicePixelRatioF())));
    m_dots->update();
}

// Runs for the next button and for the shortcuts. The signal comes after showStep, so listeners
// find the new page in place. With kLastStep at 3, a press on step 2 shows step 3, and the next
// press closes without asking.
void AppIntroScreen::primaryAction()
{
    if (m_step >= kLastStep) {
        close();
        return;
    }
    ++m_step;
    showStep();
    Q_EMIT stepChanged(m_step);
}

// The common path for the close button and the route's will-pop handler. On the last step there is
// nothing left to miss, so it closes at once.
void AppIntroScreen::dismissAttempt()
{
    if (m_step >= kLastStep) {
        close();
        return;
    }
    // A second attempt while the question is open takes the question away instead of stacking
    // another one. The flag is cleared in askToClose, once its sheet has finished.
    if (m_confirmOpen) {
        facetkit::maybePopCenteredCardSheet();
        return;
    }
    // Set before the coroutine is spawned, so that an attempt arriving while it runs already sees
    // it.
    m_confirmOpen = true;
    platform::spawn(askToClose(this), QStringLiteral("[AppIntro] close confirmation"));
}

// Works through a QPointer because the screen may be destroyed while the sheet is awaited; no
// member may be touched after the co_await before `self` is checked again.
QCoro::Task<void> AppIntroScreen::askToClose(QPointer<AppIntroScreen> self)
{
    const AppLocalizations &l10n = AppLocalizations::of(self);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.appIntroCloseTitle();
    options.message = l10n.appIntroCloseMessage();
    options.escDismisses = true;
    // "Yes" (close) is the quiet answer; "No" (stay) the primary one.
    const std::optional<bool> stay =
        co_await facetkit::showAppConfirmBottomSheet(self, l10n.yesLabel(), l10n.noLabel(), options);
    if (!self)
        co_return;
    self->m_confirmOpen = false;
    // Three outcomes: true means stay, false means close, and no value means the question was
    // dismissed, which also stays. Testing only for a false value would confuse the last two.
    if (stay.has_value() && !*stay)
        self->close();
}

// Pops only the screen's own route, and only while that is active; without a route it does
// nothing. The value true becomes the result of the push in showAppIntroSheet.
void AppIntroScreen::close()
{
    if (platform::ui::Route *route = platform::ui::Route::of(this); route && route->isActive())
        route->pop(true);
}

// Returns a new widget without a parent; the scroll area takes it over in showStep. The default
// branch serves the last step, so a step added after it needs its own case, a title and a higher
// kLastStep.
QWidget *AppIntroScreen::stepContent(int step)
{
    switch (step) {
    case 0:
        return step1();
    case 1:
        return step2();
    case 2:
        return step3();
    default:
        return step4();
    }
}

QWidget *AppIntroScreen::step1()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const AppIntroStyle &style = st::appIntro();
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content);
    layout->addWidget(appLogo(style.logo), 0, Qt::AlignHCenter);
    layout->addSpacing(style.leadGap);
    RunsText *lead = bodyText(l10n.appIntroLead(), style.bodyRole);
    lead->setAlignment(Qt::AlignHCenter);
    layout->addWidget(lead);
    layout->addSpacing(style.sectionGap);
    layout->addWidget(pointCard({
        point(l10n.appIntroPointNoServersTitle(), l10n.appIntroPointNoServers(),
              pointIcon(QStringLiteral("cloud_off"), fixed(style.green))),
        point(l10n.appIntroPointEnvelopeTitle(), l10n.appIntroPointEnvelope(),
              pointIcon(QStringLiteral("lock"), facetkit::kitColor(facetkit::KitColor::accent))),
        point(l10n.appIntroPointNotesTitle(), l10n.appIntroPointNotes(),
              pointIcon(QStringLiteral("edit_note"), fixed(style.orange))),
        point(l10n.appIntroPointBackupTitle(), l10n.appIntroPointBackup(),
              pointIcon(QStringLiteral("backup"), fixed(style.teal))),
    }));
    // The scroll area stretches its widget to the viewport; this takes up the spare height, so the
    // content stays at the top instead of spreading out.
    layout->addStretch(1);
    return content;
}

QWidget *AppIntroScreen::step2()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const AppIntroStyle &style = st::appIntro();
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content);
    layout->addWidget(bodyText(l10n.appIntroShareHeader(), style.bodyRole));
    layout->addSpacing(style.headerGap);
    // The number of views passed with a line is what stepLine reports to stepLineRuns: none for
    // the first line here, one for the second, two for the third.
    layout->addWidget(bulletCard({
        stepLine(l10n.appIntroOpenApp()),
        stepLine(l10n.appIntroShareStep1(), {logoObject(style.lineLogo)}),
        stepLine(l10n.appIntroShareStep2(), {iconObject(QStringLiteral("share"), style.lineIcon),
                                             iconObject(QStringLiteral("content_copy"), style.lineIcon)}),
    }));
    layout->addSpacing(style.sectionGap);
    layout->addWidget(bodyText(l10n.appIntroMockCaption(), style.bodyRole));
    layout->addSpacing(style.headerGap);
    layout->addWidget(addressExchangeMock(this));
    layout->addSpacing(style.sectionGap);
    layout->addWidget(bodyText(l10n.appIntroAddAddressTitle(), style.bodyRole));
    layout->addSpacing(style.headerGap);
    layout->addWidget(bulletCard({
        stepLine(l10n.appIntroAddStep1()),
        stepLine(l10n.appIntroOpenApp()),
        stepLine(l10n.appIntroAddStep2(), {miniAddFab()}),
    }));
    layout->addStretch(1);
    return content;
}

QWidget *AppIntroScreen::step3()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const AppIntroStyle &style = st::appIntro();
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content);
    layout->addWidget(bodyText(l10n.appIntroStep3Body(), style.bodyRole));
    layout->addSpacing(style.sectionGap);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style.rowGap);
    row->addWidget(appLogo(style.rowLogo), 0, Qt::AlignVCenter);
    // The stretch gives the mock-up all the width that the logo and the gap leave over.
    row->addWidget(envelopeMock(this), 1);
    layout->addLayout(row);
    layout->addSpacing(style.sectionGap);
    layout->addWidget(bodyText(l10n.appIntroRecipientBody(), style.bodyRole));
    layout->addSpacing(style.smallGap);
    MockBubbleFields armor;
    // Fixed sample text for the picture, not translated and not produced by any encryption here.
    armor.body = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\n"
                                "AkVhZGVyT2ZUaGVFbnZlbG9wZQZzZWFsZWQ…\n"
                                "-----END SECRET MESSAGE V1-----");
    armor.time = QStringLiteral("14:05");
    auto *bubbleRow = new QWidget;
    auto *bubbleLayout = new QHBoxLayout(bubbleRow);
    bubbleLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch before the bubble pushes it to the trailing edge: right in left-to-right
    // layouts, left in right-to-left ones.
    bubbleLayout->addStretch(1);
    bubbleLayout->addWidget(new MockBubble(armor));
    layout->addWidget(messengerWindowMock(this, {bubbleRow}));
    layout->addStretch(1);
    return content;
}

QWidget *AppIntroScreen::step4()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const AppIntroStyle &style = st::appIntro();
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content);
    layout->addWidget(bodyText(l10n.appIntroStep4Body(), style.bodyRole, true));
    layout->addSpacing(style.sectionGap);
    // The tap callbacks hold this guarded pointer instead of `this`, so a tap handled after the
    // screen is gone does nothing with it.
    QPointer<AppIntroScreen> self(this);
    QWidget *talvin = point(QStringLiteral("Talvin Chat"), l10n.appIntroPointTalvin(),
                            productMark(ProductMark::talvin, style.pointIcon), [self] {
                                // Asked is asked, whatever the sheet's answer.
                                AppFlags::setLinkTalvinOfferAsked();
                                // Tested after the flag is stored: the flag needs no screen, but
                                // the sheet needs a living one as its context.
                                if (self)
                                    platform::spawn(showLinkTalvinSheet(self), QStringLiteral("[AppIntro] link sheet"));
                            });
    talvin->setObjectName(QStringLiteral("introTalvinRow"));
    QWidget *pellumo = point(QStringLiteral("Pellumo"), l10n.appIntroPointPellumo(),
                             productMark(ProductMark::pellumo, style.pointIcon), [self] {
                                 if (self)
                                     openLinkExternally(self, integrationsPage() + QStringLiteral("#pellumo"));
                             });
    pellumo->setObjectName(QStringLiteral("introPellumoRow"));
    layout->addWidget(pointCard({talvin, pellumo}));
    layout->addStretch(1);
    return content;
}

// Finishes when the walkthrough is popped. The builder captures `screen` and `style` by reference,
// which holds because this coroutine's frame stays alive until then.
QCoro::Task<void> showAppIntroSheet(QWidget *context)
{
    const AppIntroStyle &style = st::appIntro();
    AppIntroScreen *screen = nullptr;
    const facetkit::SheetBuilder builder = [&screen, &style](QWidget *) -> QWidget * {
        screen = new AppIntroScreen;
        QPointer<AppIntroScreen> target(screen);
        // The shortcuts run the same primaryAction as the next button, guarded in case the screen
        // has gone.
        auto *keys = new facetkit::PrimaryActionShortcuts(
            [target] {
                if (target)
                    target->primaryAction();
            },
            true, {}, true, screen);
        // From the outside in: the painted ground, the width limit, the shortcuts, the screen. The
        // ground is outermost, so it also fills the space beside the limited content.
        return new IntroGround(new facetkit::ContentWidthLimiter(keys, style.maxWidth));
    };
    platform::ui::Route *route = nullptr;
    platform::ui::Navigator *navigator = nullptr;
    if (facetkit::twoPaneLayout(context)) {
        navigator = platform::ui::Navigator::of(context, true);
        route = facetkit::centeredSheetDialogRoute(builder, context);
        route->setPlacement([&style](const QRect &area, QWidget *surface) {
            // The card takes its styled size unless the area is too small, and then keeps the
            // margin on both sides: with a width of 560 and a margin of 24, an area 500 wide gives
            // min(560, 452) = 452.
            QRect card(0, 0, qMin(style.card.width(), area.width() - 2 * style.cardMargin),
                       qMin(style.card.height(), area.height() - 2 * style.cardMargin));
            card.moveCenter(area.center());
            // The surface's own margins are added outside the card, so the visible part keeps the
            // size worked out above; margins of 10 turn 452 into 472.
            return card.marginsAdded(surface->contentsMargins());
        });
    } else {
        // The builder runs right here, so `screen` is set before the will-pop handler below copies
        // it. That handler needs this in both branches: with a null screen it would let each
        // attempt through.
        route = new platform::ui::Route(platform::ui::RouteKind::page, builder(context));
        platform::ui::RouteTransition transition;
        transition.style = platform::ui::TransitionStyle::slideUp;
        route->setTransition(transition);
        navigator = platform::ui::Navigator::of(context);
    }
    route->setObjectName(QStringLiteral("appIntroRoute"));
    // Barrier and Escape stay enabled so that they count as attempts to leave, which the handler
    // below then turns into the question.
    route->setBarrierDismissible(true);
    route->setEscapeDismissible(true);
    // The walkthrough is never closed from outside directly: each attempt asks.
    route->setWillPop([target = QPointer<AppIntroScreen>(screen)] {
        if (target)
            target->dismissAttempt();
        // False while the screen lives, so the attempt itself is refused and leaving is up to
        // close(). The pointer is read again because dismissAttempt may have closed the screen on
        // the last step.
        return !target;
    });
    auto shown = navigator->push<bool>(route);
    // The result is dropped: callers learn only that the walkthrough has ended, not how.
    co_await std::move(shown);
}

QCoro::Task<void> maybeShowAppIntro(QWidget *context)
{
    QPointer<QWidget> screen(context);
    // The flag is cleared before anything is awaited, so a second call made while the walkthrough
    // shows returns here.
    if (!AppFlags::introPending())
        co_return;
    // Offered once, even when the program quits while it shows.
    AppFlags::setIntroPending(false);
    if (!screen)
        co_return;
    co_await showAppIntroSheet(screen);
}

} // namespace corvane
