/*
 * Keeps sizes, gaps, alphas and text roles as default member values, one struct for the page and
 * one for the drawings inside it. Callers read them by const reference through the two accessors
 * in st. Each number or enum field needs a default, because the accessors define const objects
 * without an initialiser and the compiler rejects those if a member would stay uninitialised.
 */
#pragma once

// Metrics and colours of the introduction walkthrough and its mock-ups.

#include "app/facetkit/style.h"

namespace corvane {

using facetkit::ColorSpec;
using platform::ui::ColorRole;
using platform::ui::TextRole;

struct AppIntroStyle {
    int maxWidth = 640;
    QMargins padding{16, 8, 16, 0}; // the bottom is the kit's bottom padding
    TextRole titleRole = TextRole::titleLarge;
    int titleLines = 2;
    int titleGap = 12;
    int fade = 24;
    int dotsGap = 12;
    int dot = 8;
    int dotMargin = 4;
    qreal otherDotAlpha = 0.35;
    int buttonsGap = 12;
    int buttonSpacing = 8;
    // Centred card size in a wide window.
    QSize card{600, 720};
    int cardMargin = 24;

    // Content blocks.
    int logo = 56;
    int leadGap = 12;
    TextRole bodyRole = TextRole::bodyLarge; // 16
    int sectionGap = 16;
    int headerGap = 8;
    int smallGap = 12;
    int pointIcon = 24;
    // QRgb is laid out as 0xAARRGGBB, so the leading FF makes these three colours opaque.
    QRgb green = 0xFF2E9D5B;
    QRgb orange = 0xFFEF8A17;
    QRgb teal = 0xFF1A9E9E;
    // Bullet cards.
    TextRole lineRole = TextRole::bodyMedium;
    int bulletGap = 8;
    int lineSpacing = 6;
    QMargins cardPadding{12, 12, 16, 12};
    int lineLogo = 18;
    int lineIcon = 16;
    int miniFab = 18;
    int miniFabPlus = 14;
    int rowLogo = 36;
    int rowGap = 10;
};

struct IntroMockStyle {
    qreal bubbleRadius = 14;
    QMargins bubblePadding{12, 8, 12, 8};
    // Limits the body alone; a bubble with a tail may be wider by tailSpace.
    int bubbleMaxWidth = 320;
    // The tail's box begins tailSpace minus this width from the body's right edge, 8 - 16 = -8, so
    // it overlaps the body by 8 pixels. A width no larger than tailSpace would lose that overlap.
    QSize tail{16, 14};
    int tailSpace = 8;
    TextRole headlineRole = TextRole::bodyMedium; // 14
    qreal bodyAlpha = 0.7;
    int headlineGap = 4;
    int footerGap = 8;
    TextRole footerRole = TextRole::bodyMedium;
    int timeGap = 4;
    TextRole timeRole = TextRole::labelSmall; // 11
    qreal timeAlpha = 0.6;
    // The envelope's action strip.
    qreal hairline = 0.5;
    qreal hairlineAlpha = 0.15;
    int stripHeight = 38;
    int stripIcon = 16;
    int stripGap = 6;
    TextRole stripRole = TextRole::labelMedium;
    int stripWeight = 500;
    // The messenger window.
    qreal windowRadius = 14;
    qreal borderAlpha = 0.25;
    // Doubled to get the disc's diameter, 28.
    int avatarRadius = 14;
    qreal avatarAlpha = 0.3;
    int headerGap = 10;
    QMargins headerPadding{12, 8, 12, 8};
    TextRole nameRole = TextRole::titleSmall;
    int nameWeight = 600;
    QMargins areaPadding{10, 10, 10, 10};
    QMargins inputPadding{10, 8, 10, 10};
    qreal fieldRadius = 18;
    int fieldHeight = 36;
    int sendSize = 32;
    int sendIcon = 16;
    int sendGap = 8;
};

namespace st {
const AppIntroStyle &appIntro();
const IntroMockStyle &introMock();
} // namespace st

} // namespace corvane
