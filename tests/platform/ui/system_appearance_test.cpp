// The desktop portal's colour scheme as the theme reads it.
#include "platform/ui/system_appearance.h"

#include <QDBusVariant>
#include <gtest/gtest.h>

using platform::ui::SystemAppearance;

namespace {

TEST(SystemAppearance, ReadsThePortalsColourSchemeThroughItsVariants)
{
    // Each level of depth adds one QDBusVariant around the value; depth 0 leaves it bare.
    const auto nested = [](const QVariant &value, int depth) {
        QVariant wrapped = value;
        for (int i = 0; i < depth; ++i)
            wrapped = QVariant::fromValue(QDBusVariant(wrapped));
        return wrapped;
    };
    struct Case {
        QVariant value;
        std::optional<bool> dark;
    };
    // Only an unsigned number is read: 1 is dark, 0 and 2 are not. A signed 1, a text or an
    // invalid variant gives no answer, which is different from "not dark".
    const Case cases[] = {
        {nested(1u, 0), true},  {nested(1u, 1), true},  {nested(1u, 2), true},
        {nested(2u, 2), false}, {nested(0u, 1), false}, {nested(QStringLiteral("dark"), 2), std::nullopt},
        {nested(1, 1), std::nullopt}, {QVariant(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SystemAppearance::colorSchemeIsDark(c.value), c.dark) << c.value.typeName();
}

} // namespace
