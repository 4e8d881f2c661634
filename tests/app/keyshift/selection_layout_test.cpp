// Converting a field's selection to the layout that was meant, the toggle
// back, and the input-source switch that follows.
#include "app/keyshift/selection_layout.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/ui/text_controller.h"
#include "test_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace keyshift;
using platform::ui::TextSelection;
using platform::ui::TextValue;
using testing_support::waitUntil;

namespace {

// A global, because a Qt message handler is a plain function pointer and cannot carry the fixture
// along. SetUp empties it, so a test sees only its own messages.
QStringList g_log;
// The message type is ignored, so a debug line counts as much as a warning when a test expects an
// empty log or exactly one entry.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

// Runs the conversion on a real QLineEdit while the fixture itself plays the host side of the
// input-source channel. Texts are checked right after the call, but switches arrive later through
// the event loop, so they are awaited.
class SelectionLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The toggle memory outlives a single controller, so a conversion from an earlier test
        // would otherwise turn the first press here into a toggle back.
        resetSelectionLayoutMemory();
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(captureLog);
        // By default each switch succeeds without a reply of interest; a test that wants a failure
        // installs another answer over this one.
        answerSelect([](const QString &) {});
    }

    void TearDown() override
    {
        // Let every started switch finish before the channel goes away.
        testing_support::pumpEvents(10);
        // Restored only after the events were pumped, so that a late message of a switch still
        // lands in g_log.
        qInstallMessageHandler(m_previousHandler);
        // The installed handler captures this, so it has to be gone before the fixture is
        // destroyed.
        channel().setMethodCallHandler({});
        resetSelectionLayoutMemory();
    }

    // Returns a new object on each call. A handler set through such a temporary still receives
    // later calls, so it belongs to the channel name and not to the object.
    static platform::MethodChannel channel()
    {
        return platform::MethodChannel(QStringLiteral("keyshift/input_source"), platform::Side::host);
    }

    // The host side of the channel: records every "select" and answers with `reply`.
    void answerSelect(std::function<void(const QString &)> reply)
    {
        channel().setMethodCallHandler([this, reply](platform::MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method != QLatin1String("select"))
                platform::notImplemented(call);
            const QString lang = call.arguments.toMap().value(QStringLiteral("lang")).toString();
            // Recorded before reply runs, so a reply that throws still leaves its language in the
            // list.
            m_selected << lang;
            reply(lang);
            co_return {};
        });
    }

    std::optional<KeyboardLayoutConversion> convert(const QString &text, TextSelection selection)
    {
        // QLineEdit::setText also drops the selection and the undo history, so nothing of a
        // previous conversion in the same test remains in the field.
        m_field.setText(QString());
        m_controller.setValue({text, selection});
        return convertSelectionLayout(m_controller);
    }

    QLineEdit m_field;
    // Takes the address of m_field, which must therefore stay declared above it: members are built
    // in declaration order and destroyed in reverse.
    platform::ui::TextController m_controller{&m_field};
    QStringList m_selected;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(SelectionLayout, ConvertsTheWholeTextAroundACaretAndSwitchesTheInputSource)
{
    // With a collapsed selection the whole text is converted, and the caret goes to its end: from
    // 2 to 6, the length of the new text.
    const auto conversion = convert(QStringLiteral("ghbdtn"), TextSelection::collapsed(2));
    ASSERT_TRUE(conversion.has_value());
    EXPECT_EQ(conversion->text, QStringLiteral("привет"));
    EXPECT_EQ(conversion->from, &englishUsLayout());
    EXPECT_EQ(conversion->to, &russianMacLayout());
    EXPECT_EQ(m_controller.value(), (TextValue{QStringLiteral("привет"), TextSelection::collapsed(6)}));
    // The host is told the language "ru", not the layout id "ru-mac".
    EXPECT_TRUE(waitUntil([&] { return m_selected == QStringList{QStringLiteral("ru")}; }));
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join('\n').toStdString();
}

TEST_F(SelectionLayout, ConvertsOnlyTheSelectionAndTogglesItBack)
{
    // The same six characters, selected forwards and backwards. Both must end as 3 to 9, so the
    // direction of the selection is not kept.
    for (const TextSelection selection : {TextSelection::range(3, 9), TextSelection::range(9, 3)}) {
        SCOPED_TRACE(selection.base);
        // The second round has to go through detection again instead of finding the pair that the
        // first one remembered.
        resetSelectionLayoutMemory();
        m_selected.clear();
        ASSERT_TRUE(convert(QStringLiteral("ok ghbdtn"), selection).has_value());
        EXPECT_EQ(m_controller.value(), (TextValue{QStringLiteral("ok привет"), TextSelection::range(3, 9)}));

        // The same press on the converted text takes it back, without detecting.
        const auto back = convertSelectionLayout(m_controller);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->from, &russianMacLayout());
        EXPECT_EQ(back->to, &englishUsLayout());
        EXPECT_EQ(m_controller.value(), (TextValue{QStringLiteral("ok ghbdtn"), TextSelection::range(3, 9)}));
        EXPECT_TRUE(waitUntil([&] { return m_selected == QStringList{QStringLiteral("ru"), QStringLiteral("en")}; }));
    }
}

TEST_F(SelectionLayout, TheToggleMemoryIsSharedAndCoversWhatDetectionCannotSee)
{
    // "?" is Shift with key 47 on the English layout, and the same key press gives "," on the
    // Russian PC layout.
    const auto first = convert(QStringLiteral("?"), TextSelection::collapsed(1));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->to, &russianPcLayout());
    EXPECT_EQ(m_controller.text(), QStringLiteral(","));

    // Nothing to convert leaves the field and the memory as they were.
    EXPECT_FALSE(convert(QString(), TextSelection::collapsed(0)).has_value());
    EXPECT_FALSE(convert(QStringLiteral("2024"), TextSelection::collapsed(0)).has_value());
    EXPECT_EQ(m_controller.value(), (TextValue{QStringLiteral("2024"), TextSelection::collapsed(0)}));

    // A lone "," selected anywhere goes back to "?", although detection finds nothing in it.
    QLineEdit other;
    platform::ui::TextController otherController(&other);
    // A different widget with its own controller, so the toggle can only succeed if the memory is
    // shared between fields.
    otherController.setValue({QStringLiteral("x , y"), TextSelection::range(2, 3)});
    const auto back = convertSelectionLayout(otherController);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->from, &russianPcLayout());
    EXPECT_EQ(back->to, &englishUsLayout());
    EXPECT_EQ(otherController.value(), (TextValue{QStringLiteral("x ? y"), TextSelection::range(2, 3)}));
    // Exactly two entries: the two refused conversions in between asked for no switch.
    EXPECT_TRUE(waitUntil([&] { return m_selected == QStringList{QStringLiteral("ru"), QStringLiteral("en")}; }));
}

TEST_F(SelectionLayout, AFailedSwitchIsOnlyLogged)
{
    // Two ways to fail: no handler on the channel at all, and a handler that throws a
    // PlatformException.
    for (const bool pluginMissing : {true, false}) {
        SCOPED_TRACE(pluginMissing ? "no plug-in" : "an error reply");
        resetSelectionLayoutMemory();
        // A message left from the first round would end the wait below at once.
        g_log.clear();
        if (pluginMissing) {
            channel().setMethodCallHandler({});
        } else {
            answerSelect([](const QString &lang) {
                throw platform::PlatformException(QStringLiteral("bad_lang"),
                                                  QStringLiteral("Expected 2-3 letter lang code, got '%1'").arg(lang));
            });
        }
        // The text is converted and a result returned although the switch fails later.
        ASSERT_TRUE(convert(QStringLiteral("ghbdtn"), TextSelection::collapsed(0)).has_value());
        EXPECT_EQ(m_controller.text(), QStringLiteral("привет"));
        ASSERT_TRUE(waitUntil([] { return !g_log.isEmpty(); }));
        // Goes on pumping after the first message, so that a second one for the same failure would
        // show up in the size check.
        testing_support::pumpEvents(20);
        ASSERT_EQ(g_log.size(), 1);
        EXPECT_TRUE(g_log.first().startsWith(QStringLiteral("[KeyboardInputSource] select(ru) failed: ")))
            << g_log.first().toStdString();
        EXPECT_TRUE(g_log.first().contains(pluginMissing ? QStringLiteral("No implementation found")
                                                         : QStringLiteral("got 'ru'")))
            << g_log.first().toStdString();
    }
}

TEST_F(SelectionLayout, APlainTextFieldTakesTheConversionBackWithOneUndo)
{
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("ok ghbdtn, vbh"));
    edit.show();
    QTextCursor cursor = edit.textCursor();
    // The first setPosition moves anchor and position to 3; the second, with KeepAnchor, moves
    // only the position to 9. That selects "ghbdtn" and leaves "vbh" outside.
    cursor.setPosition(3);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    platform::ui::TextController controller(&edit);

    ASSERT_TRUE(convertSelectionLayout(controller).has_value());
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ok привет, vbh"));
    EXPECT_EQ(edit.textCursor().anchor(), 3);
    EXPECT_EQ(edit.textCursor().position(), 9);

    // A single Ctrl+Z must restore the text, so the replacement has to reach the document as one
    // undo step, not as a removal and an insertion.
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ok ghbdtn, vbh"));
}

} // namespace
