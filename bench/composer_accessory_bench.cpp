// What the row over the composer costs a keystroke. The row's answer is
// worked out on every keystroke and caret move, so a keystroke in a
// 20,000-character message should cost about what it costs in a 20-character
// one: within 1.5x, the decision included, and no row rebuilt while the
// answer stays the same.
//   build/bin/composer_accessory_bench
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/l10n/locale_scope.h"
#include "app/lexcheck/focus_node.h"
#include "app/ui/chat/chat_accessory.h"
#include "app/ui/chat/chat_screen_frame.h"
#include "platform/storage/preferences.h"
#include "platform/ui/text_controller.h"

#include "bench_ratios.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QKeyEvent>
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

    explicit Composer(int length)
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
        QObject::connect(panel->composer()->controller(), &platform::ui::TextController::changed, accessory,
                         &ComposerAccessory::refresh);
        QString text;
        // Lines of a long message, as a person writes them.
        const QString sentence = QStringLiteral("The meeting moves to Thursday, the room stays the same.\n");
        while (text.size() < length)
            text += sentence;
        text.truncate(length);
        panel->setText(text);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        panel->focusComposer();
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Composer> g_short;
std::unique_ptr<Composer> g_long;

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
    const int before = composer.accessory->builds();
    for (auto _ : state) {
        type(field, Qt::Key_A, QStringLiteral("a"));
        type(field, Qt::Key_Backspace, QString());
    }
    state.counters["rows built"] = composer.accessory->builds() - before;
}

void BM_KeystrokeIn20(benchmark::State &state) { keystrokes(state, *g_short); }
void BM_KeystrokeIn20000(benchmark::State &state) { keystrokes(state, *g_long); }

// The row's decision alone, as a caret move asks for it.
void decisions(benchmark::State &state, Composer &composer)
{
    for (auto _ : state)
        composer.accessory->refresh();
}
void BM_DecisionIn20(benchmark::State &state) { decisions(state, *g_short); }
void BM_DecisionIn20000(benchmark::State &state) { decisions(state, *g_long); }

BENCHMARK(BM_KeystrokeIn20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeIn20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionIn20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionIn20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
    corvane::LocaleScope locale(QLocale(QStringLiteral("en")));
    g_short = std::make_unique<Composer>(20);
    g_long = std::make_unique<Composer>(20000);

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
    std::printf("%-58s  %s\n", "the composer holds the focus",
                g_long->panel->focusNode()->hasFocus() ? "yes" : "no");
    const double decision = reporter.timeOf("BM_DecisionIn20");
    if (decision > 0)
        std::printf("%-58s  %.2fx\n", "the decision alone, 20,000 against 20 characters",
                    reporter.timeOf("BM_DecisionIn20000") / decision);
    g_long.reset();
    g_short.reset();
    benchmark::Shutdown();
    return 0;
}
