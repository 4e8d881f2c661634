#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace corvane {

class AppLocalizations;

// The text under which an address is copied or shared: a headline (the
// user's own address; "“name” — address in …" with a name; the plain one
// without), the QR text (the "cv:" link), an empty line, "--" and the
// footer that tells the reader how to start chatting. A blank name counts
// as none.
QString addressShareText(const AppLocalizations &l10n, bool own, const QString &qrText,
                         const std::optional<QString> &name = std::nullopt);
QString addressShareText(const QWidget *context, bool own, const QString &qrText,
                         const std::optional<QString> &name = std::nullopt);

} // namespace corvane
