#include "app/crypto/address_text.h"
#include "app/crypto/identity_keys.h"
#include "app/facetkit/qr_code.h"
#include "app/facetkit/settings.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"
#include "app/ui/contacts/address_share_text.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "platform/core/bidi_text.h"
#include "app/ui/chat/list/chat_list_test_support.h"

#include <QTextLayout>
#include <algorithm>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

// The decoder's texts as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace corvane;

namespace {

struct Decoded {
    std::string text;
    std::string level;
};

// Every QR code ZXing finds in the picture.
std::vector<Decoded> readQr(const QImage &picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    std::vector<Decoded> out;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints))
        out.push_back({result.text(), result.ecLevel()});
    return out;
}

QImage paint(QWidget *widget, qreal ratio)
{
    widget->adjustSize();
    QImage image(widget->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

using AddressCardTest = chats_test::ScreenFixture;

// The card's code reads back as exactly the text it was made from: the own
// card's in level Q under its badge, a contact's in level L with a name
// that needs encoding, at device pixel ratios 1 and 2.
TEST_F(AddressCardTest, TheQrCodeReadsBackAsItsExactText)
{
    const QString own = identityKeysFromSeed(QByteArray(64, 'a')).address();
    const QString peer = identityKeysFromSeed(QByteArray(64, 'b')).address();
    const struct {
        QString qrText;
        bool isOwn;
        const char *level;
    } cards[] = {
        {formatAddressQr(own), true, "Q"},
        {formatAddressQr(peer, QStringLiteral("Zoë & Ann")), false, "L"},
    };
    for (const auto &card : cards) {
        ASSERT_TRUE(card.isOwn || card.qrText.contains(QStringLiteral("?name=")));
        for (const qreal ratio : {1.0, 2.0}) {
            AddressCardBody body({card.qrText, QStringLiteral("share"), card.isOwn ? own : peer, card.isOwn, nullptr});
            EXPECT_EQ(body.badge() != nullptr, card.isOwn);
            const std::vector<Decoded> found = readQr(paint(&body, ratio));
            ASSERT_EQ(found.size(), 1u) << card.qrText.toStdString() << " at " << ratio;
            EXPECT_EQ(QString::fromStdString(found[0].text), card.qrText);
            EXPECT_EQ(found[0].level, card.level);
        }
    }
}

TEST_F(AddressCardTest, ModulesAreWholeDevicePixelsCentredOnWhite)
{
    const facetkit::QrMatrix matrix = facetkit::QrMatrix::encode(QStringLiteral("cv:Case Kept"), facetkit::QrErrorLevel::low);
    ASSERT_EQ(matrix.size(), 21);
    // 200 device pixels hold 9 per module (189), centred with 5 and 6 over.
    const facetkit::QrPlacement one = facetkit::qrPlacement(QRect(8, 8, 200, 200), matrix.size());
    EXPECT_EQ(one.module, 9);
    EXPECT_EQ(one.origin, QPoint(8 + 5, 8 + 5));
    const facetkit::QrPlacement two = facetkit::qrPlacement(QRect(16, 16, 400, 400), matrix.size());
    EXPECT_EQ(two.module, 19);
    // Case and bytes survive: the painted code reads back unchanged.
    facetkit::QrCodeView view(QStringLiteral("cv:Case Kept"), facetkit::QrErrorLevel::low);
    const std::vector<Decoded> found = readQr(paint(&view, 1.0));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "cv:Case Kept");
    EXPECT_THROW(facetkit::QrMatrix::encode(QString(), facetkit::QrErrorLevel::low), platform::ArgumentError);
    EXPECT_THROW(facetkit::QrMatrix::encode(QString(4000, QLatin1Char('x')), facetkit::QrErrorLevel::quartile),
                 platform::ArgumentError);
}

TEST_F(AddressCardTest, ShareTextHeadlines)
{
    const AppLocalizations &l10n = AppLocalizations::of(window.get());
    const QString link = QStringLiteral("cv:cv1xyz?name=Bob");
    const QString tail = QStringLiteral("\n") + link + QStringLiteral("\n\n--\n") + l10n.addressShareFooter();
    const struct {
        bool own;
        std::optional<QString> name;
        QString headline;
    } cases[] = {
        {true, QStringLiteral("Me myself"), l10n.myAddressHeadline()},
        {false, QStringLiteral("  Bob "), l10n.addressOfHeadline(QStringLiteral("Bob"))},
        {false, QStringLiteral("   "), l10n.addressHeadline()},
        {false, std::nullopt, l10n.addressHeadline()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(addressShareText(l10n, c.own, link, c.name), c.headline + tail);
    EXPECT_TRUE(l10n.addressOfHeadline(QStringLiteral("Bob")).contains(QStringLiteral("“Bob”")));
}

TEST_F(AddressCardTest, DigitsAreTheAddressKeysDigest)
{
    const IdentityKeys keys = identityKeysFromSeed(QByteArray(64, 'c'));
    AddressCardBody body({formatAddressQr(keys.address()), QStringLiteral("s"), keys.address(), false, nullptr});
    EXPECT_EQ(body.digits(), digestDigits(keys.x25519Public()));
    EXPECT_EQ(body.digits().size(), 29); // 25 digits in five groups
    EXPECT_EQ(platform::withoutBidiControls(body.digitsRow()->options().value), body.digits());
    EXPECT_EQ(platform::withoutBidiControls(body.addressRow()->options().value), keys.address());
}

// Where each group of `shown` stands on a line laid out right to left, as a
// row lays out its value in Arabic or Persian.
QList<qreal> groupStartsRightToLeft(const QString &shown, const QStringList &groups)
{
    QTextLayout layout(shown, QFont());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(4000);
    layout.endLayout();
    QList<qreal> starts;
    qsizetype from = 0;
    for (const QString &group : groups) {
        from = shown.indexOf(group, from);
        // Inside the group: at a change of direction a cursor has two places.
        starts << line.cursorToX(int(from) + 1);
        from += group.size();
    }
    return starts;
}

// People compare the digits across languages: in a right-to-left interface
// the groups still read first to last from the left, like the address.
TEST_F(AddressCardTest, DigitsAndAddressReadLeftToRightInEveryLanguage)
{
    const IdentityKeys keys = identityKeysFromSeed(QByteArray(64, 'd'));
    AddressCardBody body({formatAddressQr(keys.address()), QStringLiteral("s"), keys.address(), false, nullptr});
    const QStringList groups = body.digits().split(QLatin1Char(' '));
    ASSERT_EQ(groups.size(), 5);
    const QList<qreal> digits = groupStartsRightToLeft(body.digitsRow()->options().value, groups);
    EXPECT_TRUE(std::is_sorted(digits.cbegin(), digits.cend())) << body.digitsRow()->options().value.toStdString();
    const QString address = keys.address();
    const QList<qreal> parts = groupStartsRightToLeft(body.addressRow()->options().value,
                                                      {address.left(10), address.mid(10, 20), address.right(10)});
    EXPECT_TRUE(std::is_sorted(parts.cbegin(), parts.cend()));
}

} // namespace
