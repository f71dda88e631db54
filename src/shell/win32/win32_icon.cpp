// The default window icon: the executable's icon 32512, read back as RGBA pixels.
#include "shell/win32/win32_backend.h"

#include <algorithm>

namespace korvid::shell::win32 {
namespace {

// The icon group every window of the program shows.
constexpr WORD application_icon = 32512;

// Top-down 32-bit pixels of `bitmap` (BGRA as GDI stores them); empty when they cannot be read.
std::vector<std::uint8_t> read_pixels(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height) {
        return {};
    }
    return pixels;
}

} // namespace

std::optional<Icon> load_default_window_icon() {
    int width = GetSystemMetrics(SM_CXICON);
    int height = GetSystemMetrics(SM_CYICON);
    if (width <= 0 || height <= 0) {
        width = 32;
        height = 32;
    }
    auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon),
                                              IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (!icon) {
        return std::nullopt;
    }
    ICONINFO parts{};
    bool have_parts = GetIconInfo(icon, &parts) != FALSE;
    DestroyIcon(icon);
    if (!have_parts) {
        return std::nullopt;
    }
    std::optional<Icon> result;
    if (parts.hbmColor) {
        HDC dc = GetDC(nullptr);
        auto colour = read_pixels(dc, parts.hbmColor, width, height);
        if (!colour.empty()) {
            bool has_alpha = false;
            for (std::size_t i = 3; i < colour.size() && !has_alpha; i += 4) {
                has_alpha = colour[i] != 0;
            }
            std::vector<std::uint8_t> mask;
            if (!has_alpha && parts.hbmMask) {
                mask = read_pixels(dc, parts.hbmMask, width, height);
            }
            if (has_alpha || !mask.empty()) {
                Icon image;
                image.width = static_cast<std::uint32_t>(width);
                image.height = static_cast<std::uint32_t>(height);
                image.rgba.resize(colour.size());
                for (std::size_t i = 0; i < colour.size(); i += 4) {
                    image.rgba[i] = colour[i + 2];
                    image.rgba[i + 1] = colour[i + 1];
                    image.rgba[i + 2] = colour[i];
                    // A set mask bit marks a transparent pixel; read as 32 bits it is white.
                    image.rgba[i + 3] = has_alpha ? colour[i + 3] : (mask[i] != 0 ? 0 : 255);
                }
                result = std::move(image);
            }
        }
        ReleaseDC(nullptr, dc);
    }
    if (parts.hbmColor) {
        DeleteObject(parts.hbmColor);
    }
    if (parts.hbmMask) {
        DeleteObject(parts.hbmMask);
    }
    return result;
}

} // namespace korvid::shell::win32
