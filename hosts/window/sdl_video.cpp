// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_video.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "hosts/window/gpu_device.h"

namespace hosts::sdl {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

// The OpenGL renderer's own name for itself reveals a rasteriser that runs on
// the CPU, which SDL still reports as accelerated.
bool IsSoftwareRasteriser(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  const std::string_view name = info.name;
  if (name == "software") return true;
  if (!name.starts_with("opengl")) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return true;
  const auto* text = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (text == nullptr) return true;
  const std::string_view gl = text;
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (gl.find(software) != std::string_view::npos) return true;
  }
  return false;
}

std::array<std::uint32_t, 256> MapPalette(const SDL_PixelFormat* format,
                                          const render::PaletteRgb8& palette) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = SDL_MapRGB(format, palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
  }
  return colours;
}

// The host's own scaling into the window's framebuffer.
class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, const PictureStyle& style)
      : window_(window), style_(style), scaler_(style.scaling, style.scanLines) {}

  void Present(std::span<const std::uint8_t> indices, render::FrameSize size,
               const render::PaletteRgb8& palette, std::span<const render::Span> changed) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const render::FrameSize target{surface->w, surface->h};
    if (target.width <= 0 || target.height <= 0) return;
    // Only the pixels that changed are drawn and sent to the display, as long as
    // the framebuffer still holds the picture before (a resized window gets
    // a new one).
    const bool sameBuffer =
        surface == drawnSurface_ && target == drawnTarget_ && size == drawnSize_;
    drawnSurface_ = surface;
    drawnTarget_ = target;
    drawnSize_ = size;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // The palette changes only with a fade or a colour cycle; SDL maps it to
    // the framebuffer's format then, not for every frame.
    if (palette != mappedPalette_ || surface->format->format != mappedFormat_) {
      colours_ = MapPalette(surface->format, palette);
      mappedPalette_ = palette;
      mappedFormat_ = surface->format->format;
    }
    const auto& bands = scaler_.Draw(
        indices, size, colours_, static_cast<std::uint8_t*>(surface->pixels), surface->pitch,
        target, render::PictureRectFor(style_.scaling, target, size, style_.squarePixels),
        SDL_MapRGB(surface->format, 0, 0, 0),
        sameBuffer ? changed : std::span<const render::Span>{});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    rects_.clear();
    for (const render::Rect& band : bands)
      rects_.push_back({band.x, band.y, band.width, band.height});
    if (!rects_.empty())
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }

  std::string Name() const override { return "window framebuffer, scaled by the host"; }

 private:
  SDL_Window* window_;
  PictureStyle style_;
  render::Scaler32 scaler_;
  std::vector<SDL_Rect> rects_;
  const SDL_Surface* drawnSurface_ = nullptr;
  render::FrameSize drawnTarget_{};
  render::FrameSize drawnSize_{};
  render::PaletteRgb8 mappedPalette_{};
  Uint32 mappedFormat_ = SDL_PIXELFORMAT_UNKNOWN;
  std::array<std::uint32_t, 256> colours_{};
};

// A streaming texture at the mode's size, scaled by the renderer. Sharp
// scaling repeats its pixels into a texture a whole multiple larger, which the
// renderer filters linearly down to the window.
class TexturePresenter final : public Presenter {
 public:
  TexturePresenter(SDL_Renderer* renderer, const PictureStyle& style)
      : renderer_(renderer), style_(style) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  }
  ~TexturePresenter() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (repeated_ != nullptr) SDL_DestroyTexture(repeated_);
    DestroyScanLines();
    SDL_DestroyRenderer(renderer_);
  }
  TexturePresenter(const TexturePresenter&) = delete;
  TexturePresenter& operator=(const TexturePresenter&) = delete;

  // The whole texture goes up every time: the GPU makes light work of it.
  void Present(std::span<const std::uint8_t> indices, render::FrameSize size,
               const render::PaletteRgb8& palette, std::span<const render::Span>) override {
    if (texture_ == nullptr || size != textureSize_) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      // No alpha in the format, so the texture is copied, not blended.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   size.width, size.height);
      if (texture_ == nullptr) return;
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      textureSize_ = size;
      format_.reset(SDL_AllocFormat(SDL_PIXELFORMAT_RGB888));
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    const auto colours = MapPalette(format_.get(), palette);
    for (int y = 0; y < size.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* in =
          indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
      for (int x = 0; x < size.width; ++x) row[x] = colours[in[x]];
    }
    SDL_UnlockTexture(texture_);
    render::FrameSize output;
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    const render::Rect picture =
        render::PictureRectFor(style_.scaling, output, size, style_.squarePixels);
    const SDL_Rect destination{picture.x, picture.y, picture.width, picture.height};
    SDL_Texture* shown =
        style_.scaling == render::Scaling::kNearest ? texture_ : Repeated(size, picture);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, shown, nullptr, &destination);
    if (style_.scanLines && ScanLines(picture.height)) {
      SDL_RenderCopy(renderer_, lift_, nullptr, &destination);
      SDL_RenderCopy(renderer_, dim_, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
  }

  // The frame repeated by sharp scaling's whole multiples into a texture the
  // renderer draws into, filtered linearly on its way to the window; the
  // frame's own texture, nearest neighbour, where the renderer cannot draw
  // into textures.
  SDL_Texture* Repeated(render::FrameSize size, const render::Rect& picture) {
    const render::FrameSize repeatedSize{
        size.width * render::SharpMultiple(size.width, picture.width),
        size.height * render::SharpMultiple(size.height, picture.height)};
    if (repeated_ == nullptr || repeatedSize != repeatedSize_) {
      if (repeated_ != nullptr) SDL_DestroyTexture(repeated_);
      repeated_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    repeatedSize.width, repeatedSize.height);
      if (repeated_ == nullptr) return texture_;
      SDL_SetTextureScaleMode(repeated_, SDL_ScaleModeLinear);
      repeatedSize_ = repeatedSize;
    }
    if (SDL_SetRenderTarget(renderer_, repeated_) != 0) return texture_;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return repeated_;
  }

  // The scan lines as two overlays the picture's height, one texel a row:
  // rows more lit than gap are brightened by the picture times their boost
  // added to it (the sum held at 255), rows more gap than lit darkened by as
  // much taken from it. That is the framebuffer way's levels up to 80 % of
  // full; a blend cannot let brighter levels fill the gap, so white loses an
  // eighth here. False where scan lines do not show, and where the renderer
  // has no such blends (SDL's software one): the picture is then left sharp,
  // as bright as it is.
  bool ScanLines(int height) {
    if (!render::ScanLinesShow(height) || !blendsCompose_) return false;
    if (lift_ != nullptr && height == scanLinesHeight_) return true;
    DestroyScanLines();
    const auto lift = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE,
                                                 SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                                 SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    // The destination less the source: SDL 2's header describes SUBTRACT and
    // REV_SUBTRACT the wrong way round; its renderers (and SDL 3's header)
    // take REV_SUBTRACT as this one.
    const auto dim = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_REV_SUBTRACT,
        SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    std::vector<std::uint32_t> lifts;
    std::vector<std::uint32_t> dims;
    for (const int share : render::ScanLineLitShares(height)) {
      // The row's boost over the picture's level, in 255ths.
      const int boost = (std::abs(2 * share - render::kFullWeight) * render::kScanLineBoost * 255 +
                         render::kFullWeight * render::kFullWeight / 2) /
                        (render::kFullWeight * render::kFullWeight);
      const auto texel = static_cast<std::uint32_t>(boost);
      const std::uint32_t grey = texel << 16 | texel << 8 | texel;
      lifts.push_back(2 * share > render::kFullWeight ? grey : 0);
      dims.push_back(2 * share < render::kFullWeight ? grey : 0);
    }
    lift_ = Overlay(lifts, lift);
    dim_ = Overlay(dims, dim);
    if (lift_ == nullptr || dim_ == nullptr) {
      DestroyScanLines();
      blendsCompose_ = false;
      std::cerr << "intro: the renderer '" << RendererName()
                << "' cannot draw scan lines that keep the picture's brightness; showing it "
                   "without them\n";
      return false;
    }
    scanLinesHeight_ = height;
    return true;
  }

  SDL_Texture* Overlay(const std::vector<std::uint32_t>& texels, SDL_BlendMode blend) {
    SDL_Texture* overlay =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, 1,
                          static_cast<int>(texels.size()));
    if (overlay == nullptr) return nullptr;
    SDL_SetTextureScaleMode(overlay, SDL_ScaleModeNearest);
    if (SDL_SetTextureBlendMode(overlay, blend) != 0) {
      SDL_DestroyTexture(overlay);
      return nullptr;
    }
    SDL_UpdateTexture(overlay, nullptr, texels.data(), static_cast<int>(sizeof(std::uint32_t)));
    return overlay;
  }

  void DestroyScanLines() {
    if (lift_ != nullptr) SDL_DestroyTexture(lift_);
    if (dim_ != nullptr) SDL_DestroyTexture(dim_);
    lift_ = dim_ = nullptr;
  }

  std::string RendererName() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    return info.name != nullptr ? info.name : "";
  }

  std::string Name() const override { return "SDL renderer '" + RendererName() + "'"; }

 private:
  struct FreeFormat {
    void operator()(SDL_PixelFormat* format) const { SDL_FreeFormat(format); }
  };

  SDL_Renderer* renderer_;
  PictureStyle style_;
  SDL_Texture* texture_ = nullptr;
  render::FrameSize textureSize_{};
  SDL_Texture* repeated_ = nullptr;
  render::FrameSize repeatedSize_{};
  SDL_Texture* lift_ = nullptr;
  SDL_Texture* dim_ = nullptr;
  int scanLinesHeight_ = 0;
  bool blendsCompose_ = true;
  std::unique_ptr<SDL_PixelFormat, FreeFormat> format_;
};

SDL_Window* RecreateWindow(SDL_Window* window) {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  const Uint32 flags = SDL_GetWindowFlags(window) &
                       (SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
  const std::string title = SDL_GetWindowTitle(window);
  SDL_DestroyWindow(window);
  return SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
}

}  // namespace

std::unique_ptr<Presenter> MakePresenter(SDL_Window*& window, const PictureStyle& style) {
  // Presenting must not wait for the display's refresh: the machine's frames
  // come at 70 Hz, and a 60 Hz display would slow them down.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  const char* chosenDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (chosenDriver != nullptr && *chosenDriver != '\0') {
    // SDL's software renderer draws into the window's framebuffer, which SDL
    // would otherwise back with a GPU renderer of its own.
    if (std::string_view(chosenDriver) == "software" &&
        SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
      throw std::runtime_error(std::string("cannot draw with the renderer '") + chosenDriver +
                               "' chosen by SDL_RENDER_DRIVER: " + SDL_GetError());
    }
    return std::make_unique<TexturePresenter>(renderer, style);
  }
  // A framebuffer setting in the environment (SDL_FRAMEBUFFER_ACCELERATION) asks
  // for the framebuffer way without trying the renderers first; so does a
  // system without a graphics device, whose OpenGL could only be turned down.
  const bool framebufferChosen = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) != nullptr;
  const bool tryRenderer = !framebufferChosen && HasGpuDevice();
  if (SDL_Renderer* renderer =
          tryRenderer ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr) {
    if (!IsSoftwareRasteriser(renderer)) return std::make_unique<TexturePresenter>(renderer, style);
    SDL_DestroyRenderer(renderer);
    // The renderer made the window an OpenGL one; the framebuffer wants a plain one.
    window = RecreateWindow(window);
    if (window == nullptr)
      throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  }
  // Without this SDL would back the framebuffer with the same software OpenGL.
  if (!framebufferChosen) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface != nullptr && surface->format->BytesPerPixel == 4) {
    return std::make_unique<SurfacePresenter>(window, style);
  }
  // A framebuffer of another depth: SDL's software renderer converts to it.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
  }
  return std::make_unique<TexturePresenter>(renderer, style);
}

}  // namespace hosts::sdl
