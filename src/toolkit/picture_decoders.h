// The decoders of pictures that come from outside, one per format, each behind the layer's limits:
// JPEG through libjpeg-turbo, PNG through libpng, GIF (first frame) and BMP by the bounded readers of
// picture_decoders.cpp. Each reads the declared size first and refuses a picture without pixels, with a
// side of more than kMaxPictureSide or more than `limits.MaxPixels` pixels before it allocates them; a
// decoder's own working memory is capped as well (kDecoderMemoryPerPixel bytes per allowed pixel).
// Internal to toolkit (DecodeImage dispatches); thread-safe, nothing shared.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "toolkit/image.h"

namespace toolkit::picture {

constexpr uint64_t kMaxPictureSide = uint64_t{1} << 24;
constexpr uint64_t kDecoderMemoryPerPixel = 8;

// The refusal of a size: "image: a picture of W x H pixels is larger than N pixels" (or has none).
Error CheckPictureSize(uint64_t w, uint64_t h, const ImageLimits& limits);

std::pair<Image, Error> DecodeJPEG(std::string_view bytes, const ImageLimits& limits);
std::pair<Image, Error> DecodePNG(std::string_view bytes, const ImageLimits& limits);
std::pair<Image, Error> DecodeGIF(std::string_view bytes, const ImageLimits& limits);
std::pair<Image, Error> DecodeBMP(std::string_view bytes, const ImageLimits& limits);

}  // namespace toolkit::picture
