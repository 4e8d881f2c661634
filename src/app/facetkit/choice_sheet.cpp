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

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(style.rowPadding);
        layout->setSpacing(style.checkGap);
        m_label = sheetLabel(title, style.rowRole, -1, style.rowText);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_label, 1);
        m_check = new QLabel;
        m_check->setObjectName(QStringLiteral("choiceCheck"));
        m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_check->setFixedSize(style.checkSize, style.checkSize);
        m_check->setVisible(selected);
        layout->addWidget(m_check, 0, Qt::AlignVCenter);
        applyCheck();
        connect(&Theme::instance(), &Theme::changed, this, [this] { applyCheck(); });
    }

    bool selected() const { return m_selected; }

    QSize sizeHint() const override
    {
        QSize hint = QAbstractButton::sizeHint();
        if (layout())
            hint = layout()->sizeHint();
        return {hint.width(), qMax(m_style.rowMinHeight, hint.height())};
    }
    QSize minimumSizeHint() const override { return {0, m_style.rowMinHeight}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int h = layout() ? layout()->totalHeightForWidth(width) : 0;
        return qMax(m_style.rowMinHeight, h);
    }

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
        if (event->type() == QEvent::LayoutDirectionChange)
            applyCheck();
    }

private:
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

// The rows scroll once the whole sheet would be taller than its share of
// the window; below that the list takes only the room it needs.
class ChoiceSheet : public QWidget {
public:
    ChoiceSheet(const QString &title, const QList<detail::ChoiceRow> &rows, std::function<void(int)> onPick,
                QWidget *context, const ChoiceSheetStyle &style)
        : m_style(style), m_context(context ? context->window() : nullptr)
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
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("choiceScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(list);
        m_scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
        if (m_context)
            m_context->installEventFilter(this);
    }

    QSize sizeHint() const override
    {
        const int width = QWidget::sizeHint().width();
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins margins = layout()->contentsMargins();
        const int inner = qMax(1, width - margins.left() - margins.right());
        const int titleHeight = m_title ? m_title->heightForWidth(inner) : 0;
        const int listHeight = m_scroll->widget()->heightForWidth(inner) > 0
                                   ? m_scroll->widget()->heightForWidth(inner)
                                   : m_scroll->widget()->sizeHint().height();
        int height = margins.top() + titleHeight + listHeight + margins.bottom();
        if (const int cap = maxHeight(); cap > 0)
            height = qMin(height, cap);
        return height;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_context && event->type() == QEvent::Resize)
            updateGeometry();
        return QWidget::eventFilter(watched, event);
    }

private:
    int maxHeight() const
    {
        const QWidget *window = m_context ? m_context.data() : this->window();
        return window ? qRound(window->height() * m_style.maxHeightFactor) : 0;
    }

    ChoiceSheetStyle m_style;
    QPointer<QWidget> m_context;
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
