// The size texts every screen shows for a file.
#include "app/ui/shared/file_size.h"

#include "app/l10n/locale_scope.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace corvane;

namespace {

TEST(FormatFileSizeTest, SizeTexts)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {10188, "9.9 KB"},
        {10235, "10.0 KB"}, // 9.995 KB: still below 10, so one decimal
        {10240, "10 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"},
        {qint64(1) << 50, "1024 TB"},
    };
    // The decimal point is "." in every language.
    LocaleScope arabic(QLocale(QStringLiteral("ar")));
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(text)) << bytes;
}

} // namespace
