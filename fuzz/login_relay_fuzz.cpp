// What the companion sign-in relay answers, as the sign-in exchange reads it:
// the status and body of both requests come from the input, the first body
// either as it stands or as a challenge the relay really sealed with the
// input as its metadata, and either body may be padded past the size cap.
// Every answer ends in one of the results; nothing escapes or crashes.
//
// Input: byte 0 and byte 1 pick the two statuses, byte 2 holds the flags
// (1: seal the first part as the challenge's metadata, 2: pad the first body
// past the cap, 4: the same for the second); the rest is the first body, a
// NUL, and the second body.

#include "app/crypto/envelope.h"
#include "app/services/cv_login.h"
#include "fuzz_support.h"

#include <array>
#include <deque>

namespace {

using corvane::CvLoginHttpReply;

class ReplayTransport final : public corvane::CvLoginTransport {
public:
    std::deque<CvLoginHttpReply> replies;

    QCoro::Task<CvLoginHttpReply> post(QUrl, QByteArray) override
    {
        if (replies.empty())
            throw corvane::CvLoginNetworkFailure(QStringLiteral("no reply"));
        CvLoginHttpReply next = std::move(replies.front());
        replies.pop_front();
        co_return next;
    }
};

const corvane::IdentityKeys &relay()
{
    static const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(QByteArray(64, 'r'));
    return keys;
}

constexpr std::array<int, 12> kStatuses = {200, 204, 299, 101, 302, 400, 404, 410, 499, 500, 503, 0};

QByteArray padded(QByteArray body, bool pastCap)
{
    if (pastCap)
        body += QByteArray(corvane::kCvLoginMaxBodyBytes + 1 - qMin(body.size(), corvane::kCvLoginMaxBodyBytes), ' ');
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int status1 = kStatuses[data[0] % kStatuses.size()];
    const int status2 = kStatuses[data[1] % kStatuses.size()];
    const uint8_t flags = data[2];
    const QByteArray rest = fuzz_support::bytes(data + 3, size - 3).toByteArray();
    const qsizetype split = rest.indexOf('\0');
    QByteArray first = split < 0 ? rest : rest.left(split);
    const QByteArray second = split < 0 ? QByteArray() : rest.mid(split + 1);

    const corvane::IdentityKeys &user = fuzz_support::recipient();
    if (flags & 1) {
        const QString armor = corvane::encryptEnvelopeNow(QStringLiteral("1234"), user.address(), relay(),
                                                          QString::fromUtf8(first));
        first = "Scan done.\n" + armor.toUtf8() + '\n';
    }
    static const bool relaySet = [] {
        corvane::setLoginRelayForTests(QStringLiteral("https://relay.test/cv.ashx"), relay().address());
        return true;
    }();
    (void)relaySet;
    auto transport = std::make_shared<ReplayTransport>();
    transport->replies = {CvLoginHttpReply{status1, padded(first, flags & 2)},
                          CvLoginHttpReply{status2, padded(second, flags & 4)}};
    corvane::setLoginTransportForTests(transport);

    const corvane::CvLoginTarget target = corvane::knownLoginTargets().value(QStringLiteral("talvin"));
    const corvane::CvLoginResponse response =
        fuzz_support::runSync(corvane::sendCvLogin(user, QStringLiteral("sid-1"), target));
    FUZZ_CHECK(!corvane::toString(response.result).isEmpty());
    FUZZ_CHECK((response.result == corvane::CvLoginResult::codeFallback) == !response.code.isEmpty());
    corvane::setLoginTransportForTests(nullptr);
    return 0;
}
