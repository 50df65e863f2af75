#pragma once
// How the play field gets its pixels on the SDL backend.
//
// - direct: every draw goes to SDL as it comes (SDL_RenderCopyF / SDL_RenderCopyExF).
// - prescaled: a scaled, unrotated draw of a filtered image uses a copy of the image made once
//   at that size (platform/sdl/prescale.h), drawn unscaled at the same float position with the
//   truncated size; on the software renderer a blended one is drawn as strips that leave out the
//   texels that change nothing. Any renderer.
// - bands: prescaled, and on the software renderer the field is drawn in bands on two threads
//   into a buffer of its own (platform/sdl/bandfield.h), put into the drawing area at every
//   presentation and read-back. On another renderer this is the same as prescaled.
// On the software renderer all three give the same pixels (tests/field_test.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_FPoint;

namespace platform {

// A texture's colour and alpha modulation and blend mode, from the draw state.
void modulate(SDL_Texture* t, const DrawState& st);

enum class FieldPath { direct, prescaled, bands };

// "direct", "prescaled" or "bands"; false for anything else.
bool parsefieldpath(std::string_view name, FieldPath& out);
const char* fieldpathname(FieldPath p);

class BandField;
class PrescaleCache;

class Field {
public:
    // `renderer` draws into the drawing area (a target texture); `software` when it is SDL's
    // software renderer.
    Field(SDL_Renderer* renderer, bool software, FieldPath path, int width, int height);
    ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    // False with a reason when the bands cannot be made: the field is then drawn directly.
    bool open(std::string& error);
    // True when draws are recorded and drawn in bands: clear and text come here too.
    bool banded() const { return bands_ != nullptr; }
    // A new image, number `image`.
    bool addimage(int image, const Pixels& px, bool filtered);
    // Draw image `image` (its texture on the renderer and its pixels) at dst, rotated about centre.
    // False, with nothing drawn, when the bands could not make what the draw needs (no memory):
    // then leavebands, and draw it again.
    bool image(int image, SDL_Texture* tex, const Pixels& px, bool filtered, const SDL_FRect& dst,
               const SDL_FPoint& centre, const DrawState& st);
    // Banded only: part `src` of image `image` at dst (text).
    void part(int image, const SDL_Rect& src, const SDL_FRect& dst, const SDL_FPoint& centre, const DrawState& st);
    // Banded only: the field turns black.
    void clear();
    // Banded: draws what was recorded and puts the field into `target`. Otherwise nothing.
    void sync(SDL_Texture* target);
    // The renderer's textures are gone or about to go.
    void droptextures();
    // Banded: what was recorded goes into target, and from now on the field is drawn directly.
    void leavebands(SDL_Texture* target);
    // Banded: the field, kept in the bands' buffer, put into target again (after the renderer
    // lost target's pixels); true. Otherwise false: nothing is kept here.
    bool restore(SDL_Texture* target);
    // The field becomes these pixels (width × height ARGB8888, rows top to bottom): put into
    // target, and banded into the bands' buffer too.
    void load(SDL_Texture* target, const std::uint32_t* argb);

private:
    SDL_Renderer* renderer_;
    bool software_;
    FieldPath path_;
    int width_, height_;
    std::unique_ptr<PrescaleCache> cache_;
    std::unique_ptr<BandField> bands_;
};

} // namespace platform
