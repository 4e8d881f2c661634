#pragma once

// Flows of other screens that the settings start and that this build does
// not have yet. Each has the name and arguments of the real one, in a
// namespace of its own so the real one can land beside it; settingsCalls()
// is the one place that chooses between them.

#include "app/crypto/identity_keys.h"

#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane::stand_in {

// Stand-in until the real one lands: logs that printing is missing.
QCoro::Task<void> printSeedPhrase(QWidget *context, QStringList words);
// Stand-in until the real one lands: logs that the deletion is missing.
QCoro::Task<void> confirmDeleteAccount(QWidget *context);
// Stand-in until the real one lands: the menu with its Contacts entry.
QCoro::Task<void> showShellOverflowMenu(QWidget *context, std::function<void()> openContacts);

// Stand-ins until the real ones land: the own address as plain text.
class ProfileDetailsContent : public QWidget {
    Q_OBJECT
public:
    ProfileDetailsContent(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                          QWidget *parent = nullptr);
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    ProfileScreen(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                  QWidget *parent = nullptr);
};

// Stand-in until the real one lands: says that the data screen is missing.
class DataScreen : public QWidget {
    Q_OBJECT
public:
    explicit DataScreen(QWidget *parent = nullptr);
};

} // namespace corvane::stand_in
