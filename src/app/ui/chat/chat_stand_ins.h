#pragma once

// Stand-in until the real one lands: the profile card shown for Notes. Kept
// in a namespace of its own so the real one can land beside it.

#include "app/crypto/identity_keys.h"

#include <QWidget>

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

} // namespace corvane::standin
