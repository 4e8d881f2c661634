/*
 * Builds a toolbar of chips that edit the text of one controller or call back to the owner. Most
 * presses go through run(), which first puts back the last real selection, remembered by
 * onControllerChanged(), and then acts. The toolbar keeps the keyboard focus in the text field by
 * refusing it and naming the field as its proxy. The chips sit in a scroll area, and the height
 * methods make room for its scroll bar when the widest row does not fit.
 */
#include "app/facetkit/markdown/composer_format_toolbar.h"

#include "app/facetkit/flow_layout.h"

#include "app/facetkit/action_chip.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/markdown/link_prompt_sheet.h"
#include "app/facetkit/markdown/message_format_actions.h"
#include "app/facetkit/style_buttons.h"
#include "app/facetkit/tiles.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace facetkit {

using platform::ui::TextController;
using platform::ui::TextSelection;
using platform::ui::TextValue;

namespace {

// The platform's label of an entry of the standard text menu, without its
// keyboard mnemonic.
QString textMenuLabel(const char *source)
{
    // Looked up in Qt's own translations, so the source text has to match Qt's letter for letter,
    // mnemonic included; without a match the source text itself comes back.
    QString label = QCoreApplication::translate("QWidgetTextControl", source);
    // After a removal the loop steps past the character that moved up, which is how one of a pair
    // survives: "Cu&t" becomes "Cut" and "A&&B" becomes "A&B".
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&'))
            label.remove(i, 1); // "&&" keeps one "&"
    }
    return label;
}

} // namespace

ComposerFormatToolbar::ComposerFormatToolbar(TextController *controller, MarkdownComposerL10n l10n, Action onTable,
                                             Action onHelp, Action onConvertLayout, const FormatToolbarStyle &style,
                                             QWidget *parent)
    : QWidget(parent), m_style(style), m_l10n(std::move(l10n)), m_onTable(std::move(onTable)),
      m_onHelp(std::move(onHelp)), m_onConvertLayout(std::move(onConvertLayout))
{
    setFocusPolicy(Qt::NoFocus);
    QWidget *flow = buildChipRows();

    // Narrower than its widest row, the toolbar scrolls sideways: every chip
    // stays within reach at every width the window allows.
    m_halo = chipsHalo(flow);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("formatToolbarScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The content stretches with the viewport but not below its minimum size; from there on the
    // horizontal bar appears.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->setWidget(m_halo);
    // Has to come after setWidget(), which switches the background filling on.
    m_halo->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(m_style.margin, m_style.margin, m_style.margin, m_style.margin);
    layout->addWidget(m_scroll, 1);

    setController(controller);
}

// The chips in three rows that the flow wraps as a whole: editing, the
// markdown formats, the keyboard layout.
QWidget *ComposerFormatToolbar::buildChipRows()
{
    // The controller is looked up at the press, not when the chip is built, so the chips follow a
    // later setController() and do nothing without a controller.
    const auto wrap = [this](void (*action)(TextController &)) {
        return [this, action] {
            run([this, action] {
                if (m_controller)
                    action(*m_controller);
            });
        };
    };
    // The marker is handed over twice, as the text before and the text after the selection.
    const auto wrapWith = [this](const char *marker) {
        const QString text = QString::fromLatin1(marker);
        return [this, text] {
            run([this, text] {
                if (m_controller)
                    MessageFormatActions::wrapSelection(*m_controller, text, text);
            });
        };
    };

    auto *flow = new QWidget;
    auto *flowLayout = new FlowLayout(m_style.gap, m_style.gap);
    flow->setLayout(flowLayout);
    QWidget *row = nullptr;
    QHBoxLayout *rowLayout = nullptr;
    // add() fills the row made last, so a newRow() has to come before the first add(); until then
    // rowLayout is null.
    const auto newRow = [&] {
        row = new QWidget;
        rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(m_style.gap);
        flowLayout->addWidget(row);
    };
    const auto add = [&](Chip chip, const char *icon, const QString &label, const QString &tooltip,
                         std::function<void()> onPressed) {
        rowLayout->addWidget(makeChip(chip, QString::fromLatin1(icon), label, tooltip, std::move(onPressed)));
    };

    newRow();
    add(Chip::cut, "content_cut", {}, textMenuLabel("Cu&t"), [this] { run([this] { cutSelection(); }); });
    add(Chip::copy, "content_copy", {}, textMenuLabel("&Copy"), [this] { run([this] { copySelection(); }); });
    add(Chip::paste, "content_paste", {}, textMenuLabel("&Paste"), [this] { run([this] { paste(); }); });
    // Needs no run(): restoring a selection that is replaced at once would be wasted.
    add(Chip::selectAll, "select_all", {}, textMenuLabel("Select All"), [this] { selectAll(); });
    add(Chip::help, "help_outline", {}, m_l10n.helpTitle, [this] {
        if (m_onHelp)
            m_onHelp();
    });

    newRow();
    // The null icon becomes an empty string, which makeChip() takes as no icon, so the chip shows
    // its letter.
    add(Chip::heading, nullptr, QStringLiteral("H"), m_l10n.heading, wrap(&MessageFormatActions::prependHeading));
    add(Chip::bold, "format_bold", {}, m_l10n.bold, wrapWith("**"));
    add(Chip::italic, "format_italic", {}, m_l10n.italic, wrapWith("_"));
    add(Chip::underline, "format_underlined", {}, m_l10n.underline, wrapWith("++"));
    add(Chip::strike, "format_strikethrough", {}, m_l10n.strike, wrapWith("~~"));
    add(Chip::code, "code", {}, m_l10n.code, wrapWith("`"));
    add(Chip::quote, "format_quote", {}, m_l10n.quote, wrap(&MessageFormatActions::prependQuote));
    add(Chip::link, "link", {}, m_l10n.link, [this] {
        run([this] {
            if (m_controller)
                platform::spawn(promptInsertLink(this, m_controller, m_l10n), QStringLiteral("[FormatToolbar] link"));
        });
    });
    // Without run(), so the owner's callback finds the selection as it stands; help does the same.
    add(Chip::table, "table_chart", {}, m_l10n.table, [this] {
        if (m_onTable)
            m_onTable();
    });

    newRow();
    add(Chip::convertLayout, "translate", {}, m_l10n.convertLayout, [this] {
        run([this] {
            if (m_onConvertLayout)
                m_onConvertLayout();
        });
    });
    return flow;
}

AppActionChip *ComposerFormatToolbar::makeChip(Chip chip, const QString &icon, const QString &label,
                                               const QString &tooltip, std::function<void()> onPressed)
{
    // The application's ratio is the highest among its screens, so the pixmap has enough pixels
    // for each of them.
    const QIcon image = icon.isEmpty()
        ? QIcon()
        : QIcon(iconPixmap(icon, st::actionChip().iconSize, ColorRole::onSurfaceVariant,
                           QGuiApplication::layoutDirection(), qApp->devicePixelRatio()));
    // Made without a parent; the row's layout adopts it in buildChipRows(), and m_chips only
    // refers to it.
    auto *widget = new AppActionChip(image, label, std::move(onPressed), QColor(), tooltip);
    // A press must leave the keyboard focus, and with it the selection, in
    // the composer's field.
    widget->setFocusPolicy(Qt::NoFocus);
    m_chips.append({chip, widget});
    return widget;
}

// Has a parent layout ask heightForWidth(), as the height depends on how the rows wrap.
bool ComposerFormatToolbar::hasHeightForWidth() const
{
    return true;
}

int ComposerFormatToolbar::heightForWidth(int width) const
{
    // With a margin of 4, a width of 300 leaves 292 inside. If the widest row needs 320, the
    // content is laid out at 320 and scrolls, so the height is that of 320 plus the scroll bar and
    // both margins.
    const int inner = width - 2 * m_style.margin;
    const int narrowest = m_halo->minimumSizeHint().width();
    int height = m_halo->heightForWidth(std::max(inner, narrowest));
    if (narrowest > inner)
        height += m_scroll->horizontalScrollBar()->sizeHint().height();
    return height + 2 * m_style.margin;
}

QSize ComposerFormatToolbar::sizeHint() const
{
    const int width = m_halo->sizeHint().width() + 2 * m_style.margin;
    // Once the toolbar has a width, the height asked for is the one that fits it, not the one of
    // the preferred width.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize ComposerFormatToolbar::minimumSizeHint() const
{
    // The zero width lets a layout squeeze the toolbar below its widest row, where scrolling takes
    // over.
    return {0, heightForWidth(this->width() > 0 ? this->width() : sizeHint().width())};
}

bool ComposerFormatToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // A plain wheel moves a row that only scrolls sideways.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        const QPoint delta = wheel->angleDelta();
        // With nothing to scroll, or a wheel that already moves sideways, the event is left to its
        // usual handling.
        if (bar->maximum() > 0 && delta.x() == 0 && delta.y() != 0) {
            // One notch is 120 units: with 3 lines and a single step of 20, a notch down (-120)
            // moves the bar 60 to the right.
            const int step = QApplication::wheelScrollLines() * bar->singleStep();
            bar->setValue(bar->value() - qRound(delta.y() / 120.0 * step));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComposerFormatToolbar::ensureChipVisible(Chip which)
{
    if (AppActionChip *widget = chip(which))
        m_scroll->ensureWidgetVisible(widget, 0, 0);
}

AppActionChip *ComposerFormatToolbar::chip(Chip chip) const
{
    for (const auto &[which, widget] : m_chips) {
        if (which == chip)
            return widget;
    }
    return nullptr;
}

ComposerFormatToolbar::~ComposerFormatToolbar()
{
    // With the field as its proxy the toolbar counts as focused while the
    // field is, and a widget that goes while focused clears the focus: the
    // field would lose it each time the toolbar is dropped.
    setFocusProxy(nullptr);
}

void ComposerFormatToolbar::setController(TextController *controller)
{
    // The same pointer alone is not enough: m_listener reads false before the first connection and
    // after its controller is gone, and then everything is set up again.
    if (controller == m_controller && m_listener)
        return;
    disconnect(m_listener);
    m_controller = controller;
    // A range remembered from the old controller's text means nothing in the new one's.
    m_lastSelection.reset();
    // A press on a chip hands the focus to the nearest ancestor that takes
    // it; with the field as the toolbar's proxy the search ends here, and
    // the field keeps the focus and its selection.
    setFocusProxy(controller ? controller->field() : nullptr);
    if (controller)
        m_listener = connect(controller, &TextController::changed, this, &ComposerFormatToolbar::onControllerChanged);
    // The signal reports later changes only, so a selection already there is picked up here.
    onControllerChanged();
}

void ComposerFormatToolbar::onControllerChanged()
{
    if (!m_controller)
        return;
    const TextSelection selection = m_controller->selection();
    // A bare caret does not overwrite the memory, so the range survives when the field's selection
    // collapses.
    if (selection.isValid() && !selection.isCollapsed())
        m_lastSelection = selection;
}

void ComposerFormatToolbar::restoreSelection()
{
    if (!m_controller)
        return;
    const TextValue value = m_controller->value();
    // A live selection wins over the remembered one.
    if (value.selection.isValid() && !value.selection.isCollapsed())
        return;
    // The text may have become shorter since: a range ending at 10 is not put back into a text of
    // 8.
    if (m_lastSelection && m_lastSelection->end() <= value.text.size())
        m_controller->setSelection(*m_lastSelection);
}

void ComposerFormatToolbar::run(const std::function<void()> &action)
{
    // Comes first because the actions read the controller's selection. The action runs even when
    // there was nothing to restore, so each one checks the controller for itself.
    restoreSelection();
    action();
}

void ComposerFormatToolbar::selectAll()
{
    if (m_controller)
        m_controller->setSelection(TextSelection::range(0, int(m_controller->text().size())));
}

void ComposerFormatToolbar::copySelection()
{
    if (!m_controller)
        return;
    const TextValue value = m_controller->value();
    // With nothing selected the clipboard keeps what it holds.
    if (value.hasValidSelection() && !value.selection.isCollapsed())
        QGuiApplication::clipboard()->setText(value.selectedText());
}

void ComposerFormatToolbar::cutSelection()
{
    if (!m_controller)
        return;
    // The clipboard text and the shortened text both come from this one reading of the controller,
    // so what is copied is what is removed.
    const TextValue value = m_controller->value();
    if (!value.hasValidSelection() || value.selection.isCollapsed())
        return;
    QGuiApplication::clipboard()->setText(value.selectedText());
    m_controller->setValue(value.replaced(value.selection.start(), value.selection.end(), QString()));
}

void ComposerFormatToolbar::paste()
{
    if (!m_controller)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // Pasting an empty text would only delete the selection, so a clipboard without text, such as
    // one holding just an image, changes nothing.
    if (text.isEmpty())
        return;
    m_controller->setValue(m_controller->value().replacingSelection(text));
}

} // namespace facetkit
