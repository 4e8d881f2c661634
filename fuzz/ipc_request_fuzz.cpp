// CvIpcRequest::tryParse on any line: it refuses or gives a request with a
// non-empty method and an object of parameters, and never crashes on depth.

#include "app/cv_ipc/protocol.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<cv_ipc::CvIpcRequest> request = cv_ipc::CvIpcRequest::tryParse(fuzz_support::text(data, size));
    if (!request)
        return 0;
    FUZZ_CHECK(!request->method.isEmpty());
    FUZZ_CHECK(request->params.is_object());
    // An answer to it can always be written.
    const QString answer =
        cv_ipc::CvIpcResponse::failure(request->id, cv_ipc::code::badRequest, QStringLiteral("unknown method ") + request->method)
            .encode();
    FUZZ_CHECK(!answer.contains(QLatin1Char('\n')));
    return 0;
}
