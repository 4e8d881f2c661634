#pragma once

#include "app/facetkit/style_sheets.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace facetkit {

// Gives `target` the focus once the route that holds `context` has finished
// entering: at once when it has (or when there is no route), else when it
// reports that it has. A route that closes while still opening never gives
// the focus.
void focusAfterSheetOpens(QWidget *context, QWidget *target);

// Asks for one short text in a sheet: a title bar (close, confirm), the
// field's label and the field with the initial text, an optional hint and
// help line; Enter confirms. Completes with the text without surrounding
// blanks, never empty (a blank text marks the field and keeps the sheet
// open), or with nothing when the sheet is closed. Every text shows as
// plain text.
QCoro::Task<std::optional<QString>> showRenameSheet(QWidget *context, QString label, QString initial, QString title,
                                                    QString hintText = {}, QString helperText = {},
                                                    const RenameSheetStyle &style = st::renameSheet());

// The content of the rename sheet (for screens and tests that place it
// themselves); it closes the route it is on.
QWidget *buildRenameSheet(const QString &label, const QString &initial, const QString &title,
                          const QString &hintText = {}, const QString &helperText = {},
                          const RenameSheetStyle &style = st::renameSheet());

} // namespace facetkit
