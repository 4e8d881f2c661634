/*
 * Exercises the Security page on the real secure store, with the owner check, printing and screen
 * capture played by the fixture. A test sets ownerAnswer, acts on a row or switch, and then
 * compares the page, the stored value and the recorded owner requests. Changes that weaken
 * protection must pass the owner check, and a refusal must leave all three as they were. The last
 * test goes through the PIN page and back, to show that the duress row follows the store.
 */
#include "app/facetkit/qr_code.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/services/secure_store.h"
#include "app/ui/lock/change_pin_screen.h"
#include "app/ui/settings/seed_phrase_sheet.h"
#include "settings_test_support.h"
#include "app/services/vault_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

using SecuritySettingsTest = settings_test::Fixture;

// Renders the widget off screen and decodes what a camera would see, so the test covers the drawn
// code and not just the string handed to it.
std::vector<std::string> readQr(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A fresh QImage holds undefined pixels, and the decoder needs a light surround to find the
    // code.
    image.fill(Qt::white);
    widget->render(&image);
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view refers to the pixels without copying them, so gray must stay alive while it is
    // read. Rows are padded to four bytes, so a width of 201 takes 204 bytes a row and the stride
    // has to be passed.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    std::vector<std::string> out;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints))
        out.push_back(result.text());
    return out;
}

TEST_F(SecuritySettingsTest, DisablingTheDuressPinNeedsTheOwner)
{
    runSync(SecureStore::instance().savePin(QStringLiteral("1234")));
    runSync(SecureStore::instance().saveDuressPin(QStringLiteral("9876")));
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    EXPECT_EQ(valueOf(page, QStringLiteral("duressPin")), QStringLiteral("On"));

    ownerAnswer = false;
    tap(page, QStringLiteral("duressPin"));
    QWidget *disable = inTop(QStringLiteral("duressPinDisable"));
    ASSERT_NE(disable, nullptr);
    click(disable);
    // The recorded reason shows that the owner was asked; the events processed next let the
    // refusal take effect before the test checks that nothing changed.
    ASSERT_TRUE(waitUntil([&] { return ownerReasons.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(runSync(SecureStore::instance().hasDuressPin()));
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_EQ(valueOf(page, QStringLiteral("duressPin")), QStringLiteral("On"));

    ownerAnswer = true;
    tap(page, QStringLiteral("duressPin"));
    click(inTop(QStringLiteral("duressPinDisable")));
    ASSERT_TRUE(waitUntil([&] { return valueOf(page, QStringLiteral("duressPin")) == QStringLiteral("Off"); }));
    EXPECT_FALSE(runSync(SecureStore::instance().hasDuressPin()));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Duress PIN code disabled")});
}

TEST_F(SecuritySettingsTest, AllowingScreenshotsAsksTwiceForbiddingNever)
{
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    // Cancelled at the sheet, then refused at the owner's check.
    for (const bool atSheet : {true, false}) {
        click(switchOf(page, QStringLiteral("allowScreenshots")));
        // In the first pass the owner would agree, so only the cancelled sheet can stop the
        // change. In the second the sheet is confirmed and the owner refuses.
        ownerAnswer = atSheet;
        ASSERT_TRUE(answer(!atSheet));
        QCoreApplication::processEvents();
        EXPECT_FALSE(switchOf(page, QStringLiteral("allowScreenshots"))->value());
        EXPECT_FALSE(AppFlags::allowScreenshots());
        EXPECT_TRUE(captureApplied.isEmpty());
    }
    // The pass cancelled at the sheet never got as far as the owner, so two attempts leave one
    // request.
    EXPECT_EQ(ownerReasons.size(), 1);

    ownerAnswer = true;
    // This time through the row instead of the switch; both must lead to the same questions.
    tap(page, QStringLiteral("allowScreenshots"));
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(waitUntil([&] { return captureApplied == QList<bool>{true}; }));
    EXPECT_TRUE(AppFlags::allowScreenshots());
    EXPECT_TRUE(switchOf(page, QStringLiteral("allowScreenshots"))->value());

    click(switchOf(page, QStringLiteral("allowScreenshots")));
    ASSERT_TRUE(waitUntil([&] { return captureApplied == QList<bool>({true, false}); }));
    // Still two, the refused request and the granted one: turning screenshots off again asked
    // nobody.
    EXPECT_EQ(ownerReasons.size(), 2);
    EXPECT_FALSE(AppFlags::allowScreenshots());
}

// Where the desktop cannot keep the window out of capture, the switch shows
// that captures see it, says why, and neither it nor its row acts.
TEST_F(SecuritySettingsTest, ScreenshotsThatCannotBeBlockedShowAsUnavailable)
{
    captureAvailable = false;
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    facetkit::SettingsSwitch *toggle = switchOf(page, QStringLiteral("allowScreenshots"));
    // The switch shows on although the stored flag is off, as the last check of this test
    // confirms. It reports what is true of the window, not what was chosen.
    EXPECT_TRUE(toggle->value());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(rowOf(page, QStringLiteral("allowScreenshots"))->options().subtitle,
              QStringLiteral("Unavailable on this system: the window is always visible to screenshots"));
    click(toggle);
    tap(page, QStringLiteral("allowScreenshots"));
    QCoreApplication::processEvents();
    // A short wait is enough, since the sheet is expected not to appear.
    EXPECT_FALSE(inTop<QAbstractButton>(QStringLiteral("confirmButton"), 200));
    EXPECT_TRUE(ownerReasons.isEmpty());
    EXPECT_TRUE(captureApplied.isEmpty());
    EXPECT_FALSE(AppFlags::allowScreenshots());
}

TEST_F(SecuritySettingsTest, BiometricsStayOffWhereThereAreNone)
{
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    click(switchOf(page, QStringLiteral("biometrics")));
    // The toast marks the end of the attempt; only after it do the switch and the stored flag say
    // anything.
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Biometrics is unavailable on this device")});
    EXPECT_FALSE(switchOf(page, QStringLiteral("biometrics"))->value());
    EXPECT_FALSE(AppFlags::biometricsEnabled());
}

TEST_F(SecuritySettingsTest, ThresholdPickedFromTheSheet)
{
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    EXPECT_EQ(valueOf(page, QStringLiteral("pinWipe")), QStringLiteral("5 attempts"));
    // Switching the wipe off weakens the protection, so it asks the owner, and the refusal keeps 5
    // attempts.
    ownerAnswer = false;
    tap(page, QStringLiteral("pinWipe"));
    click(choiceRow(QStringLiteral("Off")));
    ASSERT_TRUE(waitUntil([&] { return ownerReasons.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(valueOf(page, QStringLiteral("pinWipe")), QStringLiteral("5 attempts"));
    tap(page, QStringLiteral("pinWipe"));
    // The owner would still refuse, yet going from 5 to 3 attempts goes through. A stricter limit
    // needs no consent, so the number of requests stays at one.
    click(choiceRow(QStringLiteral("3 attempts")));
    ASSERT_TRUE(waitUntil([&] { return valueOf(page, QStringLiteral("pinWipe")) == QStringLiteral("3 attempts"); }));
    EXPECT_EQ(AppFlags::pinWipeThreshold(), 3);
    EXPECT_EQ(ownerReasons.size(), 1);
}

TEST_F(SecuritySettingsTest, SeedSheetShowsTheCodeButNoSelectableWords)
{
    const QStringList words = QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow")
                                  .split(QLatin1Char(' '));
    runSync(SecureStore::instance().saveIdentity(keys, words));
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    // Capturing starts before the sheet opens, so the check at the end covers everything logged
    // while the words were on show.
    const vault_test::LogCapture log;
    tap(page, QStringLiteral("showSeedPhrase"));
    auto *sheet = inTop<SeedPhraseSheet>(QStringLiteral("seedPhraseSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ownerReasons, QStringList{QStringLiteral("Show seed phrase")});
    EXPECT_EQ(readQr(sheet->qrCode()), std::vector<std::string>{words.join(QLatin1Char(' ')).toStdString()});

    // The words cannot be selected: a drag over them leaves the primary
    // selection as it was.
    QLabel *text = sheet->wordsLabel();
    EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(text->text(), words.join(QLatin1Char(' ')));
    // Only some platforms have a primary selection. It is emptied first, so that words found there
    // later could only come from the drag.
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(QString(), QClipboard::Selection);
    // Drags across almost the full width of the label, which would select text if the label
    // allowed it.
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
    QTest::mouseMove(text, QPoint(text->width() - 2, text->height() / 2));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 2, text->height() / 2));
    EXPECT_TRUE(text->selectedText().isEmpty());
    EXPECT_FALSE(QGuiApplication::clipboard()->text(QClipboard::Selection).contains(words.first()));

    click(inTop(QStringLiteral("seedPrint")));
    ASSERT_TRUE(waitUntil([&] { return printed.size() == 1; }));
    EXPECT_EQ(printed.first(), words.join(QLatin1Char(' ')));
    click(inTop(QStringLiteral("seedCopy")));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), words.join(QLatin1Char(' ')));
    // Clipboard managers that know this hint, such as KDE's, keep the entry out of their history.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    // Copying also closes the sheet, so the words do not stay on screen.
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<SeedPhraseSheet *>() == nullptr; }));
    for (const QString &word : words)
        EXPECT_FALSE(vault_test::LogCapture::text().contains(word)) << word.toStdString();
}

TEST_F(SecuritySettingsTest, NoSeedStoredLogsWithoutASheet)
{
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    const vault_test::LogCapture log;
    tap(page, QStringLiteral("showSeedPhrase"));
    // No identity was saved in this test, so the read fails after the owner agreed. The failure
    // goes to the log and no sheet opens.
    ASSERT_TRUE(waitUntil([] { return vault_test::LogCapture::text().contains(QStringLiteral("[Settings] seed phrase failed: ")); }));
    EXPECT_EQ(window->findChild<SeedPhraseSheet *>(), nullptr);
    // A refused owner check reads nothing at all.
    ownerAnswer = false;
    // Drops the message from the first attempt, which would otherwise match the check below.
    vault_test::LogCapture::text().clear();
    tap(page, QStringLiteral("showSeedPhrase"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(vault_test::LogCapture::text().contains(QStringLiteral("seed phrase")));
}

} // namespace

namespace {

// The PIN page works on the real stores: a PIN of another length takes the
// duress PIN with it, and the Security page reads Off once it is back.
TEST_F(SecuritySettingsTest, APinOfAnotherLengthTurnsTheDuressRowOff)
{
    runSync(SecureStore::instance().savePin(QStringLiteral("1234")));
    runSync(SecureStore::instance().saveDuressPin(QStringLiteral("9876")));
    SettingsSectionScreen *page = openSection(SettingsSection::security);
    ASSERT_TRUE(waitUntil([&] { return valueOf(page, QStringLiteral("duressPin")) == QStringLiteral("On"); }));
    // The PIN pad takes its digits through the keyboard focus, which needs an active window.
    QApplication::setActiveWindow(window.get());
    tap(page, QStringLiteral("changePin"));
    ChangePinScreen *pin = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pin = top()->findChild<ChangePinScreen *>()) && pin->isVisible(); }));
    // Types one PIN and waits until the pad has dealt with it. An assertion that fails in here
    // leaves only the lambda, so the step checks after each call are what stop the test.
    const auto type = [&](const QString &digits) {
        // The page may replace or delete the panel once a PIN is accepted. The QPointer then turns
        // null, which the wait below takes as done.
        QPointer<facetkit::PinPadPanel> pad = pin->panel();
        ASSERT_TRUE(waitUntil([&] { return pad && pad->hasFocus(); }));
        QTest::keyClicks(QApplication::focusWidget(), digits);
        waitUntil([&] { return !pad || !pad->state()->isBusy(); }, 15000);
    };
    type(QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return pin->step() == PinStep::fresh; }));
    // Adds a fifth place to the pad, as the new PIN has five digits and the old one four.
    click(pin->panel()->dots()->plusKey());
    type(QStringLiteral("13579"));
    ASSERT_TRUE(waitUntil([&] { return pin->step() == PinStep::confirm; }));
    type(QStringLiteral("13579"));
    ASSERT_TRUE(waitUntil([&] { return top()->findChild<ChangePinScreen *>() == nullptr; }, 15000));
    // The duress PIN 9876 no longer fits a five-digit PIN and is removed with the change; the page
    // that was open all along has to show that.
    ASSERT_TRUE(waitUntil([&] { return valueOf(page, QStringLiteral("duressPin")) == QStringLiteral("Off"); }));
    EXPECT_FALSE(runSync(SecureStore::instance().hasDuressPin()));
}

} // namespace
