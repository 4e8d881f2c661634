#pragma once

#include "app/crypto/identity_keys.h"
#include "app/ui/settings/settings_rules.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/shell_tabs.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace facetkit {
class PaneDragDivider;
}

namespace corvane {

class SettingsSectionScreen;

// The Settings tab: the master list (the own profile, the six sections and
// "Our apps") and, from 600 px on, the chosen item beside it. In one pane a
// section opens as a page of its own and the profile as a sheet. The choice
// is kept across layout changes and tab switches (the shell keeps the
// screen), not across starts.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(IdentityKeys keys, std::function<void()> onSendMessage, std::function<void()> onOpenContacts,
                   std::function<void(const QString &address)> onOpenChat, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    SettingsSection selectedSection() const { return m_section; }
    bool profileSelected() const { return m_profileSelected; }
    int dataBadgeCount() const { return m_badgeCount; }
    bool lastBackupFailed() const { return m_backupFailed; }
    bool showDataTab() const { return m_showDataTab; }

    bool twoPane() const;
    // The right pane's content: a section, or the profile column; null in
    // one pane before anything was shown beside the list.
    QWidget *detail() const { return m_detailContent; }
    SettingsSectionScreen *paneSection() const;
    QWidget *masterList() const;

    void openSection(SettingsSection section);
    void openProfile();
    // Reads the badge's three values again; only the newest read is applied.
    QCoro::Task<void> refreshDataBadge();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void rebuildListBar();
    void rebuildMaster();
    void rebuildDetail(bool force = false);
    QWidget *buildMasterList();
    QWidget *buildProfilePane();
    QCoro::Task<void> showProfileSheet();
    void refreshBadgeLater();

    IdentityKeys m_keys;
    std::function<void()> m_onSendMessage;
    std::function<void()> m_onOpenContacts;
    std::function<void(const QString &)> m_onOpenChat;

    // What the screen shows: the choice, and the Data badge.
    SettingsSection m_section = SettingsSection::interface;
    bool m_profileSelected = false;
    int m_badgeCount = 0;
    bool m_backupFailed = false;
    bool m_showDataTab = true;

    LatestTicket m_badgeTicket;
    std::optional<bool> m_lastWide;
    QWidget *m_left = nullptr;
    QVBoxLayout *m_leftLayout = nullptr;
    QWidget *m_listBar = nullptr;
    QScrollArea *m_masterScroll = nullptr;
    facetkit::PaneDragDivider *m_divider = nullptr;
    QWidget *m_detail = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detailContent;
    QString m_detailKey;
};

} // namespace corvane
