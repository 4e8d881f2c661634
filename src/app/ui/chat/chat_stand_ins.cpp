/*
 * Builds a fixed column in the constructor: a title, the address taken from the keys, and a button
 * that runs the given callback.
 */
#include "app/ui/chat/chat_stand_ins.h"

#include "app/facetkit/buttons.h"
#include "app/generated/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvane::standin {

ProfileScreen::ProfileScreen(IdentityKeys keys, bool, bool, std::function<void()> onSendMessage, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileScreen"));
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(l10n.myProfile());
    title->setTextFormat(Qt::PlainText);
    // Only the address text is kept in the label; the keys are a parameter and are gone when the
    // constructor ends.
    auto *address = new QLabel(keys.address());
    address->setObjectName(QStringLiteral("profileAddress"));
    address->setTextFormat(Qt::PlainText);
    // Wrapping and mouse selection let a long address be read whole and copied.
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *send = new facetkit::PrimaryButton(l10n.sendMessageTooltip());
    send->setObjectName(QStringLiteral("profileSendMessage"));
    send->setAction(std::move(onSendMessage));
    column->addWidget(title);
    column->addWidget(address);
    column->addWidget(send);
}

} // namespace corvane::standin
