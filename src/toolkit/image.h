// Images: writing a browser's base64 image into a file, decoding, Lanczos-3 resizing and PNG encoding.
//
// An Image holds 8-bit RGBA pixels, row by row from the top left, with straight (not premultiplied)
// alpha. Images are plain values; all functions are thread-safe and share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"

namespace toolkit {

struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes, RGBA
};

// Writes the bytes of a base64 image into `destination`. A text of at least 10 characters that begins
// with "data:image" is a data URL: its data follows the first "," ("invalid base64 string" without
// one); any other text is data as a whole. The data is standard base64 with "=" padding; carriage
// returns and line feeds are skipped. The bytes go into a temporary file beside the destination that
// replaces it only once everything is decoded and written, so a failure leaves no partial file and an
// existing destination unchanged. The media type is not looked at.
Error Base64ToImage(const std::string& base64String, const std::string& destination);

// Decodes PNG, JPEG, GIF (first frame), BMP or TIFF bytes.
std::pair<Image, Error> DecodeImage(std::string_view bytes);
std::pair<Image, Error> ReadImageFile(const std::string& path);

// The image scaled to width x height (each at least 1) with a Lanczos-3 filter.
Image ResizeImage(const Image& src, int width, int height);

// The PNG file bytes of the image.
std::pair<std::string, Error> EncodePNG(const Image& img);
// Writes the PNG into `path` through a temporary file in the same folder, renamed into place.
Error WritePNGFile(const Image& img, const std::string& path);

}  // namespace toolkit
