// The dashboards' "save as PDF": one picture on one A2 portrait page.
//
// The picture (PNG, JPEG, GIF, BMP or TIFF, recognised by its content) is decoded within the decoder's
// limits, scaled with Lanczos-3 to 1190 pixels wide and max(1, floor(1190 * h / w + 0.5)) high (a
// narrower picture is enlarged), and placed with its top-left corner 50 mm from the left and 4 mm from the
// top of the page at its pixel size at 96 pixels per inch (1190 pixels are 314.85 mm). The handlers
// add their file names, files, audit entry and answer; they write the bytes themselves.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/image.h"

namespace pdf {

constexpr int kPicturePdfWidth = 1190;
constexpr double kPicturePdfLeftMm = 50;
constexpr double kPicturePdfTopMm = 4;

struct PicturePdf {
  std::string Pdf;   // the document's bytes
  std::string Png;   // the scaled picture as PNG, as it is on the page
  int Width = 0;     // the scaled picture's pixels
  int Height = 0;
};

// The document of a picture's bytes; a picture that does not decode gives the decoder's error.
std::pair<PicturePdf, toolkit::Error> PictureToPdf(std::string_view pictureBytes,
                                                   const toolkit::ImageLimits& limits = {});

// The same for a base64 picture, bare or as a data URL (toolkit::DecodeBase64Picture).
std::pair<PicturePdf, toolkit::Error> Base64PictureToPdf(std::string_view base64Picture,
                                                         const toolkit::ImageLimits& limits = {});

}  // namespace pdf
