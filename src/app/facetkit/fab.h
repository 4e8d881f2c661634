#pragma once

#include "app/facetkit/style_buttons.h"

#include <QAbstractButton>

#include <functional>

namespace facetkit {

// The round add button of list screens: the accent colour with a white icon
// (a plus when none is given).
class PrimaryFab : public QAbstractButton {
    Q_OBJECT
public:
    PrimaryFab(std::function<void()> onPressed, const QString &tooltip, const QIcon &icon = QIcon(),
               const QString &heroTag = QString(), QWidget *parent = nullptr, const FabStyle &style = st::fab());

    QString heroTag() const { return m_heroTag; }
    QSize sizeHint() const override { return {m_st.side, m_st.side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const FabStyle m_st;
    QString m_heroTag;
};

} // namespace facetkit
