#pragma once

#include "app/facetkit/style_sheets.h"

#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

namespace facetkit {

template <typename T>
struct ChoiceOption {
    QString title;
    T value;
};

namespace detail {
struct ChoiceRow {
    QString title;
    bool selected = false;
};
// Shows the rows and completes with the index of the one clicked.
QCoro::Task<std::optional<int>> showChoiceRows(QWidget *context, QList<ChoiceRow> rows, QString title,
                                               const ChoiceSheetStyle &style);
} // namespace detail

// The content of a single-choice sheet: the title (none when empty) over the
// rows, which scroll within the style's share of the window's height. A
// click, Space or Enter on a row calls `onPick` with its index.
QWidget *buildChoiceSheet(const QString &title, const QList<detail::ChoiceRow> &rows, std::function<void(int)> onPick,
                          QWidget *context = nullptr, const ChoiceSheetStyle &style = st::choiceSheet());

// Asks for one of `options`. The rows whose value equals `selected` carry a
// check mark (any number of them). Completes with the value of the row
// clicked, the selected one too, or with nothing when the sheet is closed.
template <typename T>
QCoro::Task<std::optional<T>> showSingleChoiceSheet(QWidget *context, QList<ChoiceOption<T>> options, QString title,
                                                    std::type_identity_t<std::optional<T>> selected = std::nullopt,
                                                    const ChoiceSheetStyle &style = st::choiceSheet())
{
    QList<detail::ChoiceRow> rows;
    rows.reserve(options.size());
    for (const ChoiceOption<T> &option : options)
        rows.append({option.title, selected.has_value() && bool(option.value == *selected)});
    auto shown = detail::showChoiceRows(context, std::move(rows), std::move(title), style);
    const std::optional<int> index = co_await std::move(shown);
    if (!index || *index < 0 || *index >= options.size())
        co_return std::nullopt;
    co_return options.at(*index).value;
}

} // namespace facetkit
