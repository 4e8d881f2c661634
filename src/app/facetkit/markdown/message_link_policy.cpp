#include "app/facetkit/markdown/message_link_policy.h"

#include "app/crypto/address_text.h"
#include "app/facetkit/markdown/message_markdown.h"

#include <algorithm>

namespace facetkit {

namespace {

bool labelShowsTarget(const QString &label, const QUrl &url)
{
    const QString shown = label.trimmed();
    if (shown.isEmpty())
        return true; // the run shows the target itself
    const QUrl labelUrl(MessageMarkdown::normalizeHref(shown), QUrl::StrictMode);
    return labelUrl.isValid() && labelUrl == url;
}

// `shown` with the host that follows the scheme (and any user part)
// written as `replacement`; unchanged when the host is not found there.
QString withHostShown(const QString &shown, const QString &scheme, const QString &host, const QString &replacement)
{
    const bool hierarchical = shown.mid(scheme.size(), 3) == QLatin1String("://");
    const int start = scheme.size() + (hierarchical ? 3 : 1);
    int end = shown.size();
    if (hierarchical) {
        for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const int at = shown.indexOf(stop, start);
            if (at >= 0 && at < end)
                end = at;
        }
    } else {
        const int query = shown.indexOf(QLatin1Char('?'), start);
        if (query >= 0)
            end = query;
    }
    const int at = shown.lastIndexOf(QLatin1Char('@'), end - 1);
    const int hostStart = at >= start ? at + 1 : start;
    if (shown.mid(hostStart, host.size()).compare(host, Qt::CaseInsensitive) != 0)
        return shown;
    QString out = shown;
    out.replace(hostStart, host.size(), replacement);
    return out;
}

} // namespace

MessageLinkDecision linkTapDecision(const QString &label, const QString &target)
{
    MessageLinkDecision decision;
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return decision;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return decision;
    const QString scheme = url.scheme().toLower();

    if (scheme == QLatin1String("cv")) {
        // Only "cv:" + address (an optional name query allowed); the
        // program's other links never act from a message.
        if (url.hasFragment() || !url.authority().isEmpty())
            return decision;
        try {
            const corvane::ParsedAddress parsed = corvane::parseAddressText(trimmed);
            if (url.path().compare(parsed.address, Qt::CaseInsensitive) != 0)
                return decision;
            decision.action = MessageLinkAction::openAddress;
            decision.address = parsed.address;
        } catch (...) {
        }
        return decision;
    }

    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool mail = scheme == QLatin1String("mailto");
    if ((web && url.host().isEmpty()) || (mail && url.path().isEmpty()) || (!web && !mail))
        return decision;

    decision.url = url;
    // What is shown is what opens: nothing left out (a display form would
    // drop a password in the user part, which can hide where a link leads)
    // and no escaped space shown as a blank.
    decision.shownTarget = url.toString(QUrl::EncodeSpaces);
    const QString host = web ? url.host() : url.path().section(QLatin1Char('@'), -1);
    const QString asciiHost = QString::fromLatin1(QUrl::toAce(host));
    // Qt shows an international domain in Unicode only under the top-level
    // domains of its own list; elsewhere the host stays in its "xn--" form.
    // Both forms are decoded here whatever the domain, so the reader sees
    // the name as written and the name as resolved.
    const QString unicodeHost = asciiHost.isEmpty() ? QString()
                                                    : QUrl::fromAce(asciiHost.toLatin1(), QUrl::IgnoreIDNWhitelist);
    const bool nonAscii = std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.unicode() >= 0x80; });
    const bool international = nonAscii || (!asciiHost.isEmpty() && (asciiHost.compare(host, Qt::CaseInsensitive) != 0 ||
                                                                     unicodeHost.compare(asciiHost, Qt::CaseInsensitive) != 0));
    if (international) {
        if (unicodeHost.compare(host, Qt::CaseInsensitive) != 0)
            decision.shownTarget = withHostShown(decision.shownTarget, scheme, host, unicodeHost);
        if (web) {
            decision.asciiTarget = QString::fromLatin1(url.toEncoded());
        } else {
            // A mail link's domain sits in its path, which encoding would
            // only percent-escape: the domain in its ASCII form instead.
            decision.asciiTarget = QStringLiteral("mailto:") + url.path().section(QLatin1Char('@'), 0, -2) +
                                   QLatin1Char('@') + asciiHost;
            if (url.hasQuery())
                decision.asciiTarget += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        }
    }
    // A name in another script can copy a familiar one letter for letter
    // (a Cyrillic "а" in "аpple"), so even a link that shows its own target
    // asks first when its host is not plain ASCII, and the question names
    // the host as it resolves.
    decision.action = !international && labelShowsTarget(label, url) ? MessageLinkAction::open
                                                                       : MessageLinkAction::confirm;
    return decision;
}

} // namespace facetkit
