#pragma once

// Shows a rendered message: read-only and selectable, as tall as its text
// at the given width. Links act only through the span's tap callback, and
// the view never loads a resource.

#include "app/facetkit/markdown/message_text_span.h"

#include <QTextBrowser>

namespace facetkit {

class MessageTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit MessageTextView(QWidget *parent = nullptr);
    ~MessageTextView() override;

    void setSpan(MessageSpan span);
    const MessageSpan &span() const { return m_span; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width of the longest line unwrapped.
    int naturalWidth() const;

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *) const override { return false; }

private:
    void forgetMeasures();
    const MessageLink *linkAt(const QString &href) const;
    void onAnchorClicked(const QUrl &url);
    void paintBoxes(QPainter &painter);

    MessageSpan m_span;
    // Qt lays the whole document out again whenever its width changes, and
    // a list asks the same few widths many times over: the answers are kept
    // until the span changes.
    mutable std::vector<std::pair<int, int>> m_heights; // width, height
    mutable int m_naturalWidth = -1;
};

} // namespace facetkit
