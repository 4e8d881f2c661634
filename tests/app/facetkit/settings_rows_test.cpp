#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/search_highlight.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"
#include "test_support.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;

TEST(SettingsRowTest, ValueShareTheLineOnlyWithHalfAPixelToSpare)
{
    struct Case {
        qreal title, value, space;
        bool oneLine;
    } cases[] = {
        {100, 50, 162, false},   // exactly title + 12 + value: stacked
        {100, 50, 162.5, true},  // half a pixel left over: one line
        {100, 50, 162.4, false},
        {0, 0, 12.5, true},
        {100, 50, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsValueFitsOneLine(c.title, c.value, c.space), c.oneLine) << c.space;
    EXPECT_EQ(settingsValueTextSpace(300, true, true), 300 - 36 - 32);
    EXPECT_EQ(settingsValueTextSpace(300, false, false), 300);
    EXPECT_EQ(settingsValueTextSpace(50, true, true), 0);
}

TEST(SettingsRowTest, ValueRowStacksInANarrowPane)
{
    SettingsListRowOptions options;
    options.title = QStringLiteral("Relock after");
    options.value = QStringLiteral("5 minutes");
    options.showChevron = true;
    options.leadingIcon = QStringLiteral("info");
    SettingsListRow row(options);
    row.resize(400, row.heightForWidth(400));
    row.show();
    EXPECT_TRUE(row.valueOnOneLine());
    EXPECT_EQ(row.height(), 48);
    // The value is at the end of the line.
    EXPECT_GT(row.secondaryView()->geometry().left(), row.titleView()->geometry().right());
    EXPECT_NEAR(row.secondaryView()->geometry().center().y(), row.titleView()->geometry().center().y(), 1);

    row.resize(180, row.heightForWidth(180));
    EXPECT_FALSE(row.valueOnOneLine());
    EXPECT_GT(row.height(), 48);
    EXPECT_GT(row.secondaryView()->geometry().top(), row.titleView()->geometry().bottom());

    // A long title kept to one line beside its value wraps whole once the
    // value goes under it.
    options.title = QStringLiteral("Automatic backup to the chosen folder");
    SettingsListRow longRow(options);
    longRow.resize(2000, longRow.heightForWidth(2000));
    longRow.show();
    ASSERT_TRUE(longRow.valueOnOneLine());
    const int oneLine = longRow.titleView()->height();
    longRow.resize(220, longRow.heightForWidth(220));
    ASSERT_FALSE(longRow.valueOnOneLine());
    EXPECT_GE(longRow.titleView()->height(), 2 * oneLine);
}

TEST(SettingsRowTest, RightToLeftTitlesStartAtTheRightEdge)
{
    SettingsListRowOptions options;
    options.title = QStringLiteral("abc");
    SettingsListRow row(options);
    row.setLayoutDirection(Qt::RightToLeft);
    row.resize(400, row.heightForWidth(400));
    QWidget *title = row.titleView();
    const QImage image = title->grab().toImage();
    const int y = image.height() / 2;
    // Text pixels near the title's right edge and none in its left half.
    bool rightInk = false;
    for (int x = image.width() - 40; x < image.width(); ++x)
        rightInk = rightInk || image.pixel(x, y) != image.pixel(image.width() / 2, y);
    EXPECT_TRUE(rightInk);
    for (int x = 0; x < image.width() / 2; ++x)
        ASSERT_EQ(image.pixel(x, y), image.pixel(image.width() / 2, y)) << x;
}

TEST(SettingsRowTest, CardCornersShowTheListBackground)
{
    auto *row = new SettingsListRow(SettingsListRowOptions{QStringLiteral("Row")});
    QWidget *section = settingsListSection(QStringLiteral("Caption"), {row});
    section->resize(300, section->sizeHint().height());
    section->show();
    QApplication::processEvents();
    const QImage image = section->grab().toImage();
    const QPoint cardCorner = row->mapTo(section, QPoint(0, 0));
    EXPECT_EQ(image.pixelColor(cardCorner).rgb(), ListColors::background().rgb());
    EXPECT_EQ(image.pixelColor(cardCorner + QPoint(150, 20)).rgb(), ListColors::item().rgb());
    delete section;
}

TEST(SettingsRowTest, UnlimitedSubtitleShowsEverythingAndOnlyTappableRowsReact)
{
    const QString longText = QStringLiteral("A long explanation that needs several lines in a narrow row, "
                                            "more than two of them, so a limit would cut it.");
    SettingsListRowOptions limited;
    limited.title = QStringLiteral("Title");
    limited.subtitle = longText;
    SettingsListRowOptions unlimited = limited;
    unlimited.subtitleMaxLines = std::nullopt;
    SettingsListRow a(limited), b(unlimited);
    EXPECT_GT(b.heightForWidth(240), a.heightForWidth(240));

    int taps = 0;
    SettingsListRowOptions tappable;
    tappable.title = QStringLiteral("Tap");
    tappable.onTap = [&] { ++taps; };
    SettingsListRow withAction(tappable);
    SettingsListRow without(limited);
    withAction.resize(300, 48);
    without.resize(300, 120);
    QTest::mouseClick(&withAction, Qt::LeftButton);
    QTest::mouseClick(&without, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(without.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(without.cursor().shape(), Qt::ArrowCursor);

    // A switch without an action is disabled; with one, a click flips it.
    bool changed = false;
    SettingsSwitch off(false, {});
    SettingsSwitch on(false, [&](bool v) { changed = v; });
    EXPECT_FALSE(off.isEnabled());
    EXPECT_EQ(on.sizeHint().height(), 24);
    on.resize(on.sizeHint());
    QTest::mouseClick(&on, Qt::LeftButton);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(on.value());
}

namespace {

// Rows of ink the view draws below its own height: the part a taller view
// shows that the row's view cut off.
int inkRowsBelow(QWidget *view)
{
    const QSize shown = view->size();
    view->resize(shown.width(), shown.height() + 80);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    view->resize(shown);
    int rows = 0;
    for (int y = shown.height(); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// Rows in the scripts whose letters come from fallback fonts taller than the
// row's own, with marks below the baseline: a value that goes under its
// title in a narrow pane, a switch row whose title wraps at the largest
// scale, and a long subtitle, whole and cut after two lines.
struct ScriptRows {
    const char *name;
    Qt::LayoutDirection direction;
    QString valueTitle, value, switchTitle, subtitle;
};

const ScriptRows kScriptRows[] = {
    {"arabic", Qt::RightToLeft, QStringLiteral("الحماية من تخمين رمز PIN"), QStringLiteral("5 محاولات"),
     QStringLiteral("القبول من جهات الاتصال فقط"),
     QStringLiteral("في تطبيقات المراسلة التي تدعم Corvane يجري كل شيء تلقائيًا: تكتب فقط، وتُختَم الأظرف "
                    "وتُفتَح نيابةً عنك. لا يمكن استعادتها بدون عبارة الاسترداد ونسخة احتياطية.")},
    {"bengali", Qt::LeftToRight, QStringLiteral("পিন অনুমান থেকে সুরক্ষা"), QStringLiteral("৫টি চেষ্টা"),
     QStringLiteral("শুধু পরিচিতিদের থেকে গ্রহণ করুন"),
     QStringLiteral("যেসব মেসেঞ্জারে Corvane সাপোর্ট আছে, সেখানে সবকিছু স্বয়ংক্রিয়: আপনি শুধু লেখেন, খাম "
                    "আপনার হয়ে সিল করা ও খোলা হয়। কিছুই হারায়নি: আপনার সিড ফ্রেজ থেকে কী পুনরুদ্ধার হয়।")},
};

} // namespace

// A settings page: rows in a card, held at a reading width, in a scroll
// area. Each row gets the height its text needs at the largest text scale,
// set after the page shows as the Interface settings do, and the marks below
// the last line of every text stay inside the row.
TEST(SettingsRowTest, RowsOfAScrollingPageCoverTheirTextInOtherScriptsAtEveryScale)
{
    const QString shots = qEnvironmentVariable("CORVANE_SHOTS");
    for (const ScriptRows &script : kScriptRows) {
        QWidget window;
        window.setLayoutDirection(script.direction);
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        QList<SettingsListRow *> rows;
        SettingsListRowOptions valueRow;
        valueRow.title = script.valueTitle;
        valueRow.value = script.value;
        valueRow.leadingIcon = QStringLiteral("info");
        valueRow.showChevron = true;
        SettingsListRowOptions switchRow;
        switchRow.title = script.switchTitle;
        switchRow.leadingIcon = QStringLiteral("info");
        SettingsListRowOptions whole;
        whole.title = script.switchTitle;
        whole.subtitle = script.subtitle;
        whole.subtitleMaxLines = std::nullopt;
        SettingsListRowOptions cut = whole;
        cut.subtitleMaxLines = 2;
        QList<QWidget *> cardRows;
        for (int copy = 0; copy < 3; ++copy) {
            switchRow.trailing = new SettingsSwitch(true, [](bool) {});
            for (const SettingsListRowOptions &options : {valueRow, switchRow, whole, cut}) {
                rows.append(new SettingsListRow(options));
                cardRows.append(rows.last());
            }
        }
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(settingsListSection(QStringLiteral("Section"), cardRows));
        layout->addStretch(1);
        scroll->setWidget(new ContentWidthLimiter(column, 640));
        scroll->resize(420, 400);
        window.resize(scroll->size());
        window.show();
        QApplication::processEvents();
        for (const qreal scale : {1.0, 1.4}) {
            platform::ui::TextScale::setFactor(&window, scale);
            for (int turn = 0; turn < 3; ++turn)
                QApplication::processEvents();
            for (int i = 0; i < rows.size(); ++i) {
                SettingsListRow *row = rows[i];
                const std::string where = std::string(script.name) + " x" + std::to_string(scale) + " row " +
                                          std::to_string(i);
                EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << where;
                for (QWidget *view : {row->titleView(), row->secondaryView()}) {
                    if (!view)
                        continue;
                    EXPECT_TRUE(row->rect().contains(view->geometry())) << where;
                    EXPECT_EQ(inkRowsBelow(view), 0) << where;
                }
            }
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                scroll->widget()->grab().save(
                    QStringLiteral("%1/settings-rows-%2-%3.png").arg(shots, QString::fromLatin1(script.name)).arg(scale));
            }
        }
    }
}

TEST(SearchHighlightTest, MarksEveryOccurrenceOfTheQueryInTheTextItself)
{
    using Spans = QList<HighlightSpan>;
    struct Case {
        const char *text;
        const char *query;
        Spans spans;
    } cases[] = {
        {"Banana", "an", {{0, 1, false}, {1, 2, true}, {3, 2, true}, {5, 1, false}}},
        {"Banana", "   ", {{0, 6, false}}},
        {"Banana", "", {{0, 6, false}}},
        {"Banana", "  nan ", {{0, 2, false}, {2, 3, true}, {5, 1, false}}},
        {"BANANA", "banana", {{0, 6, true}}},
        {"aaa", "aa", {{0, 2, true}, {2, 1, false}}}, // never overlapping
        {"<b>Bob</b>", "b", {{0, 1, false}, {1, 1, true}, {2, 1, false}, {3, 1, true}, {4, 1, false},
                             {5, 1, true}, {6, 2, false}, {8, 1, true}, {9, 1, false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(highlightSpans(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.spans) << c.text;

    // A letter whose lower case is longer must not shift the marks.
    const QString bank = QStringLiteral("\u0130stanbul Bank");
    EXPECT_EQ(highlightSpans(bank, QStringLiteral("bank")), (Spans{{0, 9, false}, {9, 4, true}}));
    EXPECT_EQ(bank.mid(9, 4), QStringLiteral("Bank"));

    // The view shows the name as typed: no markup is read from it.
    HighlightedText view(QStringLiteral("<b>Bob</b>"), QStringLiteral("bob"), TextStyle{QFont(), Qt::black});
    EXPECT_EQ(view.text(), QStringLiteral("<b>Bob</b>"));
    EXPECT_EQ(view.spans().size(), 3);

    // Right to left, the text starts at the right edge.
    HighlightedText rtl(QStringLiteral("abc"), QStringLiteral("abc"), TextStyle{QFont(), Qt::black});
    rtl.setLayoutDirection(Qt::RightToLeft);
    rtl.resize(300, 30);
    const QImage image = rtl.grab().toImage();
    const QRgb background = image.pixel(150, 15);
    EXPECT_NE(image.pixel(297, 15), background); // the marked text
    EXPECT_EQ(image.pixel(3, 15), background);
}

// The slider is the kit's: its thumb is an accent disc where the value
// stands (not the style's grey handle), and a press on the track moves the
// value to the step under the pointer, mirrored right to left.
TEST(TextScaleSheetTest, TheSliderIsDrawnInTheAccentAndFollowsThePointer)
{
    QList<double> changes;
    TextScaleSheetOptions options;
    options.title = QStringLiteral("Text size");
    options.value = 1.0;
    options.onChanged = [&](double v) { changes.append(v); };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        TextScaleSheetBody body(options);
        body.setLayoutDirection(direction);
        body.resize(420, body.sizeHint().height());
        body.show();
        QApplication::processEvents();
        QAbstractSlider *slider = body.slider();
        const QImage image = slider->grab().toImage();
        const QColor accent = st::scaleSlider().accent.color();
        const qreal halo = st::scaleSlider().thumbHalo;
        const qreal part = 2.0 / 10;
        const qreal x = halo / 2 + (direction == Qt::RightToLeft ? 1 - part : part) * (slider->width() - halo);
        const QColor thumb = image.pixelColor(qRound(x), slider->height() / 2 - 6);
        EXPECT_LT(std::abs(thumb.red() - accent.red()) + std::abs(thumb.green() - accent.green()) +
                      std::abs(thumb.blue() - accent.blue()),
                  30)
            << thumb.name().toStdString();
        const qreal end = direction == Qt::RightToLeft ? halo / 2 : slider->width() - halo / 2;
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(qRound(end), slider->height() / 2));
        EXPECT_EQ(slider->value(), 10);
        EXPECT_EQ(changes.last(), 1.4);
    }
}

TEST(TextScaleSheetTest, StepsStartFromTheHeldValueAndLandOnTwoDecimals)
{
    struct Case {
        double value;
        int steps;
        double expected;
    } cases[] = {{1.4, +1, 1.4}, {0.9, -1, 0.9}, {1.1, +1, 1.15}, {1.0, -1, 0.95}, {2.0, -1, 1.4}, {0.5, +1, 0.9}};
    for (const Case &c : cases)
        EXPECT_EQ(textScaleStep(c.value, c.steps), c.expected) << c.value; // exactly, no float drift

    QList<double> changes;
    TextScaleSheetOptions options;
    options.title = QStringLiteral("Text size");
    options.value = 1.1;
    options.onChanged = [&](double v) { changes.append(v); };
    TextScaleSheetBody body(options);
    EXPECT_EQ(body.valueLabel()->text(), QStringLiteral("x1.10"));
    EXPECT_EQ(body.slider()->value(), 4);
    EXPECT_EQ(body.switchButton(), nullptr); // no switch row without a label and an action
    QTest::mouseClick(body.stepUpButton(), Qt::LeftButton);
    QTest::mouseClick(body.stepDownButton(), Qt::LeftButton);
    EXPECT_EQ(changes, (QList<double>{1.15, 1.05}));
    body.setValue(1.15);
    EXPECT_EQ(body.valueLabel()->text(), QStringLiteral("x1.15"));
    body.slider()->setValue(10);
    EXPECT_EQ(changes.last(), 1.4);

    options.switchLabel = QStringLiteral("Only in chats");
    EXPECT_EQ(TextScaleSheetBody(options).switchButton(), nullptr);
    options.onSwitchChanged = [](bool) {};
    EXPECT_NE(TextScaleSheetBody(options).switchButton(), nullptr);
}
