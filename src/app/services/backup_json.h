#pragma once

// The JSON of a backup: the metadata object and the ledger lines, as the
// archive zip import reads them. Apart from the zip itself, so the fuzz
// build reaches them without the stores.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/services/archive_store.h"
#include "platform/core/json.h"

#include <QString>

#include <optional>

namespace corvane::backup_json {

// Throws FormatException(message).
[[noreturn]] void lineError(const QString &message);

// One ledger line as far as it can be taken without files: the time and
// marks, and either the envelope opened or the file still to be looked at.
// The message has no id yet.
struct LineOutcome {
    std::optional<ChatMessage> message;
    std::optional<QString> cvfName; // a file line: its file is looked at once restored
    QString error;                  // the line was skipped
};

// FormatException for a line without its fields or with a time out of
// range; the envelope's own errors for an armor that does not open. A file
// name that is not one plain path segment gives an outcome without message.
LineOutcome lineOutcomeNow(const platform::Json &line, const IdentityKeys &keys);

// The metadata's settings, contacts and avatars into `data`, checked;
// addresses are kept in lower case, the one spelling the program compares.
// FormatException (or the address decoder's error) for what breaks a rule.
void applyMeta(const platform::Json &meta, ArchiveZipData &data);

} // namespace corvane::backup_json
