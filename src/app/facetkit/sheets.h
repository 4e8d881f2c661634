#pragma once

#include "app/facetkit/popup_menu.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheet_surface.h"
#include "app/facetkit/style_sheets.h"
#include "platform/ui/navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace facetkit {

// Builds a sheet's content for the widget it is opened from. Called once:
// keep builders free of side effects.
using SheetBuilder = std::function<QWidget *(QWidget *context)>;

// The area of a card or sheet that can hold sheets of its own: its content
// below, and over it a navigator of its own whose first route shows nothing.
// That layer lets every click through to the content until a sheet is open
// on it.
class CenteredSheetHost : public QWidget {
    Q_OBJECT
public:
    explicit CenteredSheetHost(QWidget *content, int topInset = 0, QWidget *parent = nullptr);
    ~CenteredSheetHost() override;

    QWidget *content() const { return m_content; }
    int topInset() const { return m_topInset; }
    void setTopInset(int inset);
    platform::ui::Navigator *sheetNavigator() const { return m_navigator; }
    // A sheet is open on the host's navigator (as last reported).
    bool sheetOpen() const { return m_open; }

    // Hosts that exist now, oldest first.
    static const QList<CenteredSheetHost *> &active();
    // The nearest host above `widget`, or null.
    static CenteredSheetHost *of(const QWidget *widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void sheetOpenChanged(bool open);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void scheduleDepthReport();
    void place();

    QPointer<QWidget> m_content;
    platform::ui::Navigator *m_navigator;
    int m_topInset;
    bool m_open = false;
    bool m_reportScheduled = false;
};

struct CenteredSheetScope {
    // The navigator of the nearest host above `context`: a sheet opened from
    // inside a card or sheet, or from a sheet inside one, stacks there. Null
    // when there is none.
    static platform::ui::Navigator *sheetHostContextOf(const QWidget *context);
};

namespace detail {
// The route that shows `builder`'s widget for `context`: a popup for a menu,
// a bottom sheet inside the host the call comes from, else the adaptive
// sheet on the root navigator.
Presentation prepareAppBottomSheet(QWidget *context, const SheetBuilder &builder, bool isDismissible);
Presentation prepareCenteredSheetDialog(QWidget *context, const SheetBuilder &builder);
} // namespace detail

// Shows a sheet and completes with the value it is closed with, or nothing.
// A menu becomes a popup at the pointer; other content becomes a centred
// card in a window at least 600 wide, a bottom sheet below that, and a sheet
// inside the card or sheet it is opened from. `isDismissible`: a click
// outside closes it with nothing (no effect on a popup).
template <typename T>
QCoro::Task<std::optional<T>> showAppBottomSheet(QWidget *context, SheetBuilder builder, bool isDismissible = true)
{
    const detail::Presentation shown = detail::prepareAppBottomSheet(context, builder, isDismissible);
    co_return co_await shown.navigator->template push<T>(shown.route);
}

// The centred card of a whole flow (a picker, a walkthrough) in every window
// size, on the root navigator; sheets opened inside it stay in its card.
platform::ui::Route *centeredSheetDialogRoute(SheetBuilder builder, QWidget *context = nullptr);

template <typename T>
QCoro::Task<std::optional<T>> showCenteredSheetDialog(QWidget *context, SheetBuilder builder)
{
    const detail::Presentation shown = detail::prepareCenteredSheetDialog(context, builder);
    co_return co_await shown.navigator->template push<T>(shown.route);
}

// Asks the newest host that holds a sheet to close it. True when it asked
// (the sheet may refuse), false when no host holds one.
bool maybePopCenteredCardSheet();

// The route a sheet is on: closes it with `value`, or with nothing.
void closeSheet(const QWidget *inside);
template <typename T>
void closeSheet(const QWidget *inside, T value)
{
    if (platform::ui::Route *route = platform::ui::Route::of(inside))
        route->pop(std::move(value));
}

struct ConfirmSheetOptions {
    QString title;
    QString message;
    QWidget *content = nullptr;
    QString icon;      // an icon name; none when empty
    QColor iconColor;  // the accent when invalid
    QColor confirmColor;
    bool isDismissible = true;
    // Escape closes with nothing instead of false.
    bool escDismisses = false;
};

// A confirmation: true (confirm, Enter), false (cancel; Escape unless
// escDismisses), nothing (Escape with escDismisses, a click outside, any
// other close).
QCoro::Task<std::optional<bool>> showAppConfirmBottomSheet(QWidget *context, QString cancelLabel,
                                                           QString confirmLabel, ConfirmSheetOptions options = {},
                                                           ConfirmSheetStyle style = st::confirmSheet());

struct InfoSheetOptions {
    QString detail; // none when empty: monospace, selectable, scrolling
    QString icon = QStringLiteral("info");
    QColor iconColor;
};

// A message with one button that closes it; Enter and Escape close it too.
QCoro::Task<void> showInfoBottomSheet(QWidget *context, QString buttonLabel, QString message,
                                      InfoSheetOptions options = {}, InfoSheetStyle style = st::infoSheet());

// The content widgets of the two sheets above (what they show, for tests
// and screens that place them themselves).
QWidget *buildConfirmSheet(const QString &cancelLabel, const QString &confirmLabel, const ConfirmSheetOptions &options,
                           const ConfirmSheetStyle &style = st::confirmSheet());
QWidget *buildInfoSheet(const QString &buttonLabel, const QString &message, const InfoSheetOptions &options,
                        const InfoSheetStyle &style = st::infoSheet());

} // namespace facetkit
