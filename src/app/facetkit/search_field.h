#pragma once

#include "app/facetkit/form_fields.h"
#include "app/facetkit/style_bars.h"

#include <QAbstractButton>
#include <QWidget>

class QLineEdit;

namespace facetkit {

// The decoration of the search field: the kit's form-field decoration,
// dense, round (radius 24), with a search icon before the text and, only
// while `controller` holds text, a button that empties it. The icons sit in
// boxes of exactly 40 by 40. The icon widgets are made here, without parent.
FieldDecoration appSearchFieldDecoration(QLineEdit *controller, const QString &hint,
                                         const AppBarSearchFieldStyle &style = st::appBarSearchField());

// The search field of screen bars: one line of text in the search
// decoration, inside its outer spacing. The owner reads and watches the text
// through lineEdit(); Enter (the search key) emits its returnPressed().
class AppBarSearchField : public QWidget {
    Q_OBJECT
public:
    explicit AppBarSearchField(const QString &hint, bool autofocus = false,
                               const AppBarSearchFieldStyle &style = st::appBarSearchField(),
                               QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    DecoratedField *field() const { return m_field; }
    QAbstractButton *clearButton() const { return m_clear; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit;
    DecoratedField *m_field;
    QAbstractButton *m_clear = nullptr;
    bool m_autofocus;
};

} // namespace facetkit
