#pragma once

// Closing a sheet built in place from its own buttons and keys. The builder
// makes the buttons before the sheet's outermost widget exists, so they
// close it through a shared handle that is set once that widget is made.

#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/sheets.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace corvane {

using SheetHandle = std::shared_ptr<QPointer<QWidget>>;

inline SheetHandle makeSheetHandle()
{
    return std::make_shared<QPointer<QWidget>>();
}

// Closes the sheet with `answer`.
template <typename T>
std::function<void()> closeSheetWith(SheetHandle handle, T answer)
{
    return [handle = std::move(handle), answer] {
        if (*handle)
            facetkit::closeSheet(*handle, answer);
    };
}

// Closes the sheet without an answer.
inline std::function<void()> dismissSheet(SheetHandle handle)
{
    return [handle = std::move(handle)] {
        if (*handle)
            facetkit::closeSheet(*handle);
    };
}

// The sheet's outermost widget around `body`: Enter closes it with
// `enterAnswer`, Escape without an answer. The handle points at it.
template <typename T>
QWidget *answeringSheet(const SheetHandle &handle, T enterAnswer, QWidget *body)
{
    auto *shortcuts = new facetkit::PrimaryActionShortcuts(closeSheetWith(handle, std::move(enterAnswer)), false,
                                                           dismissSheet(handle), true, body);
    *handle = shortcuts;
    return shortcuts;
}

} // namespace corvane
