/*
 * Decodes a picture, scales it to a fixed width and returns it both as a PNG and on a PDF page,
 * made from the same scaled pixels. Base64PictureToPdf unwraps its text and goes on through
 * PictureToPdf; a failure at any step returns an empty PicturePdf with the error.
 */
#include "pdf/picture_pdf.h"

#include <tuple>

#include "pdf/document.h"

namespace pdf {

std::pair<PicturePdf, toolkit::Error> PictureToPdf(std::string_view pictureBytes, const toolkit::ImageLimits& limits) {
  auto [img, err] = toolkit::DecodeImage(pictureBytes, limits);
  if (err) return {PicturePdf{}, err};
  // Enlarging multiplies the height too, so the pixel limit is passed on: 100 x 2000 would become
  // 1190 x 23800.
  auto [scaled, resizeErr] = toolkit::ResizeImageToWidth(img, kPicturePdfWidth, limits.MaxPixels);
  if (resizeErr) return {PicturePdf{}, resizeErr};
  PicturePdf out;
  out.Width = scaled.Width;
  out.Height = scaled.Height;
  toolkit::Error encodeErr;
  std::tie(out.Png, encodeErr) = toolkit::EncodePNG(scaled);
  if (encodeErr) return {PicturePdf{}, encodeErr};
  auto [doc, docErr] = Document::Create("P", "a2");
  if (docErr) return {PicturePdf{}, docErr};
  toolkit::Error e = doc->AddPage();
  if (!e) e = doc->SetFont("Arial", "", 11);
  if (!e) e = doc->PlaceImage(scaled, kPicturePdfLeftMm, kPicturePdfTopMm, 0, 0);
  if (e) return {PicturePdf{}, e};
  std::tie(out.Pdf, e) = doc->Output();
  if (e) return {PicturePdf{}, e};
  return {std::move(out), toolkit::Error()};
}

std::pair<PicturePdf, toolkit::Error> Base64PictureToPdf(std::string_view base64Picture,
                                                         const toolkit::ImageLimits& limits) {
  auto [bytes, err] = toolkit::DecodeBase64Picture(base64Picture);
  if (err) return {PicturePdf{}, err};
  return PictureToPdf(bytes, limits);
}

}  // namespace pdf
