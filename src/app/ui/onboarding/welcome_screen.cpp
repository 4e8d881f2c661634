/*
 * Shows the title, the logo, an agreement sentence with links, and two buttons that push the
 * import or the create page. The translated sentence is cut into plain and link runs by searching
 * it for the link labels. The agreement widget lays all runs out as one paragraph and turns a
 * run's character range back into rectangles, which serve hovering, clicking and the focus ring
 * alike. That layout is cached and must be rebuilt whenever width, font or direction changes. The
 * styles are held by reference and must outlive the widgets.
 */
#include "app/ui/onboarding/welcome_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/control_styles.h"
#include "app/facetkit/keyboard_focus.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/onboarding/seed_create_screen.h"
#include "app/ui/onboarding/seed_import_screen.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#ifndef CORVANE_WEB_SITE
// A build can define its own address. It must not end in a slash, because paths such as "/terms"
// are appended to it.
#define CORVANE_WEB_SITE "https://corvane.app"
#endif

namespace corvane {

using platform::ui::TextScale;
using platform::ui::Theme;

QList<AgreementRun> agreementRuns(const QString &sentence, const QList<AgreementLink> &links)
{
    QList<AgreementLink> ordered;
    for (const AgreementLink &link : links) {
        // indexOf finds an empty label at any position, which would produce a link run without
        // text.
        if (!link.label.isEmpty())
            ordered.append(link);
    }
    // Links follow the sentence's word order, whichever label a language
    // names first.
    std::stable_sort(ordered.begin(), ordered.end(), [&sentence](const AgreementLink &a, const AgreementLink &b) {
        // A label missing from the sentence gives -1 and sorts to the front, where the loop below
        // skips it.
        return sentence.indexOf(a.label) < sentence.indexOf(b.label);
    });
    // "See Terms and Privacy." with the labels "Terms" and "Privacy" gives five runs: "See ", the
    // link at 4, " and " from 9, the link at 14, and "." from 21. Joined in order, the runs give
    // back the sentence exactly.
    QList<AgreementRun> runs;
    qsizetype position = 0;
    for (const AgreementLink &link : ordered) {
        // Searching from the end of the previous link keeps runs from overlapping, and lets a
        // repeated label match its next occurrence.
        const qsizetype at = sentence.indexOf(link.label, position);
        if (at < 0)
            continue;
        if (at > position)
            runs.append({sentence.mid(position, at - position), {}});
        runs.append({link.label, link.address});
        position = at + link.label.size();
    }
    // The rest after the last link. If no label was found this is the whole sentence as one plain
    // run; an empty sentence gives no runs.
    if (position < sentence.size())
        runs.append({sentence.mid(position), {}});
    return runs;
}

QList<AgreementLink> agreementLinks(const QWidget *context)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const QString site = QStringLiteral(CORVANE_WEB_SITE);
    return {
        {l10n.termsOfUse(), QUrl(site + QStringLiteral("/terms"))},
        {l10n.privacyPolicy(), QUrl(site + QStringLiteral("/privacy"))},
    };
}

// ---- PrivacyAgreementText ---------------------------------------------------

struct PrivacyAgreementText::Layout {
    // One layout holds the joined text of all runs, so lines wrap across the borders between runs
    // as in an ordinary sentence.
    QTextLayout text;
    qreal height = 0;
    // Per run: where it starts in the text.
    QList<int> starts;
};

PrivacyAgreementText::PrivacyAgreementText(QList<AgreementRun> runs, OpenLink onOpen,
                                           const facetkit::WelcomeStyle &style, QWidget *parent)
    : QWidget(parent), m_runs(std::move(runs)), m_onOpen(std::move(onOpen)), m_style(style)
{
    setContentsMargins(style.sideMargin, style.agreementGap, style.sideMargin, style.agreementGap);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
    // A paragraph without links has nothing to activate, so Tab passes it by.
    setFocusPolicy(linkRuns().isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    // The ring goes around the focused link, not around the whole paragraph.
    facetkit::KeyboardFocus::setOwnRing(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    TextScale::setTextRole(this, style.agreementRole);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // The text is painted rather than held by a label, so the joined runs are given to assistive
    // tools as the name.
    QString all;
    for (const AgreementRun &run : std::as_const(m_runs))
        all += run.text;
    setAccessibleName(all);
}

// Defined here because destroying the held layout needs the complete Layout type, which the header
// does not have.
PrivacyAgreementText::~PrivacyAgreementText() = default;

QList<int> PrivacyAgreementText::linkRuns() const
{
    QList<int> result;
    for (int i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].isLink())
            result.append(i);
    }
    return result;
}

// Builds a new layout for any width without touching m_layout, so heightForWidth can try out
// widths while the one in use stays valid.
std::unique_ptr<PrivacyAgreementText::Layout> PrivacyAgreementText::layoutFor(int width) const
{
    auto layout = std::make_unique<Layout>();
    QString all;
    for (const AgreementRun &run : m_runs) {
        // Noted before the run is appended, so starts has one offset for each run, in the same
        // order.
        layout->starts.append(int(all.size()));
        all += run.text;
    }
    layout->text.setText(all);
    layout->text.setFont(font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout->text.setTextOption(option);
    const QMargins margins = contentsMargins();
    // A width smaller than the margins would make the line width negative, so it is kept at 1 or
    // more.
    const qreal lineWidth = qMax(1, width - margins.left() - margins.right());
    qreal y = margins.top();
    layout->text.beginLayout();
    // createLine returns an invalid line once the text is used up. Lines are placed in widget
    // coordinates, margins included, so mouse points can be compared with them directly and
    // painting starts at (0, 0).
    for (QTextLine line = layout->text.createLine(); line.isValid(); line = layout->text.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margins.left(), y));
        y += line.height();
    }
    layout->text.endLayout();
    layout->height = y + margins.bottom();
    return layout;
}

void PrivacyAgreementText::relayout()
{
    m_layout = layoutFor(width());
}

int PrivacyAgreementText::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width)->height));
}

QSize PrivacyAgreementText::sizeHint() const
{
    const int width = 360;
    return {width, heightForWidth(width)};
}

QSize PrivacyAgreementText::minimumSizeHint() const
{
    // The height is the one at the hint's width of 360. At the minimum width the text would wrap
    // into many more lines, and that height would become a floor for the page.
    return {contentsMargins().left() + contentsMargins().right() + 40, heightForWidth(sizeHint().width())};
}

QList<QRectF> PrivacyAgreementText::labelRects(int run) const
{
    QList<QRectF> rects;
    // Until a resize or a paint has built the layout there are no rectangles, so no link can be
    // hit.
    if (run < 0 || run >= m_runs.size() || !m_layout)
        return rects;
    const int start = m_layout->starts[run];
    const int end = start + int(m_runs[run].text.size());
    for (int i = 0; i < m_layout->text.lineCount(); ++i) {
        const QTextLine line = m_layout->text.lineAt(i);
        const int from = qMax(start, line.textStart());
        const int to = qMin(end, line.textStart() + line.textLength());
        if (from >= to)
            continue;
        // A trailing blank at a line's end belongs to no visible glyph.
        int visibleTo = to;
        while (visibleTo > from && m_layout->text.text().at(visibleTo - 1).isSpace())
            --visibleTo;
        if (visibleTo == from)
            continue;
        const qreal x1 = line.cursorToX(from);
        const qreal x2 = line.cursorToX(visibleTo);
        // In right-to-left text x falls as the character position rises, so the two ends are put
        // in order first.
        rects.append(QRectF(QPointF(qMin(x1, x2), line.y()), QPointF(qMax(x1, x2), line.y() + line.height())));
    }
    return rects;
}

QList<QRectF> PrivacyAgreementText::tapRects(int run) const
{
    QList<QRectF> rects = labelRects(run);
    // Keeps the order and number of labelRects; linkAt pairs the two lists by index.
    for (QRectF &rect : rects)
        rect.adjust(-m_style.linkReachX, -m_style.linkReachY, m_style.linkReachX, m_style.linkReachY);
    return rects;
}

int PrivacyAgreementText::linkAt(const QPointF &point) const
{
    // The nearest label wins where two tap areas overlap.
    int best = -1;
    qreal bestDistance = 0;
    for (int run : linkRuns()) {
        const QList<QRectF> taps = tapRects(run);
        const QList<QRectF> labels = labelRects(run);
        for (int i = 0; i < taps.size(); ++i) {
            if (!taps[i].contains(point))
                continue;
            // The distance is horizontal plus vertical to the centre of the visible label. On one
            // line with centres at 100 and 160, a point at 125 is 25 and 35 away, so the first
            // link wins. At equal distances the earlier link is kept.
            const QPointF d = labels[i].center() - point;
            const qreal distance = qAbs(d.x()) + qAbs(d.y());
            if (best < 0 || distance < bestDistance) {
                best = run;
                bestDistance = distance;
            }
        }
    }
    return best;
}

bool PrivacyAgreementText::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        // paintEvent builds a layout only when there is none, so the old line positions have to be
        // replaced here. updateGeometry then makes the parent ask for the new height.
        relayout();
        updateGeometry();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PrivacyAgreementText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PrivacyAgreementText::paintEvent(QPaintEvent *)
{
    // Covers a paint that comes before any resize has built the layout.
    if (!m_layout)
        relayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Colours are taken at paint time, so a theme change needs no relayout.
    QList<QTextLayout::FormatRange> links;
    for (int i = 0; i < m_runs.size(); ++i) {
        if (!m_runs[i].isLink())
            continue;
        QTextLayout::FormatRange range;
        range.start = m_layout->starts[i];
        range.length = int(m_runs[i].text.size());
        range.format.setFontUnderline(true);
        range.format.setForeground(m_style.link.color());
        links.append(range);
    }
    painter.setPen(m_style.agreementText.color());
    // The ranges add colour and underline while drawing and leave the line breaks alone; text
    // outside them takes the painter's pen.
    m_layout->text.draw(&painter, QPointF(0, 0), QVector<QTextLayout::FormatRange>(links.begin(), links.end()));
    if (hasFocus() && m_focused >= 0) {
        // The same ring the kit draws around any other focused control.
        const facetkit::FocusRingStyle &ring = facetkit::st::focusRing();
        painter.setPen(QPen(ring.color.color(), ring.width));
        painter.setBrush(Qt::NoBrush);
        // A link that wraps gets one ring for each line it touches.
        for (const QRectF &rect : labelRects(m_focused)) {
            const QRectF around = rect.adjusted(-2, -1, 2, 1);
            const qreal radius = qMin(ring.maxRadius, around.height() / 2);
            painter.drawRoundedRect(around, radius, radius);
        }
    }
}

void PrivacyAgreementText::setHovered(int run)
{
    // Called for every mouse move, so the cursor is set only when the link under it changes. -1
    // stands for no link.
    if (m_hovered == run)
        return;
    m_hovered = run;
    if (run >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void PrivacyAgreementText::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(linkAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PrivacyAgreementText::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void PrivacyAgreementText::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a link is kept here. Any other press goes to the base class, which lets
    // it pass on to the parent.
    m_pressed = event->button() == Qt::LeftButton ? linkAt(event->position()) : -1;
    if (m_pressed < 0)
        QWidget::mousePressEvent(event);
}

void PrivacyAgreementText::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the callback runs, so no press is left over whatever the callback does. The
    // link opens only if the release hits the link that was pressed; sliding off it first cancels
    // the click.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && linkAt(event->position()) == pressed) {
        if (m_onOpen)
            m_onOpen(m_runs[pressed].link);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PrivacyAgreementText::focusInEvent(QFocusEvent *event)
{
    const QList<int> links = linkRuns();
    // Shift+Tab enters at the last link and other ways of focusing at the first, so walking
    // backwards visits the links in reverse.
    if (!links.isEmpty() && m_focused < 0)
        m_focused = event->reason() == Qt::BacktabFocusReason ? links.last() : links.first();
    update();
    QWidget::focusInEvent(event);
}

void PrivacyAgreementText::focusOutEvent(QFocusEvent *event)
{
    // Forgetting the link lets the next focusInEvent choose the end that fits the direction.
    m_focused = -1;
    update();
    QWidget::focusOutEvent(event);
}

bool PrivacyAgreementText::focusNextPrevChild(bool next)
{
    // Tab walks through the links before it leaves the paragraph.
    const QList<int> links = linkRuns();
    // With two links, Tab on the first gives to = 1 and stays here; on the second it gives 2,
    // which is past the end, so focus leaves the paragraph. With no link focused, at is -1 and the
    // base class takes over.
    const qsizetype at = links.indexOf(m_focused);
    const qsizetype to = at + (next ? 1 : -1);
    if (at >= 0 && to >= 0 && to < links.size()) {
        m_focused = links[to];
        update();
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void PrivacyAgreementText::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // m_focused is an index into m_runs, not into the list of links, so it can be used on m_runs
    // directly.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_focused >= 0) {
        if (m_onOpen)
            m_onOpen(m_runs[m_focused].link);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- WelcomeScreen ---------------------------------------------------------

namespace {

// The logo, as large as the style allows and the free height leaves room for.
class WelcomeLogo : public QWidget {
public:
    explicit WelcomeLogo(const facetkit::WelcomeStyle &style) : m_style(style)
    {
        setContentsMargins(style.sideMargin, 0, style.sideMargin, 0);
        // Expanding in both directions, together with the column's stretch, hands the logo
        // whatever height the other widgets leave.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(48);
    }
    QSize sizeHint() const override { return {m_style.logoSize, m_style.logoSize}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRect area = contentsRect();
        // The smallest of the three limits keeps the logo square and inside the margins: a
        // logoSize of 200 in an area of 320 by 120 gives 120.
        const int side = std::min({m_style.logoSize, area.width(), area.height()});
        if (side <= 0)
            return;
        QRect box(0, 0, side, side);
        box.moveCenter(area.center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Asking for the pixmap with the device's pixel ratio keeps it sharp on scaled displays.
        painter.drawPixmap(box, appLogoPixmap(side, devicePixelRatioF()));
    }

private:
    const facetkit::WelcomeStyle &m_style;
};

class WelcomeTitle : public QLabel {
public:
    explicit WelcomeTitle(const facetkit::WelcomeStyle &style) : m_style(style)
    {
        // Keeps QLabel from reading the name as markup.
        setTextFormat(Qt::PlainText);
        setText(productName());
        setAlignment(Qt::AlignCenter);
        apply();
        // The font and the palette hold resolved values, so both are rebuilt whenever the text
        // scale or the theme changes.
        connect(&TextScale::instance(), &TextScale::changed, this, [this] { apply(); });
        connect(&Theme::instance(), &Theme::changed, this, [this] { apply(); });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QLabel::showEvent(event);
        // The scale is resolved for this widget, which has no parent yet in its constructor; once
        // shown, it has its place in the page.
        apply();
    }

private:
    void apply()
    {
        const qreal scale = TextScale::resolve(this) * m_style.titleSizeFactor;
        setFont(Theme::font(m_style.titleRole, scale, m_style.titleWeight));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, m_style.title.color());
        setPalette(palette);
    }

    const facetkit::WelcomeStyle &m_style;
};

} // namespace

WelcomeScreen::WelcomeScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeScreen"));
    const facetkit::WelcomeStyle &style = facetkit::st::welcome();
    const AppLocalizations &l10n = AppLocalizations::of(this);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, style.top, 0, 0);
    column->setSpacing(0);
    column->addWidget(new WelcomeTitle(style));
    column->addWidget(new WelcomeLogo(style), 1);
    // The sentence is filled with the same two translated labels that agreementLinks returns. If
    // they differed, the search would not find them and the links would turn into plain text.
    const QList<AgreementRun> runs =
        agreementRuns(l10n.loginAgreement(l10n.termsOfUse(), l10n.privacyPolicy()), agreementLinks(this));
    m_agreement = new PrivacyAgreementText(runs, [this](const QUrl &url) { openAgreementLink(url); }, style);
    m_agreement->setObjectName(QStringLiteral("welcomeAgreement"));
    column->addWidget(m_agreement);

    auto *bottom = new QWidget;
    auto *buttons = new QVBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(style.buttonGap);
    auto *import = new facetkit::PrimaryButton(l10n.haveSeedPhrase());
    import->setAction([this] {
        // Looked up at the click, because the page need not be under a navigator while it is being
        // built. Without one the click does nothing; otherwise each click pushes a newly made
        // page.
        if (platform::ui::Navigator *navigator = platform::ui::Navigator::maybeOf(this))
            navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, new SeedImportScreen));
    });
    import->setObjectName(QStringLiteral("welcomeHaveSeed"));
    buttons->addWidget(import);
    m_import = import;
    auto *create = new facetkit::SecondaryButton(l10n.createNewKey());
    create->setBottomSafe(true);
    create->setAction([this] {
        if (platform::ui::Navigator *navigator = platform::ui::Navigator::maybeOf(this))
            navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, new SeedCreateScreen));
    });
    create->setObjectName(QStringLiteral("welcomeCreateKey"));
    buttons->addWidget(create);
    m_create = create;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new facetkit::AuthScaffold(nullptr, body, bottom));
}

void WelcomeScreen::openAgreementLink(const QUrl &url)
{
    // FullyEncoded percent-encodes special characters, so the address leaves the program as plain
    // ASCII.
    openLinkExternally(this, url.toString(QUrl::FullyEncoded));
}

} // namespace corvane
