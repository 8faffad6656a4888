// Pictures as PNG files, through libpng's simplified interface.
#include <png.h>

#include <vector>

#include "gdi.h"

namespace winhost {

// False means an empty picture or a failed write. `pixels` must hold width times height entries,
// because the buffer is sized by the one and filled by the other.
bool WritePng(const Surface& picture, const std::string& hostPath) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    std::vector<png_byte> rgb(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        uint32_t color = picture.pixels[i];
        // Pixels are laid out like a COLORREF, red lowest, so the bytes go out in PNG's red,
        // green, blue order.
        rgb[i * 3] = static_cast<png_byte>(color & 0xFF);
        rgb[i * 3 + 1] = static_cast<png_byte>((color >> 8) & 0xFF);
        rgb[i * 3 + 2] = static_cast<png_byte>((color >> 16) & 0xFF);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed without gaps.
    bool written = png_image_write_to_file(&image, hostPath.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

}  // namespace winhost
