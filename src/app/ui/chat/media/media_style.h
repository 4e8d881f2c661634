#pragma once

#include "app/facetkit/style.h"

#include <QColor>
#include <QMargins>

namespace corvane {

// The inline media of a message bubble: the image, the video tile, the
// small audio player and the boxes shown while decrypting or after a failure.
struct MediaBubbleStyle {
    qreal maxHeightFactor = 0.55;    // of the window's height
    qreal unboundedWidthFactor = 0.75;
    qreal placeholderAspect = 4.0 / 3.0;
    qreal videoAspect = 16.0 / 9.0;
    int radius = 8;
    facetkit::ColorSpec box{facetkit::ColorRole::surfaceContainerHigh};
    // The menu button over a medium's top-right corner.
    int menuButton = 28;
    int menuIcon = 18;
    int menuInset = 6;
    QColor badgeFill{0, 0, 0, 102}; // black at 40 %
    QColor badgeIcon{Qt::white};
    // The decryption ring.
    int spinner = 24;
    int spinnerStroke = 2;
    int ring = 40;
    int ringStroke = 3;
    facetkit::ColorSpec ringTrack{facetkit::ColorRole::onSurfaceVariant, 0.2};
    facetkit::ColorSpec ringValue{facetkit::ColorRole::primary};
    facetkit::TextRole percentRole = facetkit::TextRole::labelSmall;
    int percentPixelSize = 10;
    int percentWeight = 600;
    // The error box.
    int errorPadding = 8;
    int errorIcon = 28;
    int errorGap = 6;
    facetkit::ColorSpec errorColor{facetkit::ColorRole::error};
    facetkit::ColorSpec errorText{facetkit::ColorRole::onSurfaceVariant};
    facetkit::TextRole errorRole = facetkit::TextRole::labelSmall;
    // The video tile.
    int videoIcon = 48;
    facetkit::ColorSpec videoIconColor{facetkit::ColorRole::onSurfaceVariant, 0.5};
    int playBadge = 56;
    int playIcon = 40;
    // The audio row, in the bubble's text colour.
    int audioButton = 44;
    qreal audioButtonAlpha = 0.10;
    // The ink of a press: spreads from the pointer over the button and fades.
    qreal audioRippleAlpha = 0.16;
    int audioRippleMs = 450;
    int audioIcon = 26;
    int audioRing = 22;
    int audioGap = 10;
    int audioAreaWidth = 160;
    int audioBarHeight = 3;
    qreal audioTrackAlpha = 0.15;
    qreal audioValueAlpha = 0.70;
    int audioTimePixelSize = 12;
    qreal audioTimeAlpha = 0.70;
    int audioErrorIcon = 22;
    int audioErrorGap = 8;
    int audioErrorPixelSize = 13;
};

// The full-window viewers and the audio sheet.
struct MediaViewerStyle {
    QColor page{Qt::black};
    QColor content{Qt::white};
    int barHeight = 56;
    int barButton = 48;
    int barIcon = 24;
    int titlePixelSize = 16;
    qreal minZoom = 0.8; // of the fitted size
    qreal maxZoom = 2.5;
    int decodeLimit = 4096; // the longest side an image is decoded at
    int brokenIcon = 64;
    qreal brokenAlpha = 0.5;
    int errorIcon = 48;
    qreal errorAlpha = 0.85;
    int playOverlay = 72;
    qreal playOverlayAlpha = 0.85;
    QMargins seekMargins{12, 5, 12, 12};
    int seekHeight = 16;
    int seekTrack = 4;
    facetkit::ColorSpec accent{facetkit::KitColor::accent};
    facetkit::ColorSpec seekTrackColor{facetkit::ColorRole::surface, 0.2};
    facetkit::ColorSpec seekBufferedColor{facetkit::ColorRole::surface, 0.35};
    // The audio sheet.
    int audioButton = 64;
    int audioIcon = 36;
    int audioGap = 12;
    int audioSliderGap = 8;
    int audioFailedGap = 24;
    // The file name takes the kit's name style.
    facetkit::ColorSpec audioFailed{facetkit::ColorRole::onSurface};
    facetkit::TextRole audioTimeRole = facetkit::TextRole::labelMedium;
    facetkit::ColorSpec audioTime{facetkit::KitColor::listSecondary};
    facetkit::TextRole audioFailedRole = facetkit::TextRole::bodyLarge;
};

namespace st {
const MediaBubbleStyle &mediaBubble();
const MediaViewerStyle &mediaViewer();
} // namespace st

} // namespace corvane
