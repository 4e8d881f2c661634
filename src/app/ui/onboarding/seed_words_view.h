#pragma once

#include "app/ui/onboarding/onboarding_style.h"

#include <QStringList>
#include <QWidget>

namespace corvane {

// The words of a seed phrase as numbered chips ("1. word") in rows that
// wrap, from the start side. The chips are painted, not text: nothing in
// them can be selected, so the phrase never reaches the primary selection.
class SeedWordsView : public QWidget {
    Q_OBJECT
public:
    explicit SeedWordsView(const QStringList &words, const facetkit::SeedCreateStyle &style = facetkit::st::seedCreate(),
                           QWidget *parent = nullptr);

    // The text of chip `index` as shown.
    static QString chipText(int index, const QString &word);
    // Where each chip is drawn at the current width.
    QList<QRect> chipRects() const { return chipRectsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRect> chipRectsFor(int width) const;
    QSize chipSize(int index) const;

    QStringList m_words;
    const facetkit::SeedCreateStyle &m_style;
};

} // namespace corvane
