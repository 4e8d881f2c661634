#pragma once

// The small sheet that asks for a link's text and address.

#include "app/facetkit/markdown/markdown_l10n.h"
#include "app/facetkit/markdown/message_format_actions.h"
#include "app/facetkit/style_markdown.h"

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

namespace platform::ui {
class TextController;
}

namespace facetkit {

class DecoratedField;
class SheetTitleBar;

// Closes its sheet with a LinkInput once the address looks like a link;
// an empty address shows the required mark and the error look without a
// message, any other refused one the message `linkUrlInvalid`.
class LinkPromptSheet : public QWidget {
    Q_OBJECT
public:
    LinkPromptSheet(QString initialLabel, MarkdownComposerL10n l10n, const LinkSheetStyle &style = st::linkSheet(),
                    QWidget *parent = nullptr);

    QLineEdit *labelField() const { return m_label; }
    QLineEdit *urlField() const { return m_url; }
    SheetTitleBar *titleBar() const { return m_titleBar; }
    // Absent, empty (the address is missing) or the message shown.
    std::optional<QString> error() const { return m_error; }
    bool requiredMarkShown() const;
    QLabel *errorLabel() const { return m_errorLabel; }
    // The field that takes the focus once the sheet has opened.
    QLineEdit *firstFocus() const;

    void submit();

private:
    void setError(std::optional<QString> error);

    const LinkSheetStyle m_style;
    const QString m_initialLabel;
    const MarkdownComposerL10n m_l10n;
    SheetTitleBar *m_titleBar = nullptr;
    QLineEdit *m_label = nullptr;
    QLineEdit *m_url = nullptr;
    DecoratedField *m_urlFrame = nullptr;
    QLabel *m_requiredMark = nullptr;
    QLabel *m_errorLabel = nullptr;
    std::optional<QString> m_error;
};

// Shows the sheet over `context` and completes with what it was closed
// with, or nothing when it was dismissed.
QCoro::Task<std::optional<LinkInput>> showLinkPromptSheet(QWidget *context, QString initialLabel,
                                                          MarkdownComposerL10n l10n);

// Asks for a link and puts it in place of the selection `controller` had
// when the sheet opened (the selected text is the link's first text).
QCoro::Task<void> promptInsertLink(QWidget *context, platform::ui::TextController *controller,
                                   MarkdownComposerL10n l10n);

} // namespace facetkit
