#pragma once

#include "app/facetkit/style_rows.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace facetkit {

class RowText;

// Whether title and value share one line in a value row: the title, the
// 12-wide gap and the value must leave at least half a pixel of the text
// space (the middle's width) free; else the value goes under the title.
bool settingsValueFitsOneLine(qreal titleWidth, qreal valueWidth, qreal textSpace,
                              const SettingsRowStyle &style = st::settingsRow());
// The text space of a value row whose content (inside the padding) is
// `available` wide: less 36 for a leading part and 32 for a chevron or
// trailing icon, never below 0.
qreal settingsValueTextSpace(qreal available, bool hasLeading, bool hasTrailingIcon,
                             const SettingsRowStyle &style = st::settingsRow());

struct SettingsListRowOptions {
    QString title;
    QString subtitle;                    // empty: none
    std::optional<int> subtitleMaxLines = 2; // nullopt: no limit, no ellipsis
    QWidget *trailing = nullptr;         // a switch, a count capsule
    QString value;                       // not empty: the value layout
    QString leadingIcon;                 // a kit icon name
    QWidget *leading = nullptr;          // used without a leading icon
    bool showChevron = false;
    QString trailingIcon;                // used without the chevron
    bool destructive = false;
    bool selected = false;
    std::function<void()> onTap;         // none: not tappable
};

// One row of a settings-like list: title (and subtitle), or title and value
// text; a leading icon or view; a trailing view; a chevron or trailing icon.
// Destructive rows are red; a selected row is tinted with the primary colour.
class SettingsListRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsListRow(SettingsListRowOptions options, const SettingsRowStyle &style = st::settingsRow(),
                             QWidget *parent = nullptr);

    const SettingsListRowOptions &options() const { return m_options; }
    void setSelected(bool selected);
    bool isSelected() const { return m_options.selected; }
    // Replaces the value text of a row built with one.
    void setValue(const QString &value);
    // The value layout: whether title and value share one line now.
    bool valueOnOneLine() const;
    // The text pieces, for whoever must find them.
    QWidget *titleView() const;
    QWidget *secondaryView() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Geometry;
    Geometry layoutFor(int width) const;
    void applyGeometry();
    void applyColors();
    QColor iconColor() const;

    SettingsListRowOptions m_options;
    SettingsRowStyle m_style;
    QWidget *m_leadingBox = nullptr;
    RowText *m_title;
    RowText *m_secondary = nullptr;
    QPointer<QWidget> m_trailing;
    QVariantAnimation *m_selection;
    qreal m_selectionLevel;
    bool m_pressed = false;
};

// A switch for a row: white thumb, the accent as the active track, 24 high.
// A click flips it and calls the action; without an action it is disabled.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSwitch(bool value, std::function<void(bool)> onChanged,
                   const SettingsSwitchStyle &style = st::settingsSwitch(), QWidget *parent = nullptr);

    bool value() const { return isChecked(); }
    void setValue(bool value) { setChecked(value); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSwitchStyle m_style;
};

// A caption, a card of the rows with dividers between them, and 6 below.
QWidget *settingsListSection(const QString &caption, const QList<QWidget *> &rows,
                             const SettingsSectionStyle &style = st::settingsSection());

} // namespace facetkit
