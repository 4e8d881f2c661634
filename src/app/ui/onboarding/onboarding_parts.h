#pragma once

#include "app/facetkit/style.h"

#include <QLabel>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace facetkit {
class PrimaryButton;
}

namespace corvane {

// The product's name as the onboarding pages show it.
inline QString productName() { return QStringLiteral("Corvane"); }

// A plain-text label in a text role and a colour role, following the theme
// and the text scale.
QLabel *onboardingLabel(const QString &text, facetkit::TextRole role, const facetkit::ColorSpec &color,
                        int weight = -1, QWidget *parent = nullptr);

// An icon of the kit in a colour role, redrawn when the theme changes.
QLabel *onboardingIcon(const QString &name, int size, const facetkit::ColorSpec &color, QWidget *parent = nullptr);

// A vertical scroll over `content` that lets the page's background through.
QScrollArea *onboardingScroll(QWidget *content);
// The full-width Next button with its forward arrow, at a page's bottom.
facetkit::PrimaryButton *onboardingNextButton(const QString &label);

// A fixed gap in a column.
QWidget *verticalGap(int height);

} // namespace corvane
