#pragma once

#include "app/facetkit/style_fields.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace facetkit {

// The kit's text-field decoration: filled with the list item colour, a thin
// outline that turns to the accent while the field has the focus, or to the
// error colour when the field has an error.
struct FieldDecoration {
    QString hintText;
    int hintMaxLines = 1;
    bool hasError = false;
    bool isDense = false;
    qreal borderRadius = 8;
    std::optional<QMargins> contentPadding;
    QWidget *prefixIcon = nullptr;
    QWidget *suffixIcon = nullptr;
    QSize prefixIconConstraints;  // empty: the icon's own size
    QSize suffixIconConstraints;
};

FieldDecoration appFormFieldDecoration(FieldDecoration options = {});

// The unfocused border side of text fields.
struct BorderSide {
    QColor color;
    qreal width;
};
BorderSide inputFieldBorderSide();

// A frame that draws the decoration around one editor (a QLineEdit or a
// QPlainTextEdit, whose own frame it removes) with the optional icons.
class DecoratedField : public QWidget {
    Q_OBJECT
public:
    DecoratedField(QWidget *editor, const FieldDecoration &decoration = appFormFieldDecoration(),
                   QWidget *parent = nullptr, const FieldStyle &style = st::field());

    QWidget *editor() const { return m_editor; }
    const FieldDecoration &decoration() const { return m_decoration; }
    void setHasError(bool hasError);
    bool isFocused() const;

    // The colour and width of the border drawn now.
    BorderSide currentBorder() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The hint takes the colour of the current theme.
    void applyEditorColors();

    const FieldStyle m_st;
    QPointer<QWidget> m_editor;
    FieldDecoration m_decoration;
};

// The caption above a form field: body-large, 6 in from the start, with
// sixteen thirds of space below it.
class AppFormFieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit AppFormFieldLabel(const QString &caption, QWidget *parent = nullptr,
                               const FieldStyle &style = st::field());

protected:
    void changeEvent(QEvent *event) override;

private:
    // The inset stands on the start side: the left, or the right in right
    // to left.
    void applyInset();

    int m_startInset;
    int m_bottom;
};

} // namespace facetkit
