#pragma once

// The chips shown above the chat composer while a range of its text is
// selected: cut, copy, paste, select all and help; the markers of the
// message dialect, a link and a table; and the keyboard-layout conversion.
// No chip takes the keyboard focus, so the field keeps its focus and its
// selection while they are pressed.

#include "app/facetkit/markdown/markdown_l10n.h"
#include "app/facetkit/style_markdown.h"
#include "platform/ui/text_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace facetkit {

class AppActionChip;

class ComposerFormatToolbar : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    enum class Chip {
        cut, copy, paste, selectAll, help,
        heading, bold, italic, underline, strike, code, quote, link, table,
        convertLayout,
    };

    // The host creates the toolbar when it shows it and drops it when it
    // hides it, so no remembered selection outlives the toolbar.
    ComposerFormatToolbar(platform::ui::TextController *controller, MarkdownComposerL10n l10n, Action onTable,
                          Action onHelp, Action onConvertLayout,
                          const FormatToolbarStyle &style = st::formatToolbar(), QWidget *parent = nullptr);

    ~ComposerFormatToolbar() override;

    platform::ui::TextController *controller() const { return m_controller; }
    // Moves to another field's controller, forgetting the remembered range.
    void setController(platform::ui::TextController *controller);
    // The last range selected on the controller (carets leave it as it is).
    std::optional<platform::ui::TextSelection> lastSelection() const { return m_lastSelection; }

    AppActionChip *chip(Chip chip) const;
    // Scrolls the row sideways, where it is narrower than its chips, until
    // `chip` shows whole.
    void ensureChipVisible(Chip chip);

    // As tall as the wrapped rows at `width`, and a scroll bar below them
    // where even the widest row does not fit.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The chips' operations, each after bringing back the remembered range
    // where the field's selection collapsed. The clipboard holds plain text
    // only: what else it holds is never read, and nothing else is written.
    void cutSelection();
    void copySelection();
    void paste();
    void selectAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onControllerChanged();
    void restoreSelection();
    void run(const std::function<void()> &action);
    QWidget *buildChipRows();
    AppActionChip *makeChip(Chip chip, const QString &icon, const QString &label, const QString &tooltip,
                            std::function<void()> onPressed);

    const FormatToolbarStyle m_style;
    const MarkdownComposerL10n m_l10n;
    QPointer<platform::ui::TextController> m_controller;
    QMetaObject::Connection m_listener;
    std::optional<platform::ui::TextSelection> m_lastSelection;
    Action m_onTable;
    Action m_onHelp;
    Action m_onConvertLayout;
    QList<std::pair<Chip, AppActionChip *>> m_chips;
    QWidget *m_halo = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace facetkit
