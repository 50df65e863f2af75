#include "platform/sdl/field.h"

#include <SDL.h>

#include "platform/sdl/bandfield.h"
#include "platform/sdl/prescale.h"

namespace platform {

bool parsefieldpath(std::string_view name, FieldPath& out)
{
    for (FieldPath p : {FieldPath::direct, FieldPath::prescaled, FieldPath::bands})
        if (name == fieldpathname(p)) {
            out = p;
            return true;
        }
    return false;
}

const char* fieldpathname(FieldPath p)
{
    switch (p) {
    case FieldPath::direct: return "direct";
    case FieldPath::prescaled: return "prescaled";
    case FieldPath::bands: return "bands";
    }
    return "?";
}

Field::Field(SDL_Renderer* renderer, bool software, FieldPath path, int width, int height)
    : renderer_(renderer), software_(software), path_(path), width_(width), height_(height),
      cache_(std::make_unique<PrescaleCache>())
{
}

Field::~Field()
{
    bands_.reset();  // its threads stop and its band surfaces go before the pixels they show
    cache_.reset();
}

bool Field::open(std::string& error)
{
    if (path_ != FieldPath::bands || !software_)
        return true;
    bands_ = std::make_unique<BandField>(width_, height_);
    if (!bands_->open(error)) {
        bands_.reset();
        return false;
    }
    return true;
}

void Field::leavebands(SDL_Texture* target)
{
    if (!bands_)
        return;
    sync(target);
    bands_.reset();
}

bool Field::restore(SDL_Texture* target)
{
    if (!bands_)
        return false;
    bands_->render();
    SDL_RenderFlush(renderer_);  // what is queued for target (a clear) goes first
    SDL_UpdateTexture(target, nullptr, bands_->pixels(), bands_->pitch());
    return true;
}

void Field::load(SDL_Texture* target, const std::uint32_t* argb)
{
    if (bands_)
        bands_->load(argb);
    SDL_RenderFlush(renderer_);
    SDL_UpdateTexture(target, nullptr, argb, width_ * 4);
}

bool Field::addimage(int image, const Pixels& px, bool filtered)
{
    return !bands_ || bands_->addimage(image, px, filtered);
}

namespace {
SDL_BlendMode sdlblend(const DrawState& st)
{
    return st.blend == blendsolid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
}

void setmodulation(FieldDraw& d, const DrawState& st)
{
    d.r = Uint8(st.r);
    d.g = Uint8(st.g);
    d.b = Uint8(st.b);
    d.a = Uint8(st.alpha);
    d.blend = sdlblend(st);
}
} // namespace

void modulate(SDL_Texture* t, const DrawState& st)
{
    SDL_SetTextureColorMod(t, Uint8(st.r), Uint8(st.g), Uint8(st.b));
    SDL_SetTextureAlphaMod(t, Uint8(st.alpha));
    SDL_SetTextureBlendMode(t, sdlblend(st));
}

bool Field::image(int image, SDL_Texture* tex, const Pixels& px, bool filtered, const SDL_FRect& dst,
                  const SDL_FPoint& centre, const DrawState& st)
{
    FieldDraw d;
    setmodulation(d, st);
    d.image = image;
    d.dst = dst;
    d.angle = double(st.rotation);
    d.centre = centre;
    // A scaled, unrotated draw of a filtered image: SDL stretches the whole image to the truncated
    // size and blits that at the truncated position. Same size after truncating: a plain blit.
    const int w = truncated(dst.w), h = truncated(dst.h);
    Prescaled* pre = nullptr;
    if (path_ != FieldPath::direct && filtered && st.rotation == 0.0f && w > 0 && h > 0 &&
        (w != px.width || h != px.height))
        pre = cache_->get(image, px, w, h);
    if (bands_) {
        if (pre) {
            d.kind = FieldDraw::Blit;
            d.pre = pre;
            d.x = truncated(dst.x);
            d.y = truncated(dst.y);
            d.strips = d.blend == SDL_BLENDMODE_BLEND ? &pre->visible(d.a) : nullptr;
            d.top = d.y;
            d.bottom = d.y + h;
        } else {
            copyreach(d);
        }
        return bands_->add(d);
    }
    SDL_Texture* t = tex;
    if (pre) {
        if (!pre->texture) {
            // RGBA32 like every image (another format can make SDL pick another blitter).
            pre->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
            if (pre->texture) {
                SDL_UpdateTexture(pre->texture, nullptr, pre->surface->pixels, pre->surface->pitch);
                SDL_SetTextureBlendMode(pre->texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(pre->texture, SDL_ScaleModeLinear);
            }
        }
        if (pre->texture)
            t = pre->texture;
        else
            pre = nullptr;  // drawn as before
    }

    modulate(t, st);
    if (!pre) {
        if (st.rotation == 0.0f)
            SDL_RenderCopyF(renderer_, t, nullptr, &dst);
        else
            SDL_RenderCopyExF(renderer_, t, nullptr, &dst, d.angle, &centre, SDL_FLIP_NONE);
        return true;
    }
    if (!software_ || d.blend != SDL_BLENDMODE_BLEND) {
        // Other renderers place sub-pixels: the whole copy at the same float position.
        const SDL_FRect to{dst.x, dst.y, float(w), float(h)};
        SDL_RenderCopyF(renderer_, t, nullptr, &to);
        return true;
    }
    // Whole pixels on the software renderer: the truncated position, then the strips.
    const int x = truncated(dst.x), y = truncated(dst.y);
    for (const SDL_Rect& s : pre->visible(d.a)) {
        const SDL_FRect to{float(x + s.x), float(y + s.y), float(s.w), float(s.h)};
        SDL_RenderCopyF(renderer_, t, &s, &to);
    }
    return true;
}

void Field::part(int image, const SDL_Rect& src, const SDL_FRect& dst, const SDL_FPoint& centre, const DrawState& st)
{
    if (!bands_)
        return;
    FieldDraw d;
    setmodulation(d, st);
    d.image = image;
    d.part = true;
    d.src = src;
    d.dst = dst;
    d.angle = double(st.rotation);
    d.centre = centre;
    copyreach(d);
    bands_->add(d);  // a part is no pre-scaled copy: nothing to make
}

void Field::clear()
{
    if (!bands_)
        return;
    FieldDraw d;
    d.kind = FieldDraw::Clear;
    bands_->add(d);
}

void Field::sync(SDL_Texture* target)
{
    if (!bands_ || !bands_->pending())
        return;
    bands_->render();
    SDL_RenderFlush(renderer_);  // anything still queued for the drawing area goes first
    SDL_UpdateTexture(target, nullptr, bands_->pixels(), bands_->pitch());
}

void Field::droptextures() { cache_->droptextures(); }

} // namespace platform
