#pragma once

#include "app/ui/shared/shared_actions.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

enum class ShareResult {
    dismissed, // closed without sharing
    shared,
    unknown,   // the sheet cannot tell
};

// The share sheet behind systemShare. Linux desktops have none, so the
// default is a sheet of the program's own (LinuxShareSheet); tests put a
// fake in.
class ShareService {
public:
    struct Request {
        QPointer<QWidget> context;
        ShareContent content;
        std::optional<QRect> anchor; // the calling view on the screen
    };

    virtual ~ShareService() = default;
    // Refuses (ArgumentError) an empty text, and an empty file list when
    // files are given.
    virtual QCoro::Task<ShareResult> share(Request request) = 0;

    static std::shared_ptr<ShareService> instance();
    // nullptr restores the default.
    static void setInstance(std::shared_ptr<ShareService> service);

protected:
    static void validate(const ShareContent &content);
};

// The program's own share sheet, titled "Share": a text can be copied or
// sent by e-mail; files can be saved as a copy (each under its offered
// name, written beside the target and renamed into place).
class LinuxShareSheet final : public ShareService {
public:
    QCoro::Task<ShareResult> share(Request request) override;
};

} // namespace corvane
