#pragma once

#include <QWidget>

#include <functional>

namespace platform::ui {
class Navigator;
}

namespace corvane {

// The pages the application root shows but other screens provide: each
// screen installs its factory once at start. Until one is installed, the
// page is a stand-in that shows the product's name.
using PageFactory = std::function<QWidget *()>;

// The start-up lock screen (the first page of the gate's flow once a
// profile with a PIN exists).
void setLockPageFactory(PageFactory factory);
// PIN setup for a profile without a PIN (not restored from a backup).
void setPinSetupPageFactory(PageFactory factory);
// The main shell, shown once the start-up unlock succeeded.
void setMainShellPageFactory(PageFactory factory);

// The pages themselves: the installed factory's page, or the stand-in.
QWidget *makeLockPage();
QWidget *makePinSetupPage();
QWidget *makeMainShellPage();
// The product's name on the list background: the page of a factory not yet
// installed.
QWidget *makeStandInPage();

// The running root's navigator; nullptr when no root runs.
platform::ui::Navigator *rootNavigator();

// Replaces the whole stack of the root navigator (the one above `context`,
// else the running root's) with the main shell page. Does nothing when
// there is no navigator.
void showMainShell(const QWidget *context);

// The steps of the Escape chain that other screens fill. A step answers
// true when it acted (for LockScreen: a lock screen is visible, so Escape
// does nothing further). An empty function clears the step.
enum class EscapeStep { LockScreen, ListSelection, ChatTextSelection };
void setEscapeStep(EscapeStep step, std::function<bool()> action);

// What the root does with an Escape that no widget or route took, in this
// order: nothing when a primary-action shortcut already took the key or a
// lock screen is visible; else the first that acts of the top-most centred
// card sheet, the list selection, the chat's text selection and a pop of the
// root navigator (which a route may refuse). True when one of them acted.
bool runEscapeChain(platform::ui::Navigator *navigator);

namespace detail {
// Set by the root while it runs.
void setRootNavigator(platform::ui::Navigator *navigator);
} // namespace detail

} // namespace corvane
