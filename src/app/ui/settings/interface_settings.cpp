/*
 * Builds the rows of the interface page and the section that shows or hides two tabs. Language,
 * theme and text sizes come from the settings scope found through the screen; the clipboard and
 * tab switches write to AppFlags instead. The rows show values read once, when the list is built,
 * while the pickers and the chat switch look the scope up again at the moment they write. The two
 * pickers are coroutines that a row spawns: each shows a choice dialog, waits, and writes only if
 * a choice came back and the screen still lives.
 */
#include "app/facetkit/text_scale.h"
#include "app/facetkit/tiles.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/settings/settings_section_items.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/ui/shared/text_scale_sheet.h"
#include "platform/core/spawn.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The dialog works on plain strings, so a locale that is not set goes in as an empty string. The
// answer is read the same way round: "de" is stored as "de", and an empty choice clears the
// locale.
QCoro::Task<void> pickLanguage(QPointer<SettingsSectionScreen> screen)
{
    CorvaneSettingsScope *scope = CorvaneSettingsScope::maybeOf(screen);
    if (!scope)
        co_return;
    auto picking = showChoiceDialog(screen, scope->localeCode().value_or(QString()), languageChoices(screen),
                                    AppLocalizations::of(screen).language());
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !screen)
        co_return;
    // The dialog may have been open for long, so the scope is found anew; the pointer from before
    // the wait may no longer be valid.
    if (CorvaneSettingsScope *now = CorvaneSettingsScope::maybeOf(screen))
        now->setLocaleCode(chosen->isEmpty() ? std::nullopt : std::optional<QString>(*chosen));
}

// Works as pickLanguage does, with the theme mode passed through the dialog as a string key and
// turned back by themeModeFromKey.
QCoro::Task<void> pickTheme(QPointer<SettingsSectionScreen> screen)
{
    CorvaneSettingsScope *scope = CorvaneSettingsScope::maybeOf(screen);
    if (!scope)
        co_return;
    auto picking = showChoiceDialog(screen, themeModeKey(scope->themeMode()), themeChoices(screen),
                                    AppLocalizations::of(screen).themeLabel());
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !screen)
        co_return;
    if (CorvaneSettingsScope *now = CorvaneSettingsScope::maybeOf(screen))
        now->setThemeMode(themeModeFromKey(*chosen));
}

} // namespace

QList<QWidget *> interfaceItems(SettingsSectionScreen *screen)
{
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    QPointer<SettingsSectionScreen> self(screen);
    const CorvaneSettingsScope *scope = CorvaneSettingsScope::maybeOf(screen);
    // Without a scope the rows still appear, filled from default values, and a tap on language or
    // theme then ends at the picker's own scope test.
    const CorvaneSettingsScope::Values values = scope ? scope->values() : CorvaneSettingsScope::Values{};
    const bool chatOn = scope && values.chatTextScaleOn;

    QList<QWidget *> rows;
    rows.append(settingsValueRow(QStringLiteral("language"), QStringLiteral("language"), l10n.language(),
                         languageLabel(screen, values.localeCode), [self] {
                             platform::spawn(pickLanguage(self), QStringLiteral("[Settings] language"));
                         }));
    rows.append(settingsValueRow(QStringLiteral("theme"), QStringLiteral("palette"), l10n.themeLabel(),
                         themeModeLabel(screen, values.themeMode), [self] {
                             platform::spawn(pickTheme(self), QStringLiteral("[Settings] theme"));
                         }));
    rows.append(settingsValueRow(QStringLiteral("textSize"), QStringLiteral("text_fields"), l10n.textSize(),
                         facetkit::textScaleLabel(scope ? values.textScale : 1.0), [self] {
                             if (self)
                                 showTextScaleSheet(self);
                         }));
    rows.append(settingsSwitchRow({.key = QStringLiteral("chatCustomTextSize"),
                                   .icon = QStringLiteral("format_size"),
                                   .title = l10n.chatCustomTextSize(),
                                   .value = chatOn,
                                   .onChanged =
                                       [self](bool on) {
                                           if (CorvaneSettingsScope *now = CorvaneSettingsScope::maybeOf(self))
                                               now->setChatTextScaleOn(on);
                                       },
                                   // Without a scope the switch cannot move.
                                   .followsStore = scope == nullptr}));
    // This row exists only in a list built while the switch above is on; turning the switch shows
    // or removes it once the list is built again.
    if (chatOn) {
        rows.append(settingsValueRow(QStringLiteral("chatTextSize"), QStringLiteral("text_fields"), l10n.chatTextSize(),
                             facetkit::textScaleLabel(values.chatTextScale), [self] {
                                 if (self)
                                     showTextScaleSheet(self, true);
                             }));
    }
    rows.append(settingsSwitchRow({.key = QStringLiteral("clipboardAutoDecrypt"),
                                   .icon = QStringLiteral("content_paste_search"),
                                   .title = l10n.clipboardAutoDecryptTitle(),
                                   .value = screen->state().clipboardAutoDecrypt,
                                   .onChanged = [self](bool on) {
                                       // The page's own state is changed too, so that a later
                                       // rebuild shows the new value. The flag below is written
                                       // even when the page is gone.
                                       if (self)
                                           self->updateState([on](SettingsSectionState &s) {
                                               s.clipboardAutoDecrypt = on;
                                           });
                                       AppFlags::setClipboardAutoDecrypt(on);
                                       // Moving the switch either way counts as an answer, so the
                                       // asked mark is set for off as well as for on.
                                       AppFlags::setClipboardAutoDecryptAsked();
                                   }}));
    return rows;
}

// The handlers here write only the flag and leave the page state alone, so they capture nothing
// and need no guarded pointer. The state read below is what the switches show when the section is
// built.
QWidget *tabsConfigSection(SettingsSectionScreen *screen)
{
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    // The switches follow the store: the setters bump the flags revision, on
    // which this page and the shell's tabs both follow.
    QList<QWidget *> rows{
        settingsSwitchRow({.key = QStringLiteral("showDataTab"),
                           .icon = QStringLiteral("storage"),
                           .title = l10n.dataSection(),
                           .value = screen->state().showDataTab,
                           .onChanged = [](bool on) { AppFlags::setShowDataTab(on); },
                           .followsStore = true}),
        settingsSwitchRow({.key = QStringLiteral("showHelpTab"),
                           .icon = QStringLiteral("help_outline"),
                           .title = l10n.tabHelp(),
                           .value = screen->state().showHelpTab,
                           .onChanged = [](bool on) { AppFlags::setShowHelpTab(on); },
                           .followsStore = true}),
    };
    return facetkit::settingsListSection(l10n.tabsConfigSection(), rows);
}

} // namespace corvane
