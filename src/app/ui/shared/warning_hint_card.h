#pragma once

#include "app/ui/shared/shared_style.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvane {

// The amber box of cautions on the onboarding and PIN screens and in an
// empty chat: an optional title, the text (both plain) and an optional
// view below them.
class WarningHintCard : public QWidget {
    Q_OBJECT
public:
    WarningHintCard(const std::optional<QString> &title, const QString &text, QWidget *extra = nullptr,
                    QWidget *parent = nullptr,
                    const facetkit::WarningHintCardStyle &style = facetkit::st::warningHintCard());

    QLabel *titleLabel() const { return m_title; } // null without a title
    QLabel *textLabel() const { return m_text; }

    // Amber at the style's alpha blended over the surface colour.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    facetkit::WarningHintCardStyle m_style;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
};

} // namespace corvane
