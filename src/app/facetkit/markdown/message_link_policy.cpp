#include "app/facetkit/markdown/message_link_policy.h"

#include "app/crypto/address_text.h"
#include "app/facetkit/markdown/message_markdown.h"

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
    decision.shownTarget = url.toDisplayString();
    const QString asciiHost = QString::fromLatin1(QUrl::toAce(url.host()));
    if (web && asciiHost.compare(url.host(), Qt::CaseInsensitive) != 0)
        decision.asciiTarget = QString::fromLatin1(url.toEncoded());
    decision.action = labelShowsTarget(label, url) ? MessageLinkAction::open : MessageLinkAction::confirm;
    return decision;
}

} // namespace facetkit
