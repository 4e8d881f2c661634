#pragma once

// Stand-ins until the real ones land: the profile card shown for Notes and
// the keyboard-fixer offer after a layout conversion. Kept in a namespace
// of their own so the real ones can land beside them.

#include "app/crypto/identity_keys.h"

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane::standin {

// Stand-in until the real one lands: the own profile card with its
// send-message action.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    ProfileScreen(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                  QWidget *parent = nullptr);
};

// Stand-in until the real one lands: offers nothing.
class RetyvoPromo {
public:
    static QCoro::Task<void> maybeOfferAfterConversion(QWidget *context);
};

} // namespace corvane::standin
