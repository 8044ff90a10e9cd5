// Seeds for the JPEG, PNG and EXIF fuzz targets, written under the corpus root's fuzz_jpeg,
// fuzz_png and fuzz_exif folders (which must exist).
#pragma once

#include <string>

namespace orv::test {

void write_jpeg_png_seeds(const std::string& root);

}  // namespace orv::test
