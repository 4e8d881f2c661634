#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace facetkit {

// The default skin tone of emoji that take one; the last five stand for the
// modifiers U+1F3FB to U+1F3FF.
enum class SkinTone { none, light, mediumLight, medium, mediumDark, dark };

inline constexpr std::array<SkinTone, 6> kSkinTones{SkinTone::none,   SkinTone::light,      SkinTone::mediumLight,
                                                    SkinTone::medium, SkinTone::mediumDark, SkinTone::dark};

// "mediumLight"
QString skinToneName(SkinTone tone);
// "SkinTone.mediumLight"
QString toString(SkinTone tone);

// The emoji with the tone's modifier right after its first code point when
// that code point takes a modifier (an emoji-presentation selector after it
// gives way to the modifier); otherwise, for `none` and for an emoji that
// already has a tone, the emoji unchanged.
QString applySkinTone(const QString &emoji, SkinTone tone);

// The user's default skin tone, kept in the preferences. Announces every
// change, so each open picker restyles its cells.
class SkinToneService : public QObject {
    Q_OBJECT
public:
    static SkinToneService &instance();
    // Tests start from a service that has read nothing.
    static void resetInstance();

    SkinTone tone() const { return m_tone; }
    // The stored tone, read from the preferences the first time.
    SkinTone load();
    // Makes the tone the default and stores it; an equal tone does nothing.
    // A failing write is logged: the tone still holds for this session.
    void set(SkinTone tone);

    static QString preferenceKey() { return QStringLiteral("emoji.skinTone.v1"); }

Q_SIGNALS:
    void changed();

private:
    SkinToneService() = default;

    SkinTone m_tone = SkinTone::none;
    bool m_loaded = false;
};

} // namespace facetkit
