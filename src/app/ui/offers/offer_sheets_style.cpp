/*
 * Hands out one shared read-only instance of each style, built from the struct's defaults on first
 * use and kept for the rest of the program.
 */
#include "app/ui/offers/offer_sheets_style.h"

namespace corvane::st {

const LinkTalvinStyle &linkTalvin()
{
    static const LinkTalvinStyle style;
    return style;
}

const UpdateOfferStyle &updateOffer()
{
    static const UpdateOfferStyle style;
    return style;
}

const RetyvoPromoStyle &retyvoPromo()
{
    static const RetyvoPromoStyle style;
    return style;
}

const CvLoginCodeStyle &cvLoginCode()
{
    static const CvLoginCodeStyle style;
    return style;
}

} // namespace corvane::st
