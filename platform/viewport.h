#pragma once
// Where the fixed-size field appears in a window of any size, and the way back from a window
// point to a field point. Plain arithmetic, no SDL: the SDL backend presents and maps the
// pointer with it, and tests pin it with tables.
namespace platform {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The field's picture in a drawing area of areaw × areah pixels: the largest whole scale that
// fits, centred, with bars around it. In an area smaller than the field the picture shrinks
// uniformly (keeping the field's shape) to the largest size that fits whole; scale is then 0.
struct Picture {
    Rect rect;
    int scale = 0;  // whole scale, 0 when shrunk below 1
    bool operator==(const Picture&) const = default;
};
Picture fitpicture(int areaw, int areah, int fieldw, int fieldh);

// A pointer position in window units (winw × winh; with HiDPI a unit may be several drawing-area
// pixels, areaw × areah) to field pixels. False when the point is outside the picture: over the
// bars or outside the window.
bool windowtofield(int px, int py, int winw, int winh, int areaw, int areah, int fieldw, int fieldh, int& fx,
                   int& fy);

// The whole scale that makes a window take about the share of a display that the field takes
// on a 1920 × 1080 one (1 on 1080 and 1440 lines, 2 on 2160, 3 on 3240; a display narrower
// than 16:9 counts by its width), never larger than the usable area allows (at least 1).
int defaultscale(int usablew, int usableh, int fieldw, int fieldh);

// The window's drawing-area size at start: scale × the field (scale 0: defaultscale), made
// smaller when it would not fit the usable area: the largest whole scale that fits, or, when
// not even the field fits, the field's shape shrunk into the area. An unknown area (0 × 0) is
// taken as large enough.
struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
Size startsize(int scale, int usablew, int usableh, int fieldw, int fieldh);

// The window's size at start when a size was kept from an earlier run: that size, each side no
// larger than the usable area (an unknown area, 0 × 0, is taken as large enough).
Size keptsize(int w, int h, int usablew, int usableh);

} // namespace platform
