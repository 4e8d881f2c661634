/*
 * Sorts a file into image, audio, video or other purely by its name; the content is not looked at.
 */
#include "app/ui/chat/media_preview.h"

#include <QSet>

namespace corvane {

MediaKind mediaKindOfName(const std::optional<QString> &name)
{
    static const QSet<QString> images{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif"};
    static const QSet<QString> audio{"m4a", "mp3", "aac", "wav", "ogg", "opus", "flac"};
    static const QSet<QString> video{"mp4", "mov", "mkv", "webm", "avi", "m4v", "3gp"};
    if (!name)
        return MediaKind::other;
    // For "a.tar.JPG" the last dot is at 5, so mid(6) gives "JPG", lowered to "jpg". A name ending
    // in a dot has an empty extension and matches no set.
    const qsizetype dot = name->lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return MediaKind::other;
    const QString extension = name->mid(dot + 1).toLower();
    if (images.contains(extension))
        return MediaKind::image;
    if (audio.contains(extension))
        return MediaKind::audio;
    if (video.contains(extension))
        return MediaKind::video;
    return MediaKind::other;
}

} // namespace corvane
