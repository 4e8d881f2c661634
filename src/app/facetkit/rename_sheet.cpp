/*
 * Builds the sheet that asks for one line of text and hands the answer back when the sheet closes.
 * showRenameSheet() wraps buildRenameSheet() in a builder for the bottom sheet. The confirm button
 * and Enter both go through submit(), which either closes the sheet with the trimmed text or turns
 * on the error state, shown by the mark and the field together. Focus is left to
 * focusAfterSheetOpens(), which waits for the route's entry to end.
 */
#include "app/facetkit/rename_sheet.h"

#include "app/facetkit/form_fields.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_fields.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace facetkit {

using platform::ui::Route;

// A null context is handled like a missing route, so the focus is given straight away. A null
// target is ignored.
void focusAfterSheetOpens(QWidget *context, QWidget *target)
{
    if (!target)
        return;
    Route *route = context ? Route::of(context) : nullptr;
    QPointer<QWidget> focus(target);
    if (!route || (route->isActive() && route->animationValue() >= 1.0)) {
        focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Only the end of the entry counts: a route that closes first never
    // emits it, and the connection goes with the target.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(route, &Route::entered, target, [focus, connection] {
        // The handle sits in a shared pointer because the lambda is made before connect() returns
        // it. Disconnecting here makes this a one-time event, so a later entered() does not pull
        // the focus back.
        QObject::disconnect(*connection);
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });
}

namespace {

class RenameSheetBody : public QWidget {
public:
    // The body has no parent while it is being built, so it cannot find its route yet. That is why
    // the focus request at the end waits for a turn of the event loop; with `this` as the timer's
    // context it is dropped if the body is deleted first.
    RenameSheetBody(const QString &label, const QString &initial, const QString &title, const QString &hintText,
                    const QString &helperText, const RenameSheetStyle &style)
    {
        setObjectName(QStringLiteral("renameSheet"));
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        m_titleBar = new SheetTitleBar(title, QStringLiteral("close"), QStringLiteral("check"), [this] { submit(); });
        layout->addWidget(m_titleBar);
        layout->addSpacing(style.titleGap);

        // The mark is a label of its own: the caller's label stays plain
        // text, never markup around it.
        auto *labelRow = new QHBoxLayout;
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(0);
        auto *caption = new AppFormFieldLabel(label);
        caption->setObjectName(QStringLiteral("renameLabel"));
        caption->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        labelRow->addWidget(caption, 0, Qt::AlignTop);
        m_mark = sheetLabel(QStringLiteral(" *"), st::field().captionRole, -1, style.errorMark);
        m_mark->setObjectName(QStringLiteral("renameErrorMark"));
        m_mark->setWordWrap(false);
        m_mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        m_mark->hide();
        labelRow->addWidget(m_mark, 0, Qt::AlignTop);
        labelRow->addStretch(1);
        layout->addLayout(labelRow);

        m_edit = new QLineEdit(initial);
        m_edit->setObjectName(QStringLiteral("renameField"));
        FieldDecoration decoration;
        decoration.hintText = hintText;
        decoration.contentPadding = style.fieldPadding;
        m_field = new DecoratedField(m_edit, appFormFieldDecoration(decoration));
        layout->addWidget(m_field);
        connect(m_edit, &QLineEdit::returnPressed, this, [this] { submit(); });
        // Typing can only clear the error, never raise it: after a failed confirm the mark stays
        // while only blanks are typed and goes with the first other character. Emptying the field
        // again does not bring it back until the next confirm.
        connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_error && !text.trimmed().isEmpty())
                setError(false);
        });

        if (!helperText.isEmpty()) {
            QLabel *helper = sheetLabel(helperText, style.helperRole, -1, style.helper);
            helper->setObjectName(QStringLiteral("renameHelper"));
            helper->setContentsMargins(QMargins(style.helperInset, style.helperTop, 0, 0));
            layout->addWidget(helper);
        }
        layout->addSpacing(style.bottomGap);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppBottomSheetBody(column, style.insets));

        // The caret shows once the sheet has opened, not while it moves in.
        QTimer::singleShot(0, this, [this] { focusAfterSheetOpens(this, m_edit); });
    }

private:
    void submit()
    {
        // Only the ends are trimmed: "  My list " closes the sheet with "My list", while a text of
        // three blanks counts as empty.
        const QString name = m_edit->text().trimmed();
        if (name.isEmpty()) {
            setError(true);
            return;
        }
        closeSheet(this, name);
    }

    void setError(bool error)
    {
        m_error = error;
        m_mark->setVisible(error);
        m_field->setHasError(error);
    }

    SheetTitleBar *m_titleBar;
    QLabel *m_mark;
    QLineEdit *m_edit;
    DecoratedField *m_field;
    bool m_error = false;
};

} // namespace

// The widget comes back without a parent, so the caller has to place it or delete it.
QWidget *buildRenameSheet(const QString &label, const QString &initial, const QString &title,
                          const QString &hintText, const QString &helperText, const RenameSheetStyle &style)
{
    return new RenameSheetBody(label, initial, title, hintText, helperText, style);
}

QCoro::Task<std::optional<QString>> showRenameSheet(QWidget *context, QString label, QString initial, QString title,
                                                    QString hintText, QString helperText,
                                                    const RenameSheetStyle &style)
{
    // The builder keeps copies of the texts and of the style, so it does not depend on references
    // that may end with this call.
    SheetBuilder builder = [label, initial, title, hintText, helperText, style](QWidget *) {
        return buildRenameSheet(label, initial, title, hintText, helperText, style);
    };
    return showAppBottomSheet<QString>(context, std::move(builder));
}

} // namespace facetkit
