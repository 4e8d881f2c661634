#pragma once

// The looks the pictures tests take a window in: light and dark, text scale
// 1.0 and 1.4, English, Arabic (right to left) and Bengali.

#include "app/l10n/locale_scope.h"
#include "test_support.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace pictures {

struct Look {
    platform::ui::Brightness brightness;
    double scale;
    const char *locale;
};

inline const QList<Look> &looks()
{
    static const QList<Look> all = {
        {platform::ui::Brightness::light, 1.0, "en"}, {platform::ui::Brightness::dark, 1.0, "en"},
        {platform::ui::Brightness::light, 1.4, "en"}, {platform::ui::Brightness::dark, 1.4, "ar"},
        {platform::ui::Brightness::light, 1.0, "ar"}, {platform::ui::Brightness::light, 1.0, "bn"}};
    return all;
}

// Puts `window` in `look`.
inline void apply(const Look &look, corvane::LocaleScope &locale, QWidget *window)
{
    platform::ui::Theme::instance().setBrightness(look.brightness);
    locale.setLocale(QLocale(QString::fromLatin1(look.locale)));
    platform::ui::TextScale::setFactor(window, look.scale);
}

// The end of a picture's file name: the look and the window's width.
inline QString tag(const Look &look, int width)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(look.brightness == platform::ui::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(look.scale)
        .arg(QString::fromLatin1(look.locale))
        .arg(width);
}

// The two widths the settings pictures walk: a narrow page and two panes.
inline constexpr int kWidths[] = {420, 1000};

// Saves the window, once its animations have settled, as `name`-`tag`.png.
inline void shot(QWidget *window, const QString &folder, const QString &name, const QString &tag)
{
    testing_support::waitUntil([] { return false; }, 250);
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath(name + QStringLiteral("-") + tag + QStringLiteral(".png"))));
}

} // namespace pictures
