// parseJson on any bytes, and the records read from the documents it
// accepts: IdentityKeys, Contact and IpcClient. Each refuses with a
// FormatException or yields a record that writes back to what it read.

#include "app/crypto/identity_keys.h"
#include "fuzz_support.h"
#include "app/models/contact.h"
#include "app/models/ipc_client.h"
#include "platform/core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    platform::Json json;
    try {
        json = platform::parseJson(fuzz_support::bytes(data, size));
    } catch (const platform::FormatException &) {
        return 0;
    }
    // What was accepted writes back as a document that parses to the same
    // value. Writing and comparing recurse per level of nesting, so the check
    // is kept to inputs of fuzzing size; reading itself does not recurse.
    if (size <= 4096)
        FUZZ_CHECK(platform::parseJson(platform::jsonBytes(json)) == json);
    try {
        const corvane::IdentityKeys keys = corvane::IdentityKeys::fromJson(json);
        FUZZ_CHECK(keys.x25519Private().size() == 32 && keys.x25519Public().size() == 32);
        FUZZ_CHECK(keys.ed25519Private().size() == 32 && keys.ed25519Public().size() == 32);
        FUZZ_CHECK(corvane::IdentityKeys::fromJson(keys.toJson()) == keys);
    } catch (const platform::FormatException &) {
    }
    try {
        const corvane::Contact contact = corvane::Contact::fromJson(json);
        FUZZ_CHECK(corvane::Contact::fromJson(contact.toJson()) == contact);
    } catch (const platform::FormatException &) {
    }
    try {
        const corvane::IpcClient client = corvane::IpcClient::fromJson(json);
        FUZZ_CHECK(corvane::IpcClient::fromJson(client.toJson()) == client);
    } catch (const platform::FormatException &) {
    }
    return 0;
}
