#pragma once

#include "app/lexcheck/spell_composer_engine.h"
#include "platform/channels/method_channel.h"
#include "test_support.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

#include <memory>
#include <optional>
#include <vector>

namespace spell_testing {

// The spell-check plug-in as the tests want it: each request waits until the
// test answers it (in any order), or is answered at once by `autoReply`.
struct FakeSpellHost {
    struct Request {
        QString text;
        QString language;
        std::optional<QVariant> reply;
    };
    std::vector<std::shared_ptr<Request>> requests;
    std::function<std::optional<QVariant>(const QString &text)> autoReply;

    FakeSpellHost()
    {
        platform::Messenger::instance().setHandler(
            platform::Side::host, QStringLiteral("lexcheck/spell_check"),
            [this](platform::MethodCall call) -> QCoro::Task<QVariant> {
                auto request = std::make_shared<Request>();
                const QVariantMap arguments = call.arguments.toMap();
                request->text = arguments.value(QStringLiteral("text")).toString();
                request->language = arguments.value(QStringLiteral("language")).toString();
                if (autoReply)
                    request->reply = autoReply(request->text);
                requests.push_back(request);
                while (!request->reply) {
                    QTimer tick;
                    tick.setSingleShot(true);
                    tick.start(1);
                    co_await tick;
                }
                co_return *request->reply;
            });
    }
    ~FakeSpellHost()
    {
        // Unanswered calls end, so that nothing waits on after the test.
        for (const auto &request : requests) {
            if (!request->reply)
                request->reply = QVariantList{};
        }
        platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("lexcheck/spell_check"), {});
    }

    // Every occurrence of the word `misspelt` in `text`, with `suggestions`.
    static QVariantList spansOf(const QString &text, const QString &misspelt, const QStringList &suggestions)
    {
        QVariantList list;
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(misspelt)),
                                      QRegularExpression::CaseInsensitiveOption);
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            list.append(QVariantMap{{QStringLiteral("start"), match.capturedStart()},
                                    {QStringLiteral("end"), match.capturedEnd()},
                                    {QStringLiteral("suggestions"), suggestions}});
        }
        return list;
    }
};

// A shown field that has the keyboard focus.
inline void focusField(QWidget *field)
{
    field->show();
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    testing_support::waitUntil([field] { return field->hasFocus(); }, 2000);
}

// What the composer host does: the field's keys go to the engine first.
class ComposerKeyHook : public QObject {
public:
    ComposerKeyHook(QWidget *field, lexcheck::SpellComposerEngine *engine) : QObject(field), m_engine(engine)
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && m_engine->handleComposerKey(static_cast<QKeyEvent *>(event));
    }

private:
    lexcheck::SpellComposerEngine *m_engine;
};

} // namespace spell_testing
