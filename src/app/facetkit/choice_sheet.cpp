#include "app/facetkit/choice_sheet.h"

#include "app/facetkit/icons.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace facetkit {

namespace {

using platform::ui::Theme;

// One option: its title, wrapping, and a check mark at the end while it is
// the selected one. It takes Tab focus and acts on Space and Enter.
class ChoiceRowButton : public QAbstractButton {
public:
    ChoiceRowButton(const QString &title, bool selected, const ChoiceSheetStyle &style)
        : m_style(style), m_selected(selected)
    {
        setObjectName(QStringLiteral("choiceRow"));
        setText(title);
        setAccessibleName(title);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumHeight(style.rowMinHeight);

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(style.rowPadding);
        layout->setSpacing(style.checkGap);
        m_label = sheetLabel(title, style.rowRole, -1, style.rowText);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Inside a button a label would take the button's text role, which
        // the theme does not set; the label's own colour is the one wanted.
        m_label->setForegroundRole(QPalette::WindowText);
        alignLabel();
        layout->addWidget(m_label, 1);
        m_check = new QLabel(this);
        m_check->setObjectName(QStringLiteral("choiceCheck"));
        m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_check->setFixedSize(style.checkSize, style.checkSize);
        m_check->setVisible(selected);
        layout->addWidget(m_check, 0, Qt::AlignVCenter);
        applyCheck();
        connect(&Theme::instance(), &Theme::changed, this, [this] { applyCheck(); });
    }

    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal alpha = m_style.rowStates.overlay(isDown(), hasFocus(), underMouse());
        if (alpha > 0)
            QPainter(this).fillRect(rect(), faded(m_style.rowOverlay.color(), alpha));
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange) {
            alignLabel();
            applyCheck();
        }
    }

private:
    // A plain label aligns its text by the text's own direction, so in a
    // right-to-left list "English" would stand at the left and "العربية" at
    // the right; every option starts at the interface's start instead.
    void alignLabel()
    {
        const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        m_label->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
    }

    void applyCheck()
    {
        if (m_selected)
            m_check->setPixmap(iconPixmap(QStringLiteral("check"), m_style.checkSize, m_style.check.color(),
                                          layoutDirection(), devicePixelRatioF()));
    }

    ChoiceSheetStyle m_style;
    QLabel *m_label;
    QLabel *m_check;
    bool m_selected;
};

// The options' area: as tall as its rows need at the width it is given, so
// rows that wrap (a long name, a large text scale, a script taller than
// Latin) are counted in full rather than at the height of one line; the
// sheet caps it, and only then does it scroll.
class ChoiceScroll : public QScrollArea {
public:
    ChoiceScroll()
    {
        setObjectName(QStringLiteral("choiceScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *list = widget();
        if (!list)
            return 0;
        const int inner = qMax(0, width - frameWidth() * 2);
        const int height = list->hasHeightForWidth() ? list->heightForWidth(inner) : list->sizeHint().height();
        return height + frameWidth() * 2;
    }
    QSize sizeHint() const override
    {
        const QWidget *list = widget();
        if (!list)
            return QScrollArea::sizeHint();
        const int width = list->sizeHint().width() + frameWidth() * 2;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The rows changed their size (a new scale, the theme's font).
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// The rows scroll once the whole sheet would be taller than its share of
// the window; below that the list takes only the room it needs.
class ChoiceSheet : public QWidget {
public:
    ChoiceSheet(const QString &title, const QList<detail::ChoiceRow> &rows, std::function<void(int)> onPick,
                QWidget *context, const ChoiceSheetStyle &style)
        : m_style(style)
    {
        setObjectName(QStringLiteral("choiceSheet"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(sheetBodyMargins(QMargins()));
        layout->setSpacing(0);
        if (!title.isEmpty()) {
            m_title = sheetLabel(title, style.titleRole, -1, style.title);
            m_title->setObjectName(QStringLiteral("choiceTitle"));
            m_title->setContentsMargins(style.titlePadding);
            layout->addWidget(m_title);
        }
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("choiceList"));
        auto *listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        for (int i = 0; i < rows.size(); ++i) {
            auto *row = new ChoiceRowButton(rows[i].title, rows[i].selected, style);
            connect(row, &QAbstractButton::clicked, this, [onPick, i] {
                if (onPick)
                    onPick(i);
            });
            listLayout->addWidget(row);
        }
        m_scroll = new ChoiceScroll;
        m_scroll->setWidget(list);
        m_scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
        // Until it shows, the window it is opened from sets the limit.
        if (context && context->window() != context) {
            m_window = context->window();
            m_window->installEventFilter(this);
            applyCap();
        }
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            watchWindow();
        return QWidget::event(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            applyCap();
        return QWidget::eventFilter(watched, event);
    }

private:
    // The window the sheet shows in decides how tall the list may grow.
    void watchWindow()
    {
        QWidget *top = window();
        if (top == this || top == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        m_window->installEventFilter(this);
        applyCap();
    }
    void applyCap()
    {
        if (!m_window)
            return;
        const QMargins margins = layout()->contentsMargins();
        const int titleHeight =
            m_title ? m_title->heightForWidth(width() > m_style.rowMinHeight ? width() : m_title->sizeHint().width()) : 0;
        const int cap = qRound(m_window->height() * m_style.maxHeightFactor) - titleHeight - margins.top()
                        - margins.bottom();
        m_scroll->setMaximumHeight(qMax(m_style.rowMinHeight, cap));
    }

    ChoiceSheetStyle m_style;
    QPointer<QWidget> m_window;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll;
};

} // namespace

QWidget *buildChoiceSheet(const QString &title, const QList<detail::ChoiceRow> &rows, std::function<void(int)> onPick,
                          QWidget *context, const ChoiceSheetStyle &style)
{
    return new ChoiceSheet(title, rows, std::move(onPick), context, style);
}

namespace detail {

QCoro::Task<std::optional<int>> showChoiceRows(QWidget *context, QList<ChoiceRow> rows, QString title,
                                               const ChoiceSheetStyle &style)
{
    SheetBuilder builder = [rows, title, style](QWidget *from) -> QWidget * {
        auto sheet = std::make_shared<QPointer<QWidget>>();
        *sheet = buildChoiceSheet(
            title, rows,
            [sheet](int index) {
                if (*sheet)
                    closeSheet(sheet->data(), index);
            },
            from, style);
        return sheet->data();
    };
    return showAppBottomSheet<int>(context, std::move(builder));
}

} // namespace detail

} // namespace facetkit
