/*
 * Makes the small widgets the onboarding screens are put together from. Labels and icons take
 * their colour once when built and again on each Theme::changed, through a connection that has the
 * label as its context and so ends with it. The scroll area, the button and the gap come without a
 * parent and must be placed by the caller.
 */
#include "app/ui/onboarding/onboarding_parts.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QScrollArea>

namespace corvane {

QScrollArea *onboardingScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so it can do without the horizontal bar and
    // overflow goes downwards.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget turns the fill on; the page's background shows through.
    content->setAutoFillBackground(false);
    return scroll;
}

facetkit::PrimaryButton *onboardingNextButton(const QString &label)
{
    auto *next = new facetkit::PrimaryButton(label);
    next->setIconPosition(facetkit::PrimaryButtonIconPosition::right);
    next->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("arrow_forward"), 24, facetkit::ColorRole::onPrimary)));
    next->setBottomSafe(true);
    return next;
}

QLabel *onboardingLabel(const QString &text, facetkit::TextRole role, const facetkit::ColorSpec &color, int weight,
                        QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text, so markup in it is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    platform::ui::TextScale::setTextRole(label, role, weight);
    // The colour spec is captured by value, because callers pass temporaries such as
    // {ColorRole::onSurface} that are gone before the theme changes.
    auto apply = [label, color] {
        facetkit::setTextColor(label, color.color());
    };
    apply();
    QObject::connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, label, apply);
    return label;
}

QLabel *onboardingIcon(const QString &name, int size, const facetkit::ColorSpec &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // Direction and pixel ratio are read at each redraw, not kept from the first.
    auto apply = [label, name, size, color] {
        label->setPixmap(facetkit::iconPixmap(name, size, color.color(), label->layoutDirection(),
                                              label->devicePixelRatioF()));
    };
    apply();
    QObject::connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, label, apply);
    return label;
}

QWidget *verticalGap(int height)
{
    auto *gap = new QWidget;
    gap->setFixedHeight(height);
    // Clicks on the gap go to the widget beneath it.
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    return gap;
}

} // namespace corvane
