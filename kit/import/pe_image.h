// The Windows PE image a kit is made from (a medium's sources/boot.wim or a kit's winpe.wim): its
// processor, whether its first image is Windows at all, and that image copied alone.
#pragma once

#include <string>

struct WIMStruct;

namespace kit_import {

class PeImage {
 public:
  // Opens the image file at the native path File; Shown names it in messages. Throws Refusal when
  // it is no image file.
  PeImage(const std::string& file, std::string shown);
  ~PeImage();
  PeImage(const PeImage&) = delete;
  PeImage& operator=(const PeImage&) = delete;

  // "x86" or "amd64", from image 1's metadata; throws Refusal for any other processor, or when the
  // image does not name one, or when image 1 has no system hive.
  std::string CheckedArchitecture() const;
  // Writes image 1 alone, marked as the one to boot, to the native path Destination. Its compressed
  // data is copied as it is. Throws kit_tool::Failure.
  void ExportFirstImage(const std::string& destination) const;
  // Copies the file Path of image 1 (with "/", any letter case) into the native folder Folder under
  // its name in the image; false, copying nothing, when image 1 has no such file. Throws
  // kit_tool::Failure when it cannot be written.
  bool ExtractFirstImageFile(const std::string& path, const std::string& folder) const;

 private:
  WIMStruct* wim_ = nullptr;
  std::string shown_;
};

}  // namespace kit_import
