#pragma once

#include <QAbstractButton>

#include <functional>

namespace facetkit {

// The round add button of list screens: the accent colour with a white icon
// (a plus when none is given).
class PrimaryFab : public QAbstractButton {
    Q_OBJECT
public:
    PrimaryFab(std::function<void()> onPressed, const QString &tooltip, const QIcon &icon = QIcon(),
               const QString &heroTag = QString(), QWidget *parent = nullptr);

    QString heroTag() const { return m_heroTag; }
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_heroTag;
};

} // namespace facetkit
