/*
 * Drives the local API's request methods over a real socket with one paired client and checks both
 * the answers and what ends up in the stores. Requests go out through the fixture's client, while
 * the results are checked from outside the API: by opening envelopes with the peer's keys, reading
 * the chat and contact stores directly, and looking at the files on disk. The tables run their
 * cases in sequence against one service and one store, so what an earlier case stored is still
 * there for a later one and for the totals checked after the loop.
 */
#include "local_api_fixture.h"

#include "app/crypto/bech32.h"
#include "app/services/chat_store.h"
#include "platform/core/codecs.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace local_api_test;

namespace {

// Adds one already paired connection to the running service, so that a test can start with the
// method it is about.
class LocalApiMethodsTest : public LocalApiFixture {
protected:
    // The base has to run first: it sets the socket path and starts the service that the client
    // connects to. Pairing also takes the "who" event off the line, so a later quiet() check sees
    // only what the test itself caused.
    void SetUp() override
    {
        LocalApiFixture::SetUp();
        client = std::make_unique<Client>(path);
        pair(*client);
    }
    // The client goes while the service is still running, in the reverse order of SetUp. Left to
    // the fixture's destructor, it would outlive the service's stop.
    void TearDown() override
    {
        client.reset();
        LocalApiFixture::TearDown();
    }

    // Counts the id up before use, so the first request has id 1 and no two requests sent through
    // here share one. Requests sent directly on the client do not move the counter.
    Json call(const QString &method, Json params)
    {
        return client->call(++id, method, std::move(params));
    }
    // Reads the store in this process and not through the API, so a test sees what was really
    // saved and not what an answer claims.
    QList<corvane::ChatMessage> messages(const QString &peerAddress)
    {
        return run(corvane::ChatStore::instance().messages(peerAddress));
    }
    std::string peerAddress() const { return platform::toStd(peer.address()); }
    // Gives the message the address decoder throws for this text, or an empty string when the text
    // decodes. Tests compare the API's error with it, so they need no copy of the decoder's
    // wording.
    static QString parserMessage(const QString &text)
    {
        try {
            corvane::decodeBech32(text);
        } catch (const platform::Exception &e) {
            return e.message();
        }
        return {};
    }

    std::unique_ptr<Client> client;
    qint64 id = 0;
};

TEST_F(LocalApiMethodsTest, EncryptBuildsTheMetaTextFromTheRequest)
{
    // Each turn wraps the value in a one-element array, so the text ends up 100 arrays deep. That
    // is the value the last case expects to be refused as nested too deeply.
    Json deep = "leaf";
    for (int i = 0; i < 100; ++i)
        deep = Json::array({deep});
    // The expected texts fix the form of the meta as well as its content: "type" comes first even
    // when the request puts it last, unknown members go, a null "data" stays, the spaces in " t "
    // are kept, and members inside "data" keep their order, "b" before "a".
    const struct {
        const char *name;
        Json meta;        // left out of the request when it is discarded
        Json answer;      // the error, or the meta text the peer reads (null: none)
    } cases[] = {
        {"absent", Json(Json::value_t::discarded), nullptr},
        {"null", nullptr, nullptr},
        {"not an object", "x", error("bad_request", "meta must be an object with string \"type\"")},
        {"numeric type", object({{"type", 5}}), error("bad_request", "meta must be an object with string \"type\"")},
        {"no type", object({{"data", 1}}), error("bad_request", "meta must be an object with string \"type\"")},
        {"empty type", object({{"type", ""}}), error("bad_request", "meta.type is empty")},
        {"type only", object({{"type", " t "}}), R"({"type":" t "})"},
        {"data null kept, extras dropped", object({{"extra", 1}, {"data", nullptr}, {"type", "t"}}),
         R"({"type":"t","data":null})"},
        {"nested data", object({{"type", "t"}, {"data", object({{"b", 1}, {"a", Json::array({true, "é"})}})}}),
         R"({"type":"t","data":{"b":1,"a":[true,"é"]}})"},
        {"data too deep", object({{"type", "t"}, {"data", deep}}), error("bad_request", "meta.data is nested too deeply")},
    };
    for (const auto &c : cases) {
        Json params = object({{"recipient", peerAddress()}, {"plaintext", "hi"}});
        // A discarded value marks the case where the member is left out altogether. The "null"
        // case does send a JSON null, and both must give a message without meta.
        if (!c.meta.is_discarded())
            params["meta"] = c.meta;
        const Json answer = call(QStringLiteral("encrypt"), params);
        // Only the error cases hold an object here. An expected meta is held as a JSON string,
        // even though its text looks like an object, so the type alone tells the two kinds apart.
        if (c.answer.is_object()) {
            EXPECT_EQ(answer["error"], c.answer) << c.name;
            continue;
        }
        ASSERT_TRUE(answer.contains("result")) << c.name << answer.dump();
        // The peer's keys open the envelope, which shows that the recipient can read it and that
        // the meta travelled inside.
        const auto opened = corvane::decryptEnvelopeNow(
            QString::fromStdString(answer["result"]["armored"].get<std::string>()), peer);
        EXPECT_EQ(opened.text, QStringLiteral("hi")) << c.name;
        if (c.answer.is_null())
            EXPECT_FALSE(opened.meta) << c.name;
        else
            EXPECT_EQ(opened.meta, QString::fromStdString(c.answer.get<std::string>())) << c.name;
    }
    // Only the sealed ones were stored, each handed off and delivered.
    const auto stored = messages(peer.address());
    // Of the ten cases five end in an error; the absent, null, type only, null data and nested
    // data cases are the five that were sealed.
    ASSERT_EQ(stored.size(), 5);
    for (const auto &message : stored) {
        EXPECT_TRUE(message.handedOff);
        EXPECT_TRUE(message.delivered);
    }
}

TEST_F(LocalApiMethodsTest, RequiredParametersAndTheirTypes)
{
    // A blank text counts as missing, as the recipient " " and the name " " show. A value of the
    // wrong type is another matter: the number given as plaintext is answered with the code
    // "internal" and not "bad_request".
    const struct {
        const char *method;
        Json params;
        Json error;
    } cases[] = {
        {"encrypt", object({{"recipient", " "}, {"plaintext", "x"}}),
         error("bad_request", "recipient and plaintext are required")},
        {"encrypt", object({{"recipient", peerAddress()}}), error("bad_request", "recipient and plaintext are required")},
        {"encrypt", object({{"recipient", peerAddress()}, {"plaintext", 1}}),
         error("internal", "parameter \"plaintext\" must be a text")},
        {"decrypt", object({}), error("bad_request", "armored is required")},
        {"encryptFile", object({{"recipient", peerAddress()}}), error("bad_request", "recipient and path are required")},
        {"decryptFile", object({{"path", ""}}), error("bad_request", "path is required")},
        {"setPeerInfo", object({{"address", peerAddress()}, {"name", " "}}),
         error("bad_request", "address and at least one of name/avatar are required")},
        {"setPeerInfo", object({{"name", "Ann"}}),
         error("bad_request", "address and at least one of name/avatar are required")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call(QString::fromLatin1(c.method), c.params)["error"], c.error) << c.method << c.params.dump();
}

TEST_F(LocalApiMethodsTest, BadAddressesAreRefusedBeforeAnythingIsStored)
{
    // The file exists, so the address is the only thing encryptFile can object to.
    const QString file = writeFile(QStringLiteral("a.txt"), "data");
    for (const QString &bad : {QStringLiteral("not-an-address"), QStringLiteral("cv1qqqqqq")}) {
        const Json expected = error("bad_address", platform::toStd(parserMessage(bad)));
        const std::string address = platform::toStd(bad);
        EXPECT_EQ(call(QStringLiteral("encrypt"), object({{"recipient", address}, {"plaintext", "x"}}))["error"], expected);
        EXPECT_EQ(call(QStringLiteral("encryptFile"), object({{"recipient", address}, {"path", platform::toStd(file)}}))["error"],
                  expected);
        EXPECT_EQ(call(QStringLiteral("setPeerInfo"), object({{"address", address}, {"name", "A"}}))["error"], expected);
    }
    EXPECT_TRUE(run(corvane::ChatStore::instance().chats(own.address())).size() <= 1);
    // The exchange folder must not even have been created, so the refusal has to come before any
    // output is prepared.
    EXPECT_FALSE(QFileInfo::exists(exchangeDir()));
    EXPECT_TRUE(client->quiet()); // no "who"
}

TEST_F(LocalApiMethodsTest, DecryptRefusesABlockedSenderAndTakesARepeatOnce)
{
    const QString armored = corvane::encryptEnvelopeNow(QStringLiteral("hello"), own.address(), peer,
                                                        QStringLiteral(R"({"type":"t"})"));
    // The armor follows a line of other text, so decrypt has to find it inside a longer message.
    const Json params = object({{"armored", platform::toStd(QStringLiteral("see:\n") + armored)}});
    run(store().setAddressBlocked(peer.address(), true));
    EXPECT_EQ(call(QStringLiteral("decrypt"), params)["error"],
              error("bad_request", "cannot decrypt: SenderBlockedException(" + peerAddress() + ")"));
    EXPECT_TRUE(messages(peer.address()).isEmpty());

    run(store().setAddressBlocked(peer.address(), false));
    // The same envelope is decrypted twice. Both rounds must give the full answer, yet only one
    // message may be stored, so a repeat is neither an error nor a second entry.
    for (int round = 0; round < 2; ++round) {
        const Json result = call(QStringLiteral("decrypt"), params)["result"];
        std::vector<std::string> keys;
        for (auto it = result.begin(); it != result.end(); ++it)
            keys.push_back(it.key());
        // The vectors are compared in order, so this fixes the sequence of the members as well as
        // their names. The meta checked below comes back as text, not as a parsed object.
        EXPECT_EQ(keys, (std::vector<std::string>{"plaintext", "sender", "meta", "sentAt"}));
        EXPECT_EQ(result["plaintext"], "hello");
        EXPECT_EQ(result["sender"], peerAddress());
        EXPECT_EQ(result["meta"], R"({"type":"t"})");
        EXPECT_TRUE(result["sentAt"].is_number_integer());
    }
    EXPECT_EQ(messages(peer.address()).size(), 1);
    EXPECT_EQ(call(QStringLiteral("decrypt"), object({{"armored", "no armor here"}}))["error"]["code"], "bad_request");
}

TEST_F(LocalApiMethodsTest, DecryptFileLeavesNothingForARefusedSender)
{
    const QString sealed = sealedByPeer("secret bytes", QStringLiteral("doc.txt"), peer);
    run(store().setAddressBlocked(peer.address(), true));
    const Json answer = call(QStringLiteral("decryptFile"), object({{"path", platform::toStd(sealed)}}));
    EXPECT_EQ(answer["error"], error("internal", "SenderBlockedException(" + peerAddress() + ")"));
    // Hidden files are listed too, so a leftover temporary file would show. Empty folders are not,
    // and a missing folder also gives an empty list.
    EXPECT_EQ(filesBelow(outDir()), QStringList());
    EXPECT_TRUE(messages(peer.address()).isEmpty());
}

TEST_F(LocalApiMethodsTest, InputsMustBeRegularFiles)
{
    // Opening a pipe that has no writer for reading normally blocks, and /dev/zero never ends, so
    // such inputs have to be told by their kind before they are read.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    // The link is made although its target does not exist. The error must then name the link, as
    // the request did, and not the target.
    ASSERT_TRUE(QFile::link(missing, dangling));
    for (const char *method : {"encryptFile", "decryptFile"}) {
        for (const QString &input : {fifo, folder, missing, dangling, QStringLiteral("/dev/zero")}) {
            EXPECT_EQ(call(QString::fromLatin1(method), object({{"recipient", peerAddress()}, {"path", platform::toStd(input)}}))["error"],
                      error("bad_request", "file not found: " + platform::toStd(input)))
                << method << ' ' << input.toStdString();
        }
        // A content address gets a message of its own instead of "file not found". Only its start
        // is compared, since the reason after it is not fixed here.
        const Json content = call(QString::fromLatin1(method),
                                  object({{"recipient", peerAddress()}, {"path", "content://media/1"}}))["error"];
        EXPECT_EQ(content["code"], "bad_request");
        EXPECT_TRUE(QString::fromStdString(content["message"]).startsWith(QStringLiteral("cannot read content://media/1: ")))
            << content.dump();
    }
    EXPECT_TRUE(messages(peer.address()).isEmpty());
}

TEST_F(LocalApiMethodsTest, HeaderNamesBecomeOnePlainFileName)
{
    // The name has 304 characters, while common Linux file systems allow 255 bytes. The expected
    // name cuts the stem to 251 and keeps the four of ".txt", which makes 255.
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".txt");
    const struct {
        QString header;
        QString file; // the name on disk
    } cases[] = {
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QString(), QStringLiteral("file")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("."), QStringLiteral("file")},
        {longName, QString(251, QLatin1Char('n')) + QStringLiteral(".txt")},
    };
    int index = 0;
    for (const auto &c : cases) {
        // The content differs from case to case ("content 1", "content 2" and so on), so a file
        // left by an earlier case cannot pass for this one, even though three cases are all
        // written as "file".
        const QByteArray bytes = "content " + QByteArray::number(++index);
        const QString sealed = sealedByPeer(bytes, c.header, peer);
        const Json result = call(QStringLiteral("decryptFile"), object({{"path", platform::toStd(sealed)}}))["result"];
        ASSERT_TRUE(result.is_object()) << c.header.toStdString();
        // The answer gives the header's name unchanged; only the name on disk is made plain.
        EXPECT_EQ(result["name"], platform::toStd(c.header));
        const QFileInfo written(QString::fromStdString(result["path"]));
        EXPECT_EQ(written.fileName(), c.file);
        // Going up two levels from the file must lead to the out folder, so each file lies in a
        // subfolder directly below it. A separator that survived in the name would change that
        // depth.
        EXPECT_EQ(QFileInfo(written.absolutePath()).absolutePath(), QFileInfo(outDir()).absoluteFilePath());
        QFile file(written.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    EXPECT_EQ(messages(peer.address()).size(), 5);
}

TEST_F(LocalApiMethodsTest, SetPeerInfoFillsOnlyWhatIsMissing)
{
    // The bytes are no complete image. What matters is that the store gives back exactly these
    // after the trip through base64.
    const QByteArray picture("\x89PNG picture");
    const std::string avatar = platform::encodeBase64(picture).toStdString();
    const QString stranger = corvane::identityKeysFromSeed(QByteArray(64, 's')).address();
    const QString chatOnly = corvane::identityKeysFromSeed(QByteArray(64, 'c')).address();
    const QString unnamed = corvane::identityKeysFromSeed(QByteArray(64, 'u')).address();
    const QString named = corvane::identityKeysFromSeed(QByteArray(64, 'n')).address();
    // Sets up the kinds of peer to tell apart: one with a chat but no contact, one contact with an
    // empty name and one with a name. The stranger gets neither a chat nor a contact.
    run(corvane::ChatStore::instance().addOutgoing(QStringLiteral("armor"), chatOnly, QStringLiteral("hi")));
    run(store().saveContacts({corvane::Contact{QString(), unnamed, true}, corvane::Contact{QStringLiteral("Bo"), named, false}}));
    const auto address = [](const QString &a) { return platform::toStd(a); };

    // The order matters, because each case works on what the earlier ones left: "own name" is
    // applied while no name is set, and "own name once" is refused because "Me" is there by then.
    const struct {
        const char *name;
        Json params;
        Json result;
    } cases[] = {
        {"stranger, even with an avatar", object({{"address", address(stranger)}, {"name", "S"}, {"avatar", avatar}}),
         object({{"applied", false}})},
        {"bad avatar reported", object({{"address", address(stranger)}, {"avatar", "***"}}),
         object({{"applied", false}, {"avatarError", "bad_base64"}})},
        {"chat without contact", object({{"address", address(chatOnly)}, {"name", " Cy "}}), object({{"applied", true}})},
        {"unnamed contact, upper case", object({{"address", address(unnamed.toUpper())}, {"name", "Una"}}),
         object({{"applied", true}})},
        {"named contact keeps its name", object({{"address", address(named)}, {"name", "Other"}}),
         object({{"applied", false}})},
        {"avatar only", object({{"address", address(named)}, {"avatar", avatar}}), object({{"applied", true}})},
        {"own name", object({{"address", address(own.address())}, {"name", "Me"}}), object({{"applied", true}})},
        {"own name once", object({{"address", address(own.address())}, {"name", "Again"}}), object({{"applied", false}})},
        {"own avatar", object({{"address", address(own.address())}, {"avatar", avatar}}), object({{"applied", true}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call(QStringLiteral("setPeerInfo"), c.params)["result"], c.result) << c.name;

    // "Una" was sent with the address in upper case but must fill the existing contact, whose last
    // value stays true. "Cy" is a new contact at the end, without the spaces it was sent with. The
    // stranger must not appear at all.
    const QList<corvane::Contact> expected{corvane::Contact{QStringLiteral("Una"), unnamed, true},
                                           corvane::Contact{QStringLiteral("Bo"), named, false},
                                           corvane::Contact{QStringLiteral("Cy"), chatOnly, false}};
    EXPECT_EQ(run(store().loadContacts()), expected);
    EXPECT_EQ(corvane::AppFlags::displayName(), QStringLiteral("Me"));
    EXPECT_EQ(run(store().contactAvatar(named)), picture);
    EXPECT_EQ(run(store().contactAvatar(own.address())), picture);
    // A valid avatar was sent for the stranger, so this shows that nothing was stored behind the
    // "applied": false answer.
    EXPECT_FALSE(run(store().contactAvatar(stranger)));
}

TEST_F(LocalApiMethodsTest, ManyRequestsOnOneConnectionAreAllAnsweredAndStored)
{
    constexpr int kCount = 40;
    // All 40 requests are sent before any answer is read, so they wait on the connection together.
    // Request i has id i + 1 and the text "m" followed by i.
    for (int i = 0; i < kCount; ++i)
        client->request(i + 1, QStringLiteral("encrypt"),
                        object({{"recipient", peerAddress()}, {"plaintext", "m" + std::to_string(i)}}));
    QSet<QString> texts;
    for (int i = 0; i < kCount; ++i) {
        const Json answer = client->answer(i + 1);
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        texts << corvane::decryptEnvelopeNow(QString::fromStdString(answer["result"]["armored"]), peer).text;
    }
    // A set drops repeats, so 40 entries mean that no text was lost or sealed twice in place of
    // another.
    EXPECT_EQ(texts.size(), kCount);
    EXPECT_EQ(messages(peer.address()).size(), kCount);
}

TEST_F(LocalApiMethodsTest, GuardsComeBeforeParameters)
{
    // This client never pairs. The number given as path has the wrong type, so a method that
    // looked at its parameters first would answer with some other error than "not_paired".
    Client stranger(path);
    for (const char *method : {"encrypt", "decrypt", "encryptFile", "decryptFile", "setPeerInfo"})
        EXPECT_EQ(stranger.call(1, QString::fromLatin1(method), object({{"path", 5}}))["error"],
                  error("not_paired", "not_paired"))
            << method;
    // Pairing must still work while the API is locked; only the request after it is refused, again
    // before its wrongly typed plaintext is looked at. The next fixture's SetUp unlocks the state
    // again.
    corvane::setApiUnlocked(false);
    Client later(path);
    pair(later);
    EXPECT_EQ(later.call(2, QStringLiteral("encrypt"), object({{"plaintext", 5}}))["error"], error("locked", "locked"));
}

} // namespace
