/*
 * Asks for a link's text and address in a sheet and writes the link into a text controller.
 * promptInsertLink takes a snapshot of the controller's value, awaits showLinkPromptSheet and
 * builds the new value from that snapshot and the answer. In the sheet, the title bar's callback
 * and Return in the address field both end in submit, which closes with a LinkInput or reports
 * through setError. setError alone writes the error state, so m_error and the widgets showing it
 * stay in step.
 */
#include "app/facetkit/markdown/link_prompt_sheet.h"

#include "app/facetkit/form_fields.h"
#include "app/facetkit/markdown/message_markdown.h"
#include "app/facetkit/rename_sheet.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_fields.h"
#include "platform/ui/text_controller.h"
#include "platform/ui/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace facetkit {

LinkPromptSheet::LinkPromptSheet(QString initialLabel, MarkdownComposerL10n l10n, const LinkSheetStyle &style,
                                 QWidget *parent)
    : QWidget(parent), m_style(style), m_initialLabel(std::move(initialLabel)), m_l10n(std::move(l10n))
{
    const FieldStyle &field = st::field();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = new SheetTitleBar(m_l10n.linkInsertTitle, QStringLiteral("close"), QStringLiteral("check"),
                                   [this] { submit(); });
    layout->addWidget(m_titleBar);
    layout->addSpacing(m_style.titleGap);

    layout->addWidget(new AppFormFieldLabel(m_l10n.linkLabelHint));
    m_label = new QLineEdit(m_initialLabel);
    layout->addWidget(new DecoratedField(m_label, appFormFieldDecoration()));
    layout->addSpacing(m_style.fieldGap);

    auto *urlCaption = new QWidget;
    auto *captionRow = new QHBoxLayout(urlCaption);
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(0);
    auto *urlHint = new AppFormFieldLabel(m_l10n.linkUrlHint);
    // The caption takes no more width than its text needs, so the mark sits right behind it and
    // the stretch at the end takes the rest of the row.
    urlHint->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    captionRow->addWidget(urlHint, 0, Qt::AlignTop);
    m_requiredMark = sheetLabel(QStringLiteral(" *"), field.captionRole, -1, m_style.requiredMark);
    m_requiredMark->setWordWrap(false);
    m_requiredMark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_requiredMark->setContentsMargins(0, 0, 0, field.captionBottom);
    m_requiredMark->hide();
    captionRow->addWidget(m_requiredMark, 0, Qt::AlignTop);
    captionRow->addStretch(1);
    layout->addWidget(urlCaption);

    m_url = new QLineEdit;
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    FieldDecoration decoration;
    decoration.hintText = QStringLiteral("https://");
    m_urlFrame = new DecoratedField(m_url, appFormFieldDecoration(decoration));
    layout->addWidget(m_urlFrame);

    m_errorLabel = sheetLabel(QString(), m_style.errorRole, -1, m_style.error);
    // Contents margins are physical left and right and do not mirror by themselves, so the inset
    // is put on the reading side by hand. The direction is read once, here.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_errorLabel->setContentsMargins(rtl ? 0 : m_style.errorInset, m_style.errorTop, rtl ? m_style.errorInset : 0, 0);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    layout->addSpacing(m_style.bottomGap);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppBottomSheetBody(column));

    // Return in the text field goes on to the address; in the address field
    // it submits.
    connect(m_label, &QLineEdit::returnPressed, this, [this] { m_url->setFocus(Qt::TabFocusReason); });
    connect(m_url, &QLineEdit::returnPressed, this, &LinkPromptSheet::submit);
    // An edit of the address withdraws the error until the next submit. setError leaves the
    // address text alone, so this cannot trigger itself.
    connect(m_url, &QLineEdit::textChanged, this, [this] {
        if (m_error)
            setError(std::nullopt);
    });
    // With a selection its text is the link's text, so the address is what
    // is left to type. The caret shows once the sheet has opened.
    QTimer::singleShot(0, this, [this] { focusAfterSheetOpens(this, firstFocus()); });
}

QLineEdit *LinkPromptSheet::firstFocus() const
{
    return m_initialLabel.isEmpty() ? m_label : m_url;
}

bool LinkPromptSheet::requiredMarkShown() const
{
    // isVisible would be false as long as the sheet itself is not on screen; isHidden tells only
    // of the mark's own state.
    return !m_requiredMark->isHidden();
}

// nullopt clears the error look. An empty string still counts as an error: the mark and the frame
// show it, while the message line stays hidden and takes no room.
void LinkPromptSheet::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_requiredMark->setVisible(m_error.has_value());
    m_urlFrame->setHasError(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error && !m_error->isEmpty());
}

void LinkPromptSheet::submit()
{
    const QString url = m_url->text().trimmed();
    if (!url.isEmpty() && MessageMarkdown::looksLikeLink(url)) {
        // The address goes out trimmed, the text exactly as typed, even when it is empty.
        closeSheet(this, LinkInput{m_label->text(), url});
        return;
    }
    // An address of spaces alone is empty after trimming, so it counts as missing and not as
    // invalid.
    setError(url.isEmpty() ? QString() : m_l10n.linkUrlInvalid);
    m_url->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<LinkInput>> showLinkPromptSheet(QWidget *context, QString initialLabel,
                                                          MarkdownComposerL10n l10n)
{
    const SheetBuilder builder = [initialLabel, l10n](QWidget *) -> QWidget * {
        return new LinkPromptSheet(initialLabel, l10n);
    };
    auto shown = showAppBottomSheet<LinkInput>(context, builder);
    co_return co_await std::move(shown);
}

QCoro::Task<void> promptInsertLink(QWidget *context, platform::ui::TextController *controller,
                                   MarkdownComposerL10n l10n)
{
    // The controller can be destroyed while the coroutine waits; this pointer then turns null and
    // the answer is dropped. On entry the controller must not be null, as its value is read at
    // once.
    QPointer<platform::ui::TextController> target(controller);
    // The link replaces what was selected when the sheet opened; the sheet
    // is modal, so the composer does not change meanwhile.
    const platform::ui::TextValue taken = controller->value();
    const QString initialLabel = taken.selection.isCollapsed() ? QString() : taken.selectedText();
    auto shown = showLinkPromptSheet(context, initialLabel, std::move(l10n));
    const std::optional<LinkInput> input = co_await std::move(shown);
    if (!input || !target)
        co_return;
    // Where insertLink gives no value the controller keeps the one it has.
    if (const std::optional<platform::ui::TextValue> next = MessageFormatActions::insertLink(taken, *input))
        target->setValue(*next);
}

} // namespace facetkit
