#pragma once

#include <QVariant>
#include <QWidget>

namespace facetkit {

// A centred card dialog takes the most height it may, for the flows it shows
// (a picker, a walkthrough, a list). A short page that asks for it gets a card
// only as tall as the page's content, within the same limit, so no empty
// stretch of card hangs below it.
inline void setCardFitsContent(QWidget *content)
{
    content->setProperty("facetkitCardFitsContent", true);
}

inline bool cardFitsContent(const QWidget *content)
{
    return content && content->property("facetkitCardFitsContent").toBool();
}

} // namespace facetkit
