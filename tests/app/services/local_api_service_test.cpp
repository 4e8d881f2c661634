#include "app/services/local_api_service.h"

#include "app/crypto/bip39.h"
#include "app/crypto/identity_keys.h"
#include "vault_test_support.h"

using corvane::LocalApiService;
using vault_test::run;

namespace {

class LocalApiServiceTest : public vault_test::VaultTest {
protected:
    void bind()
    {
        LocalApiService::instance().setPairedEventSink([this](const QString &event, const platform::Json &params) {
            sent << event + QLatin1Char(' ') + QString::fromUtf8(platform::jsonBytes(params));
        });
    }
    QString storeIdentity()
    {
        const auto keys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(corvane::generateMnemonic()));
        run(store().saveIdentity(keys, {}));
        return keys.address();
    }
    QStringList sent;
};

TEST_F(LocalApiServiceTest, TheUnlockedFlagStartsLowered)
{
    EXPECT_FALSE(corvane::apiUnlocked());
    corvane::setApiUnlocked(true);
    EXPECT_TRUE(corvane::apiUnlocked());
}

TEST_F(LocalApiServiceTest, WithoutABoundServerTheQueryDoesNothing)
{
    // Not even the key pair is read: no identity is no error here.
    EXPECT_NO_THROW(run(LocalApiService::instance().queryPeerName(QStringLiteral("cv1peer"))));
    EXPECT_EQ(keychain->reads, 0);
}

TEST_F(LocalApiServiceTest, AsksPairedCompanionsOnlyForUnnamedPeers)
{
    const QString own = storeIdentity();
    run(store().saveContacts({corvane::Contact{QStringLiteral("Ann"), QStringLiteral("cv1ann")},
                              corvane::Contact{QStringLiteral("  "), QStringLiteral("cv1blank")}}));
    bind();
    for (const QString &address : {own, QStringLiteral("cv1ann"), QStringLiteral("cv1blank"), QStringLiteral("cv1new")})
        run(LocalApiService::instance().queryPeerName(address));
    EXPECT_EQ(sent, (QStringList{QStringLiteral(R"(who {"address":"cv1blank"})"),
                                 QStringLiteral(R"(who {"address":"cv1new"})")}));
}

TEST_F(LocalApiServiceTest, ABoundServerWithoutIdentityFails)
{
    bind();
    try {
        run(LocalApiService::instance().queryPeerName(QStringLiteral("cv1peer")));
        ADD_FAILURE() << "no error";
    } catch (const platform::StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Identity keys are not stored"));
    }
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
