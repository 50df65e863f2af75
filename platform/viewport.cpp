/*
 * Works out, in whole-number arithmetic and with no state, where the field is drawn and how large
 * the window starts. fitpicture is the base: windowtofield inverts its rectangle to map the
 * pointer, and startsize falls back on it when the field does not fit at scale 1.
 */
#include "platform/viewport.h"

#include <algorithm>

namespace platform {

Picture fitpicture(int areaw, int areah, int fieldw, int fieldh)
{
    Picture p;
    if (areaw <= 0 || areah <= 0 || fieldw <= 0 || fieldh <= 0)
        return p;
    // Whole division drops the remainder, which becomes the bars: 640 × 480 in 1000 × 700 gives
    // scale 1 and the rectangle 180, 110, 640, 480.
    p.scale = std::min(areaw / fieldw, areah / fieldh);
    int w, h;
    if (p.scale >= 1) {
        w = fieldw * p.scale;
        h = fieldh * p.scale;
    } else if (long(areaw) * fieldh <= long(areah) * fieldw) {
        w = areaw;  // the width decides
        h = int(long(areaw) * fieldh / fieldw);
    } else {
        h = areah;
        w = int(long(areah) * fieldw / fieldh);
    }
    p.rect = {(areaw - w) / 2, (areah - h) / 2, w, h};
    return p;
}

bool windowtofield(int px, int py, int winw, int winh, int areaw, int areah, int fieldw, int fieldh, int& fx, int& fy)
{
    // A point that passes proves winw and winh positive, so the divisions below never divide by
    // zero.
    if (px < 0 || py < 0 || px >= winw || py >= winh)
        return false;
    // The drawing-area pixel under the middle of the window unit.
    const long ax = (2L * px + 1) * areaw / (2L * winw);
    const long ay = (2L * py + 1) * areah / (2L * winh);
    const Rect r = fitpicture(areaw, areah, fieldw, fieldh).rect;
    // An empty picture rejects every point here, so r.w and r.h are not zero below.
    if (ax < r.x || ay < r.y || ax >= r.x + r.w || ay >= r.y + r.h)
        return false;
    fx = int((ax - r.x) * fieldw / r.w);
    fy = int((ay - r.y) * fieldh / r.h);
    return true;
}

int defaultscale(int usablew, int usableh, int fieldw, int fieldh)
{
    // The field is a third of 1920 columns and 4/9 of 1080 lines: the display's size in those
    // units, each rounded half down (1620 lines is 1, 1621 is 2), the smaller of the two.
    const int bywidth = (usablew + 959) / 1920, byheight = (usableh + 539) / 1080;
    int scale = std::max(1, std::min(bywidth, byheight));
    while (scale > 1 && (fieldw * scale > usablew || fieldh * scale > usableh))
        --scale;
    return scale;
}

Size startsize(int scale, int usablew, int usableh, int fieldw, int fieldh)
{
    const bool known = usablew > 0 && usableh > 0;
    if (scale <= 0)
        scale = known ? defaultscale(usablew, usableh, fieldw, fieldh) : 1;
    if (!known)
        return {fieldw * scale, fieldh * scale};
    // A scale asked for is lowered too: 4 for 640 × 480 in 1920 × 1000 ends at 2, since 1440 lines
    // are too many and 960 fit.
    while (scale > 1 && (fieldw * scale > usablew || fieldh * scale > usableh))
        --scale;
    if (fieldw * scale <= usablew && fieldh * scale <= usableh)
        return {fieldw * scale, fieldh * scale};
    const Rect r = fitpicture(usablew, usableh, fieldw, fieldh).rect;
    return {r.w, r.h};
}

Size keptsize(int w, int h, int usablew, int usableh)
{
    if (usablew > 0 && usableh > 0) {
        w = std::min(w, usablew);
        h = std::min(h, usableh);
    }
    return {w, h};
}

} // namespace platform
