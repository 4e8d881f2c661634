#pragma once

#include "platform/channels/method_channel.h"

namespace corvane_host {

// The host's answers on "corvane/scoped_folder" on Linux, which has no
// sandbox: a "bookmark" is the folder's canonical absolute path in UTF-8
// (null for a path that does not exist), and "startAccess" answers that path
// again when it is absolute and exists, else null. A folder moved since its
// bookmark was made is not followed. The content-address methods ("writeDoc",
// "writeFile", "listCvb", "docInfo", "copyToCache") are not implemented.
platform::MethodHandler scopedFolderHandler();

} // namespace corvane_host
