// The .cvf reader itself on hostile containers, in memory and on this
// thread: the header and the piece reader without files, workers or the
// piece pool. Inputs are built as cvf_inputs.h describes. The key agreement
// is answered with one fixed key-encryption key, so a sealed input opens
// without any X25519 work; cvf_fuzz.cpp keeps the real agreement and files.

#include "cvf_inputs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray file = fuzz_cvf::inputFile(data, size, [](QByteArrayView headerJson) {
        return fuzz_cvf::containerWithHeader(fuzz_support::kFixedSenderPub, fuzz_support::kFixedEphPub,
                                             fuzz_support::fixedSlots(), headerJson);
    });
    std::optional<corvane::CvfInfo> info;
    fuzz_support::expectRefusalOr([&] { info = corvane::readCvfInfoBytes(file, fuzz_support::fixedKekFor); });
    std::optional<corvane::CvfOpened> opened;
    fuzz_support::expectRefusalOr([&] { opened = corvane::openCvfBytes(file, fuzz_support::fixedKekFor); });
    // Opening reads the same header and only adds checks of the pieces.
    if (opened) {
        FUZZ_CHECK(info && *info == opened->info);
        FUZZ_CHECK(opened->content.size() == opened->info.size);
    }
    return 0;
}
