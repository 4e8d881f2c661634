#pragma once

#include "platform/channels/method_channel.h"

#include <QObject>
#include <QStringList>

namespace corvane_host {

// The channels the host program answers itself, in the order it installs them.
QStringList hostChannelNames();

// The host's answers on Linux:
// - "corvane/openfile": takePendingFiles hands over the paths queued by
//   queueOpenFiles (oldest first) and empties the queue; each batch queued
//   sends "onOpenFiles" with an empty list once.
// - "corvane/system_info": isStoreInstall is false (no store installs here);
//   isRetyvoInstalled answers whether a desktop entry of the configured id
//   lies in the XDG applications folders.
// - "corvane/clipboard": changeCount counts the clipboard's changes where
//   Qt sees them while the window is not focused (X11); elsewhere it is not
//   implemented, so the clipboard gate runs without counts.
// - "corvane/share": takeSharedText answers null; Linux has no share source.
// - "corvane/scoped_folder": see scopedFolderHandler().
// - "corvane/screen_capture": not implemented; X11 and Wayland cannot keep
//   a window out of screenshots.
// Every other method is not implemented.
class HostChannels : public QObject {
    Q_OBJECT
public:
    explicit HostChannels(platform::Messenger &messenger, QObject *parent = nullptr);
    ~HostChannels() override;

    void queueOpenFiles(const QStringList &paths);
    const QStringList &pendingFiles() const { return m_pendingFiles; }

    // The desktop entry id whose presence means the keyboard-fixer app is
    // installed, and the folders searched (XDG data folders by default).
    void setRetyvoDesktopId(const QString &id) { m_retyvoDesktopId = id; }
    void setDataDirectories(const QStringList &directories) { m_dataDirectories = directories; }
    bool isRetyvoInstalled() const;

    // Whether the clipboard's changes are seen while the program is in the
    // background on this display.
    static bool clipboardChangesVisible();
    int clipboardChangeCount() const { return m_clipboardChanges; }

private:
    QCoro::Task<QVariant> onOpenFile(platform::MethodCall call);
    QCoro::Task<QVariant> onSystemInfo(platform::MethodCall call);
    QCoro::Task<QVariant> onClipboard(platform::MethodCall call);
    void notifyOpenFiles();

    platform::Messenger &m_messenger;
    QStringList m_pendingFiles;
    QString m_retyvoDesktopId;
    QStringList m_dataDirectories;
    int m_clipboardChanges = 0;
    bool m_countsClipboard = false;
};

// Registers the program's own plug-ins, in the order the host loads them.
void registerGeneratedPlugins(platform::PluginRegistry &registry);

} // namespace corvane_host
