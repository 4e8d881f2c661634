#include "facetkit/buttons.h"
#include "test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorosignal.h>

using namespace facetkit;
using testing_support::waitUntil;

namespace {

// Lets a test decide when an action's operation ends, and how.
class Gate : public QObject {
    Q_OBJECT
public:
    void open(bool fail = false)
    {
        m_fail = fail;
        Q_EMIT opened();
    }
    bool fails() const { return m_fail; }

Q_SIGNALS:
    void opened();

private:
    bool m_fail = false;
};

QCoro::Task<void> waitFor(Gate *gate)
{
    co_await qCoro(gate, &Gate::opened);
    if (gate->fails())
        throw std::runtime_error("action failed");
}

template <typename Button>
void pressWhileBusy()
{
    Button button(QStringLiteral("Save"));
    button.resize(300, 48);
    button.show();
    Gate gate;
    int calls = 0;
    button.setAsyncAction([&]() -> QCoro::Task<void> {
        ++calls;
        return waitFor(&gate);
    });
    EXPECT_TRUE(button.isEnabled());

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(button.isBusy());
    EXPECT_TRUE(button.showsSpinner());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.label(), QStringLiteral("Save")); // the label stays beside the spinner
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);

    gate.open();
    EXPECT_TRUE(waitUntil([&] { return !button.isBusy(); }));
    EXPECT_TRUE(button.isEnabled());

    // A failing operation ends the busy state too; the failure stays with it.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isBusy());
    gate.open(true);
    EXPECT_TRUE(waitUntil([&] { return !button.isBusy(); }));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(calls, 2);
}

} // namespace

TEST(ButtonsTest, PrimaryShowsASpinnerAndTakesNoPressesWhileItsTaskRuns)
{
    pressWhileBusy<PrimaryButton>();
}

TEST(ButtonsTest, SecondaryShowsASpinnerAndTakesNoPressesWhileItsTaskRuns)
{
    pressWhileBusy<SecondaryButton>();
}

TEST(ButtonsTest, PlainActionsAndMissingActions)
{
    PrimaryButton button(QStringLiteral("Go"));
    EXPECT_FALSE(button.isEnabled()); // no action
    int calls = 0;
    button.setAction([&] { ++calls; });
    EXPECT_TRUE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(button.isBusy());
    EXPECT_TRUE(button.isEnabled());
    button.clearAction();
    EXPECT_FALSE(button.isEnabled());
}

TEST(ButtonsTest, ACustomChildShowsNoSpinnerButDisablesWhileBusy)
{
    PrimaryButton button;
    button.setChild(new QLabel(QStringLiteral("custom")));
    Gate gate;
    button.setAsyncAction([&] { return waitFor(&gate); });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isBusy());
    EXPECT_FALSE(button.showsSpinner());
    EXPECT_FALSE(button.isEnabled());
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return button.isEnabled(); }));
}

TEST(ButtonsTest, IconPositionTextForm)
{
    EXPECT_EQ(toString(PrimaryButtonIconPosition::left), QStringLiteral("PrimaryButtonIconPosition.left"));
    EXPECT_EQ(toString(PrimaryButtonIconPosition::right), QStringLiteral("PrimaryButtonIconPosition.right"));
}

TEST(ButtonsTest, BusyButtonDrawsDifferentlyFromIdle)
{
    PrimaryButton button(QStringLiteral("Save"));
    button.resize(300, 48);
    Gate gate;
    button.setAsyncAction([&] { return waitFor(&gate); });
    const QImage idle = button.grab().toImage();
    QTest::mouseClick(&button, Qt::LeftButton);
    const QImage busy = button.grab().toImage();
    EXPECT_NE(idle, busy);
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return !button.isBusy(); }));
}

#include "buttons_test.moc"
