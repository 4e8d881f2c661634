/*
 * Checks the link that mailto builds: the scheme, a recipient that is not empty, then subject and
 * body, percent-encoded so that no character of the texts can act as link syntax.
 */
#include "app/ui/blocking.h"

#include <gtest/gtest.h>

using corvane::mailto;

namespace {

TEST(Mailto, SubjectAndBodyArePercentEncodedAsUriComponents)
{
    const QUrl link = mailto(QStringLiteral("a b\nc:d&e=f?g/h#i%j+k"), QStringLiteral("Corvane: error report"));
    const QByteArray encoded = link.toEncoded();
    const qsizetype query = encoded.indexOf('?');
    ASSERT_GT(query, 0);
    EXPECT_TRUE(encoded.startsWith("mailto:"));
    EXPECT_FALSE(encoded.mid(7, query - 7).isEmpty()); // the support mailbox
    EXPECT_EQ(encoded.mid(query),
              QByteArrayLiteral("?subject=Corvane%3A%20error%20report&body=a%20b%0Ac%3Ad%26e%3Df%3Fg%2Fh%23i%25j%2Bk"));
}

TEST(Mailto, KeepsOnlyTheUnreservedMarksAndEncodesUtf8Bytes)
{
    // The body goes in first but comes out last, so swapped arguments would fail here.
    const QByteArray encoded = mailto(QStringLiteral("-_.!~*'()AZaz09"), QStringLiteral("é€ [x]")).toEncoded();
    EXPECT_TRUE(encoded.endsWith("?subject=%C3%A9%E2%82%AC%20%5Bx%5D&body=-_.!~*'()AZaz09")) << encoded.constData();
}

} // namespace
