/*
 * Cuts the walkthrough's strings into runs. Both functions split at a marker and let a piece's
 * position decide what it becomes.
 */
#include "app/ui/intro/intro_text.h"

namespace corvane {

namespace {

void appendText(QList<TextRun> &runs, const QString &text)
{
    if (text.isEmpty())
        return;
    // Text joins the previous run only if that run is plain text, so neighbouring literal pieces
    // form one run instead of several.
    if (!runs.isEmpty() && runs.last().object < 0 && !runs.last().bold)
        runs.last().text += text;
    else
        runs.append(TextRun{text});
}

} // namespace

QList<TextRun> withBold(const QString &text)
{
    const QStringList pieces = text.split(QStringLiteral("**"));
    if (pieces.size() < 3)
        return {TextRun{text}};
    QList<TextRun> runs;
    // "Tap **Next** now" gives "Tap ", "Next" and " now"; only index 1 is odd and becomes bold.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].isEmpty())
            runs.append(TextRun{pieces[i], i % 2 == 1});
    }
    return runs;
}

QList<TextRun> stepLineRuns(const QString &text, int viewCount)
{
    static const QString placeholder = QStringLiteral("[icon]");
    const QStringList pieces = text.split(placeholder);
    QList<TextRun> runs;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // With viewCount 1, "a[icon]b[icon]c" becomes "a", view 0 and the single run
            // "b[icon]c".
            if (i - 1 < viewCount)
                runs.append(TextRun{.object = int(i - 1)});
            else
                appendText(runs, placeholder);
        }
        appendText(runs, pieces[i]);
    }
    return runs;
}

} // namespace corvane
