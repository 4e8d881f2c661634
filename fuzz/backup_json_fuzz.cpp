// A backup's JSON as its import reads it: the input parsed as JSON, then
// taken both as the metadata object and as one ledger line (opened with the
// fuzz identity's keys). Every refusal is a platform::Exception; what is
// accepted keeps the rules the import relies on.

#include "app/services/backup_json.h"
#include "fuzz_support.h"

#include "platform/core/private_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    platform::Json json;
    try {
        json = platform::parseJson(fuzz_support::bytes(data, size));
    } catch (const platform::FormatException &) {
        return 0;
    }
    if (!json.is_object())
        return 0;
    fuzz_support::expectRefusalOr([&] {
        corvane::ArchiveZipData restored;
        corvane::backup_json::applyMeta(json, restored);
        for (const corvane::Contact &contact : restored.contacts)
            FUZZ_CHECK(contact.address == contact.address.toLower());
        for (const auto &[address, bytes] : restored.avatars)
            FUZZ_CHECK(address == address.toLower());
    });
    fuzz_support::expectRefusalOr([&] {
        const corvane::backup_json::LineOutcome outcome =
            corvane::backup_json::lineOutcomeNow(json, fuzz_support::recipient());
        if (outcome.cvfName) {
            // The name becomes a file in a peer's folder.
            FUZZ_CHECK(!outcome.cvfName->contains(QLatin1Char('/')));
            FUZZ_CHECK(platform::sanitizeFileName(*outcome.cvfName, QString()) == *outcome.cvfName);
        }
        if (outcome.message)
            FUZZ_CHECK(outcome.message->at.isValid());
    });
    return 0;
}
