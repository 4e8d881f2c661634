/*
 * Pins the exact JSON bytes of a contact, what its reader tolerates or refuses, and how copyWith
 * changes single fields.
 */
#include "app/models/contact.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

using corvane::Contact;

namespace {

TEST(ContactTest, JsonHasAllThreeKeysInOrder)
{
    EXPECT_EQ(platform::jsonBytes(Contact{QStringLiteral("Ann"), QStringLiteral("cv1abc"), true}.toJson()),
              QByteArray(R"({"name":"Ann","address":"cv1abc","isFavorite":true})"));
    // Without a third value the contact is no favorite, and the key is written all the same.
    EXPECT_EQ(platform::jsonBytes(Contact{{}, QStringLiteral("cv1abc")}.toJson()),
              QByteArray(R"({"name":"","address":"cv1abc","isFavorite":false})"));
}

TEST(ContactTest, ReadsWhatItWritesAndToleratesAMissingFavorite)
{
    const Contact c{QStringLiteral("Émile 🙂"), QStringLiteral("cv1xyz"), true};
    EXPECT_EQ(Contact::fromJson(c.toJson()), c);
    // A missing or null isFavorite reads as false. The last row shows that key order and unknown
    // keys do not matter.
    const struct { const char *json; bool favorite; } cases[] = {
        {R"({"name":"a","address":"b"})", false},
        {R"({"name":"a","address":"b","isFavorite":null})", false},
        {R"({"isFavorite":true,"extra":[1],"address":"b","name":"a"})", true},
    };
    for (const auto &c : cases) {
        const Contact read = Contact::fromJson(platform::parseJson(c.json));
        EXPECT_EQ(read.name, QStringLiteral("a"));
        EXPECT_EQ(read.address, QStringLiteral("b"));
        EXPECT_EQ(read.isFavorite, c.favorite) << c.json;
    }
}

TEST(ContactTest, RejectsWrongTypes)
{
    // Only isFavorite may be null or missing: name and address must be strings, and the whole must
    // be an object.
    for (const char *json : {R"({"address":"b"})", R"({"name":null,"address":"b"})", R"({"name":"a","address":5})",
                             R"({"name":"a","address":"b","isFavorite":"yes"})", R"(["a","b"])", "null"}) {
        EXPECT_THROW(Contact::fromJson(platform::parseJson(json)), platform::FormatException) << json;
    }
}

TEST(ContactTest, CopyWithKeepsTheAddress)
{
    const Contact c{QStringLiteral("Ann"), QStringLiteral("cv1abc"), false};
    EXPECT_EQ(c.copyWith(QStringLiteral("Bo")), (Contact{QStringLiteral("Bo"), QStringLiteral("cv1abc"), false}));
    // nullopt in the first place keeps the name, so the favorite mark can change alone. With no
    // arguments the copy equals the original.
    EXPECT_EQ(c.copyWith(std::nullopt, true), (Contact{QStringLiteral("Ann"), QStringLiteral("cv1abc"), true}));
    EXPECT_EQ(c.copyWith(), c);
}

} // namespace
