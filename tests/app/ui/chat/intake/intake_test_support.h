#pragma once

#include "app/facetkit/settings.h"

#include <QString>

namespace intake_test {

// A row's value without the marks that isolate it from the sheet's direction.
inline QString shownValue(const facetkit::SettingsListRow *row)
{
    QString value = row->options().value;
    value.remove(QChar(0x2068));
    value.remove(QChar(0x2069));
    return value;
}

} // namespace intake_test
