/*
 * Turns parsed backup JSON into the program's own data and refuses what breaks the format.
 * lineOutcomeNow() takes one ledger line and either opens its envelope with the given keys or
 * leaves a checked file name for a later step, while applyMeta() fills the archive data from the
 * metadata object. Neither touches files or shared state, and broken rules are reported by
 * exceptions.
 */
#include "app/services/backup_json.h"

#include "app/crypto/bech32.h"
#include "app/crypto/envelope.h"
#include "platform/core/codecs.h"
#include "platform/core/private_files.h"

namespace corvane::backup_json {

using platform::FormatException;
using platform::Json;

// Being declared noreturn, it lets the callers use an iterator right after the check that ends in
// this call.
void lineError(const QString &message)
{
    throw FormatException(message);
}

namespace {
constexpr qint64 kMaxTimeMs = 8'640'000'000'000'000;
} // namespace

LineOutcome lineOutcomeNow(const Json &line, const IdentityKeys &keys)
{
    LineOutcome outcome;
    const auto at = line.find("at");
    if (at == line.end() || !at->is_number_integer())
        lineError(QStringLiteral("Ledger line has no integer \"at\""));
    // This comes before the signed read because a huge unsigned value would wrap there:
    // 18446744073709551615 would become -1 and pass the range check below. Both limits themselves
    // are accepted.
    if (at->is_number_unsigned() && at->get<quint64>() > quint64(kMaxTimeMs))
        lineError(QStringLiteral("Ledger line time out of range"));
    const qint64 ms = at->get<qint64>();
    if (ms > kMaxTimeMs || ms < -kMaxTimeMs)
        lineError(QStringLiteral("Ledger line time out of range"));
    const auto out = line.find("out");
    if (out == line.end() || !out->is_boolean())
        lineError(QStringLiteral("Ledger line has no boolean \"out\""));
    const auto sha = line.find("sha");
    if (sha == line.end() || !sha->is_string())
        lineError(QStringLiteral("Ledger line has no text \"sha\""));

    ChatMessage message;
    message.outgoing = out->get<bool>();
    message.at = QDateTime::fromMSecsSinceEpoch(ms);
    message.armorSha = platform::fromStd(sha->get<std::string>());
    // These two marks are the same for each restored message; the line has no say in them.
    message.handedOff = true;
    message.delivered = false;

    // A text "cvf" wins, and "armored" is then not looked at. A "cvf" of another type, such as
    // null, falls through to the armored branch.
    const auto cvf = line.find("cvf");
    if (cvf != line.end() && cvf->is_string()) {
        const QString name = platform::fromStd(cvf->get<std::string>());
        // The name must come through sanitizeFileName unchanged, so it is refused and not
        // repaired. "a/b.cvf", an empty name and even "a..b.cvf" end here, with no exception,
        // unlike a line whose fields are missing.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")) || name.isEmpty()
            || platform::sanitizeFileName(name, QString()) != name)
            return outcome;
        outcome.cvfName = name;
        message.cvfName = name;
        outcome.message = std::move(message);
        return outcome;
    }
    const auto armored = line.find("armored");
    if (armored == line.end() || !armored->is_string())
        lineError(QStringLiteral("Ledger line has neither a text \"cvf\" nor a text \"armored\""));
    message.armored = platform::fromStd(armored->get<std::string>());
    // Errors from opening the envelope pass straight to the caller. The envelope supplies its own
    // sentAt, kept apart from the line's `at`.
    const EnvelopeContent content = decryptEnvelopeNow(message.armored, keys);
    message.text = content.text;
    message.sentAt = content.sentAt;
    message.meta = content.meta;
    outcome.message = std::move(message);
    return outcome;
}

// The metadata's contacts and avatars, checked; addresses are kept in
// lower case, the one spelling the program compares.
void applyMeta(const Json &meta, ArchiveZipData &data)
{
    // Missing and null both clear the settings. `data` is filled step by step, so after an
    // exception it still holds what was taken before.
    const auto settings = meta.find("settings");
    if (settings == meta.end() || settings->is_null())
        data.settings.reset();
    else if (settings->is_object())
        data.settings = *settings;
    else
        throw FormatException(QStringLiteral("Metadata \"settings\" is not an object"));

    const auto contacts = meta.find("contacts");
    if (contacts != meta.end() && !contacts->is_null()) {
        if (!contacts->is_array())
            throw FormatException(QStringLiteral("Metadata \"contacts\" is not a list"));
        for (const Json &element : *contacts) {
            if (!element.is_object())
                throw FormatException(QStringLiteral("Metadata contact is not an object"));
            const auto name = element.find("name");
            const auto address = element.find("address");
            const auto favorite = element.find("isFavorite");
            if (name == element.end() || !name->is_string())
                throw FormatException(QStringLiteral("Metadata contact has no text \"name\""));
            if (address == element.end() || !address->is_string())
                throw FormatException(QStringLiteral("Metadata contact has no text \"address\""));
            // A missing "isFavorite" means false, but a null one is refused.
            if (favorite != element.end() && !favorite->is_boolean())
                throw FormatException(QStringLiteral("Metadata contact \"isFavorite\" is not a boolean"));
            const QString text = platform::fromStd(address->get<std::string>());
            // Called only for its exception; the decoded value is not needed. It gets the text as
            // written, before lowering, so the decoder judges the original spelling.
            decodeBech32(text);
            Contact contact;
            contact.name = platform::fromStd(name->get<std::string>());
            contact.address = text.toLower();
            contact.isFavorite = favorite != element.end() && favorite->get<bool>();
            data.contacts.append(std::move(contact));
        }
    }

    const auto avatars = meta.find("avatars");
    if (avatars != meta.end() && avatars->is_object()) {
        for (auto it = avatars->begin(); it != avatars->end(); ++it) {
            const QString key = platform::fromStd(it.key());
            decodeBech32(key);
            if (!it.value().is_string())
                throw FormatException(QStringLiteral("Metadata avatar is not a text"));
            const std::string &text = it.value().get_ref<const std::string &>();
            // Keys that differ only in case meet in one entry, and the later one replaces the
            // earlier. Contacts, in contrast, are appended without a check for duplicates.
            data.avatars[key.toLower()] = platform::decodeBase64(QByteArrayView(text.data(), qsizetype(text.size())),
                                                                 platform::Base64Alphabet::standard,
                                                                 QStringLiteral("Metadata avatar is not Base64"));
        }
    }
}

} // namespace corvane::backup_json
