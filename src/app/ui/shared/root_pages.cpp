/*
 * Keeps one process-wide table of page factories, Escape steps and the root navigator, through
 * which screens and the application root work together. The setters fill it, and the make
 * functions read it at each call, so a factory installed later applies to the next page made.
 * showMainShell() and runEscapeChain() combine these entries with navigator operations.
 */
#include "app/ui/shared/root_pages.h"

#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/sheets.h"
#include "app/ui/shared/root_pages_style.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"

#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include <array>

namespace corvane {

namespace {

struct Pages {
    PageFactory lock;
    PageFactory pinSetup;
    PageFactory mainShell;
    std::array<std::function<bool()>, 3> escapeSteps;
    // Turns null by itself when the navigator is destroyed, so rootNavigator() can't return a
    // dangling pointer.
    QPointer<platform::ui::Navigator> root;
};

Pages &pages()
{
    // Built on first use, so a setter may run at any point of start-up, static initialisation
    // included.
    static Pages state;
    return state;
}

QWidget *pageOf(const PageFactory &factory)
{
    if (factory) {
        // A factory that returns null is treated like one that was not installed.
        if (QWidget *page = factory())
            return page;
    }
    return makeStandInPage();
}

bool runStep(EscapeStep step)
{
    // The enum value is the index, so the array needs as many places as EscapeStep has values.
    const auto &action = pages().escapeSteps[std::size_t(step)];
    return action && action();
}

} // namespace

void setLockPageFactory(PageFactory factory)
{
    pages().lock = std::move(factory);
}

void setPinSetupPageFactory(PageFactory factory)
{
    pages().pinSetup = std::move(factory);
}

void setMainShellPageFactory(PageFactory factory)
{
    pages().mainShell = std::move(factory);
}

QWidget *makeLockPage()
{
    return pageOf(pages().lock);
}

QWidget *makePinSetupPage()
{
    return pageOf(pages().pinSetup);
}

QWidget *makeMainShellPage()
{
    return pageOf(pages().mainShell);
}

QWidget *makeStandInPage()
{
    const facetkit::StandInPageStyle &style = facetkit::st::standInPage();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("standInPage"));
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    auto *name = new QLabel(QStringLiteral("Corvane"), page);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    platform::ui::TextScale::setTextRole(name, style.nameRole, style.nameWeight);
    layout->addWidget(name);
    // Holding the style by reference works because standInPage() returns a static object. The
    // connection below has the page as its context and the label is the page's child, so both
    // pointers are valid whenever this runs.
    const auto paint = [page, name, &style] {
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, style.background.color());
        page->setPalette(palette);
        QPalette text = name->palette();
        text.setColor(QPalette::WindowText, style.name.color());
        name->setPalette(text);
    };
    paint();
    QObject::connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, page, paint);
    return page;
}

platform::ui::Navigator *rootNavigator()
{
    return pages().root;
}

void showMainShell(const QWidget *context)
{
    platform::ui::Navigator *navigator = context ? platform::ui::Navigator::maybeOf(context, true) : nullptr;
    if (!navigator)
        navigator = rootNavigator();
    if (!navigator)
        return;
    // The predicate accepts no route, so none of the old ones stays beneath the shell.
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, makeMainShellPage()),
                         [](platform::ui::Route *) { return false; });
}

void setEscapeStep(EscapeStep step, std::function<bool()> action)
{
    pages().escapeSteps[std::size_t(step)] = std::move(action);
}

bool runEscapeChain(platform::ui::Navigator *navigator)
{
    if (facetkit::PrimaryActionShortcuts::eventConsumed())
        return false;
    // Unlike the later steps, an acting lock step ends the chain with false. It has to come before
    // them, or Escape could clear a selection or pop a route behind the lock screen.
    if (runStep(EscapeStep::LockScreen))
        return false;
    if (facetkit::maybePopCenteredCardSheet())
        return true;
    // The || stops at the first step that acts, so one Escape clears one selection.
    if (runStep(EscapeStep::ListSelection) || runStep(EscapeStep::ChatTextSelection))
        return true;
    if (navigator && navigator->canPop()) {
        // The answer is true even if the route refuses to pop.
        navigator->maybePop();
        return true;
    }
    return false;
}

namespace detail {
void setRootNavigator(platform::ui::Navigator *navigator)
{
    pages().root = navigator;
}
} // namespace detail

} // namespace corvane
