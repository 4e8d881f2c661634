// What the row over the composer costs a keystroke. The row's answer is
// worked out on every keystroke and caret move, so a keystroke in a
// 20,000-character message should cost about what it costs in a 20-character
// one: within 1.5x, the decision included, and no row rebuilt while the
// answer stays the same. The composers are wired as the chat screen wires
// them and were spell-checked: the line typed in holds a misspelt word, so
// every keystroke takes its underline away and the undoing one brings it
// back. A third composer has the misspelt word on its first line instead:
// the price of an underline on another line than the caret's.
//   build/bin/composer_accessory_bench
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/l10n/locale_scope.h"
#include "app/lexcheck/focus_node.h"
#include "app/lexcheck/spell_composer_engine.h"
#include "app/ui/chat/composer/chat_accessory.h"
#include "app/ui/chat/conversation/chat_screen_frame.h"
#include "app/ui/shell/flow_wiring.h"
#include "platform/channels/method_channel.h"
#include "platform/ui/spell_check_highlighter.h"
#include "platform/storage/preferences.h"
#include "platform/ui/text_controller.h"

#include "bench_ratios.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using corvane::ChatComposerPanel;
using corvane::ComposerAccessory;

// A composer with its row's area, as the chat screen holds them.
struct Composer {
    QWidget window;
    ChatComposerPanel *panel;
    corvane::ChatMessageArea *area;
    ComposerAccessory *accessory;

    enum class Slip { onTheTypedLine, onTheFirstLine };

    Composer(int length, Slip slip)
    {
        window.resize(600, 700);
        area = new corvane::ChatMessageArea(corvane::st::chatFrame(), &window);
        area->setGeometry(0, 0, 600, 500);
        panel = new ChatComposerPanel(&window);
        panel->setGeometry(0, 500, 600, 200);
        corvane::ComposerAccessoryHost host;
        host.context = &window;
        host.composer = panel;
        host.area = area;
        accessory = new ComposerAccessory(host, &window);
        QObject::connect(panel, &ChatComposerPanel::composerChanged, accessory, &ComposerAccessory::refresh);
        QObject::connect(panel->composer()->controller(), &platform::ui::TextController::changed, accessory,
                         &ComposerAccessory::refresh);
        // Lines of a long message, as a person writes them, with one slip;
        // the caret ends the last line.
        const QString sentence = QStringLiteral("The meeting moves to Thursday, the room stays the same.\n");
        const QString typed = QStringLiteral("The meting moves to");
        QString text;
        if (slip == Slip::onTheTypedLine) {
            while (text.size() < length)
                text += sentence;
            text.truncate(qMax(0, length - int(typed.size()) - 1));
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + typed + QLatin1Char(' ');
        } else {
            text = QStringLiteral("The meting moves to Thursday, the room stays the same.\n");
            while (text.size() < length)
                text += sentence;
        }
        text.truncate(length);
        panel->setText(text);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        panel->focusComposer();
        // Both the field's underlines and the spelling engine have the
        // checker's answer before typing starts.
        auto *highlighter = platform::ui::SpellCheckHighlighter::of(panel->composer()->field());
        QElapsedTimer waited;
        waited.start();
        while ((!highlighter->resultsAreCurrent() || panel->spell()->spans().isEmpty()) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        underlined = highlighter->resultsAreCurrent() && !highlighter->results().isEmpty()
                     && !panel->spell()->spans().isEmpty();
    }

    bool underlined = false;
    bool focused = false;
};

// The checker behind the spelling channel: "meting" is the one slip.
void answerSpellChecks()
{
    platform::MethodChannel(QStringLiteral("lexcheck/spell_check"), platform::Side::host)
        .setMethodCallHandler([](platform::MethodCall call) -> QCoro::Task<QVariant> {
            const QString text = call.arguments.toMap().value(QStringLiteral("text")).toString();
            QVariantList spans;
            const QString slip = QStringLiteral("meting");
            for (qsizetype at = text.indexOf(slip); at >= 0; at = text.indexOf(slip, at + 1))
                spans.append(QVariantMap{{QStringLiteral("start"), at},
                                         {QStringLiteral("end"), at + slip.size()},
                                         {QStringLiteral("suggestions"), QStringList{QStringLiteral("meeting")}}});
            co_return spans;
        });
}

std::unique_ptr<Composer> g_short;
std::unique_ptr<Composer> g_long;
std::unique_ptr<Composer> g_longFar;

void type(QWidget *field, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// One typed letter and its deletion: two keystrokes, each followed by the
// row's decision.
void keystrokes(benchmark::State &state, Composer &composer)
{
    QPlainTextEdit *field = composer.panel->composer()->field();
    // The window typed in is the active one, its composer focused.
    composer.window.activateWindow();
    QApplication::setActiveWindow(&composer.window);
    composer.panel->focusComposer();
    composer.focused = composer.panel->focusNode()->hasFocus();
    const int before = composer.accessory->builds();
    for (auto _ : state) {
        type(field, Qt::Key_A, QStringLiteral("a"));
        type(field, Qt::Key_Backspace, QString());
    }
    state.counters["rows built"] = composer.accessory->builds() - before;
}

void BM_KeystrokeIn20(benchmark::State &state) { keystrokes(state, *g_short); }
void BM_KeystrokeIn20000(benchmark::State &state) { keystrokes(state, *g_long); }
void BM_KeystrokeIn20000SlipOnFirstLine(benchmark::State &state) { keystrokes(state, *g_longFar); }

// The row's decision alone, as a caret move asks for it.
void decisions(benchmark::State &state, Composer &composer)
{
    composer.window.activateWindow();
    QApplication::setActiveWindow(&composer.window);
    composer.panel->focusComposer();
    for (auto _ : state)
        composer.accessory->refresh();
}
void BM_DecisionIn20(benchmark::State &state) { decisions(state, *g_short); }
void BM_DecisionIn20000(benchmark::State &state) { decisions(state, *g_long); }

BENCHMARK(BM_KeystrokeIn20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeIn20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeIn20000SlipOnFirstLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionIn20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionIn20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    corvane::installFeatureFlows();
    QTemporaryDir dir;
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
    corvane::LocaleScope locale(QLocale(QStringLiteral("en")));
    answerSpellChecks();
    g_short = std::make_unique<Composer>(20, Composer::Slip::onTheTypedLine);
    g_long = std::make_unique<Composer>(20000, Composer::Slip::onTheTypedLine);
    g_longFar = std::make_unique<Composer>(20000, Composer::Slip::onTheFirstLine);

    benchmark::Initialize(&argc, argv);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    std::printf("%-58s  %.1f us\n", "keystroke in 20 characters", reporter.timeOf("BM_KeystrokeIn20") * 1e6 / 2);
    std::printf("%-58s  %.1f us\n", "keystroke in 20,000 characters",
                reporter.timeOf("BM_KeystrokeIn20000") * 1e6 / 2);
    const double small = reporter.timeOf("BM_KeystrokeIn20");
    if (small > 0)
        std::printf("%-58s  %.2fx (target 1.5x at most)\n", "20,000 against 20 characters",
                    reporter.timeOf("BM_KeystrokeIn20000") / small);
    const double longer = reporter.timeOf("BM_KeystrokeIn20000");
    if (longer > 0)
        std::printf("%-58s  %.1f us, %.2fx\n", "  the slip on the first line instead",
                    reporter.timeOf("BM_KeystrokeIn20000SlipOnFirstLine") * 1e6 / 2,
                    reporter.timeOf("BM_KeystrokeIn20000SlipOnFirstLine") / longer);
    std::printf("%-58s  %s\n", "every composer held the focus while typed in",
                g_short->focused && g_long->focused && g_longFar->focused ? "yes" : "no");
    std::printf("%-58s  %s\n", "every composer was checked and underlined",
                g_short->underlined && g_long->underlined && g_longFar->underlined ? "yes" : "no");
    const double decision = reporter.timeOf("BM_DecisionIn20");
    if (decision > 0)
        std::printf("%-58s  %.2fx\n", "the decision alone, 20,000 against 20 characters",
                    reporter.timeOf("BM_DecisionIn20000") / decision);
    g_longFar.reset();
    g_long.reset();
    g_short.reset();
    benchmark::Shutdown();
    return 0;
}
